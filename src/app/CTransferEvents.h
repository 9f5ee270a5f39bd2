#pragma once
// What the desktop tells the user of without their watching the lists, found
// at each look (Collect) among the node's transfers since the last one:
//   - a download completed (once per file, however many lines fetched it);
//   - a download stopped by an error (closed, or never connected, with an
//     error other than a disconnect the user asked for) that stayed so for
//     kSettleMs: a direct download that could not connect goes on by itself
//     as an up request at the hub's next tick, and a line that ends without
//     an error while another line fetches the rest of its file has not
//     failed; told once no other line still works on the same file;
//   - a folder downloaded as a whole completed: every file of the download
//     list that goes to it is complete (told once while rows hold it);
//   - a list fetched from a node the user asked for lists
//     (CListActions::RequestLists) that has arrived.
// Rows are followed through CRowTracker, as the change reporter follows them;
// what the lists held when this was made is the starting point.
#include "app/CRowTracker.h"
#include "protocol/ErrorCodes.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CBaseSock;
class CNode;
class CListActions;

class CTransferEvents {
public:
    enum class Kind { DownloadCompleted, DownloadFailed, ListArrived, FolderCompleted };
    // How long a failed download must stay failed to be told (engine time).
    static constexpr std::uint32_t kSettleMs = 1500;
    struct Event {
        Kind kind = Kind::DownloadCompleted;
        std::string file;   // the file's name (CP932), a completed folder's; empty for a list
        std::string node;   // the peer as the lists show it (CP932)
        std::string folder; // a completed file's folder, or the completed folder (CP932)
        int files = 0;      // the rows of an arrived list, the files of a completed folder
        // Why a download failed, as codes for the front end's words: its
        // error, or the direct connection's failure of a download that went
        // on as an up request.
        ErrorCode error = kErrNone;
        ErrorCode fallbackReason = kErrNone;
        // With kErrDiskFull: the folder that could not be written (CP932).
        std::string errorPath{};
    };

    CTransferEvents(CNode& node, CListActions& lists);

    // What happened since the last look, in the lists' order: downloads
    // first, then completed folders, then lists.
    std::vector<Event> Collect();

private:
    void Downloads(std::vector<Event>& events);
    void Lists(std::vector<Event>& events);
    void Folders(std::vector<Event>& events);
    // The folder a completed file lies in: the output folder, or its folder
    // under it for a file of a folder download.
    std::string OutputFolderOf(const CBaseSock& data) const;

    CNode& m_node;
    CListActions& m_lists;
    CRowTracker m_downloads;
    CRowTracker m_fetched;
    // Cache files whose completion was told, while a row still holds them.
    std::set<std::string> m_toldComplete;
    // Downloads seen failed, not told yet: when they were first seen so.
    std::map<std::uint64_t, std::uint32_t> m_failing;
    // Folders downloaded as a whole whose completion was told, while rows
    // still go to them.
    std::set<std::string> m_toldFolders;
};
