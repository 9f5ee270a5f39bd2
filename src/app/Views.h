#pragma once
// What the front ends show of a node, as typed values: the rows of the node
// lists and of the four transfer lists, the shared folders and the status.
// Every front end (the window, the line console, the web page) reads these
// and nothing below them, and makes its own words from the codes they carry
// (a state, an error, a connection's way): the engine and the actions keep
// codes, the words belong to the edge, in the edge's language.
//
// Texts that come from users or peers (file names, nicknames, hosts, paths)
// are engine strings (CP932), as they came. A row's `index` is its place in
// its list now, the argument of the actions that act on it; its ids stay the
// same for as long as the row lives and are never used again.
#include "protocol/ErrorCodes.h"
#include "reach/PortMapping.h"
#include "store/CapSchedule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CNode;
class CNodeListActions;
class CShareActions;

// The four transfer lists.
enum class TransferList {
    Downloads,    // files this node fetches
    Uploads,      // files this node sends
    FetchedLists, // other nodes' lists fetched
    PushedLists,  // this node's list sent to others
};

// The two node lists.
enum class NodeList {
    Registered, // the nodes this node registered (HostList.txt)
    Connected,  // the nodes that hold a control connection to this one
};

// How the node follows changes of its shared folders.
enum class ShareWatchState {
    Off,          // not watched (the setting is off, or the node is stopped): a reload by hand
    Watching,     // watched: the list is rewritten a moment after a change
    LimitReached, // the system allows no more watches (fs.inotify.max_user_watches):
                  // the folders are scanned every few minutes instead
    Unavailable,  // the system gave no watch at all (fs.inotify.max_user_instances):
                  // scanned every few minutes instead
};

// The state of a transfer.
enum class TransferState {
    Preparing,    // no connection yet, or its first messages
    Complete,     // every byte came, or went
    Incomplete,   // ended before that
    Connecting,   // its connection is being made
    Connected,    // connected, the transfer not started yet
    Waiting,      // queued for a free line
    Transferring, // bytes moving
    Registered,   // a download waiting for its turn
};

struct TransferRow {
    std::size_t index = 0;
    std::uint64_t operationId = 0; // the transfer, the same across a rebuild of a download
    std::uint64_t id = 0;          // its data connection
    TransferState state = TransferState::Preparing;
    // While transferring: several lines fetch this file.
    bool manyLines = false;
    // This node sends (an upload, a pushed list).
    bool sending = false;
    std::string file; // the file's name, or the node's for a list
    std::string peer; // "nickname ( host:port )"
    std::string host; // the peer's host
    std::int64_t position = 0;
    std::int64_t size = 0;
    int percent = 0;
    int rateKBs = 0;     // kB/s (bytes per millisecond)
    int secondsLeft = 0; // 0: not known
    // How it is connected: by up request (the uploader connected here), that
    // up request taken after the direct connection failed, with a companion
    // connection, and that one open.
    bool upRequest = false;
    bool fallback = false;
    bool companion = false;
    bool companionOpen = false;
    ErrorCode error = kErrNone;
    // With kErrDiskFull: the folder that could not be written (the cache
    // file's, or the output folder when the finished file could not be moved
    // there), CP932; empty otherwise.
    std::string errorPath;
    // Why the direct connection failed, for a download that went on as an up
    // request (kErrNone otherwise).
    ErrorCode fallbackReason = kErrNone;
    // The download's cache file (downloads only).
    std::string cachePath;
    // A file of a folder download: the folder it goes to below the output
    // folder, "<folder name>/<sub-folders>" (CP932); empty otherwise.
    std::string folder;
    // A fetched list: the rows it brought so far.
    int listRows = 0;

    bool Finished() const {
        return state == TransferState::Complete || state == TransferState::Incomplete;
    }
};

struct NodeRow {
    std::size_t index = 0;
    std::uint64_t id = 0;
    std::string host;
    int port = 0;
    std::string nickname;
    std::string displayName; // "nickname ( host:port )"
    bool open = false;       // its control connection is open
    ErrorCode error = kErrNone;
};

// One file of this node's own list.
struct SharedFileRow {
    std::size_t index = 0;
    std::string name;
    std::int64_t size = 0;
    std::string path;
};

struct ShareRow {
    std::string folder;
    int files = 0; // as the last reading of the folders counted
};

// What a node lacks to be reached and to be of use, as a new user sees it.
enum class NodeHint {
    NoNickname,     // other nodes see only its address
    NoSharedFolder, // other nodes find nothing on it
    NotListening,   // other nodes cannot connect to it (a port-0 node never can)
};

// A folder downloaded as a whole: its files in the download list, by the
// folder's name (the first part of their TransferRow::folder). It is
// complete when all of them are.
struct FolderDownloadRow {
    std::string folder; // CP932
    int files = 0;
    int completeFiles = 0;
    bool Complete() const { return files > 0 && completeFiles == files; }
};

// The figures of the status bar and of `status`.
struct StatusView {
    int port = 0;        // the port this node listens on (its setting)
    int outsidePort = 0; // the port the home gateway forwards, when another one
    bool listening = false;
    // Running transfers each way, their rate in kB/s and the caps.
    int downloads = 0;
    int downloadKBs = 0;
    int downloadCap = 0; // bytes per second, 0: none (the cap in force)
    int uploads = 0;
    int uploadKBs = 0;
    int uploadCap = 0;
    // The caps above are those of this pair: the usual one, or the
    // alternative one inside the schedule's window.
    CapPair capPair = CapPair::Usual;
    bool capScheduleOn = false; // the alternative pair has a window at all
    reach::MappingState mapping;
    // Following the shared folders; with LimitReached or Unavailable they are
    // scanned every `rescanMinutes`.
    ShareWatchState shareWatch = ShareWatchState::Off;
    int rescanMinutes = 0;
};

// Reads the views of one node. Cheap to make; every call reads the node as
// it is now.
class NodeViews {
public:
    NodeViews(CNode& node, const CNodeListActions& nodes, const CShareActions& shares)
        : m_node(node), m_nodes(nodes), m_shares(shares) {}

    std::vector<TransferRow> Transfers(TransferList which) const;
    // The row of the transfer whose operation has `operationId`, when its list
    // holds it.
    bool FindTransfer(TransferList which, std::uint64_t operationId, TransferRow& row) const;
    std::size_t TransferCount(TransferList which) const;
    std::vector<NodeRow> Nodes(NodeList which) const;
    std::size_t NodeCount(NodeList which) const;
    std::vector<ShareRow> Shares() const;
    // The files this node's list offers.
    std::int64_t SharedFileCount() const;
    std::vector<SharedFileRow> SharedFiles() const;
    // Files of the shared folders left out because their names cannot travel.
    int SkippedShareNames() const;
    StatusView Status() const;
    // The folders downloaded as a whole that the download list holds files
    // of, in the order of their first file.
    std::vector<FolderDownloadRow> FolderDownloads() const;
    // The output folder (CP932).
    std::string OutputFolder() const;
    // The node's data folder (ends with "/").
    const std::string& DataFolder() const;

private:
    CNode& m_node;
    const CNodeListActions& m_nodes;
    const CShareActions& m_shares;
};
