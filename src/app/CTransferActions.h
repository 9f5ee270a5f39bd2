#pragma once
// The transfer pages' commands: disconnect, connect again, rebuild a
// download (directly or by up request), start an upload, let finished rows
// go; and the status texts "DL: %3d / %3dK", "UL: %3d / %3dK".
#include "app/ActionOutcome.h"
#include "app/Views.h"

#include <cstddef>
#include <string>

class CNode;
class CBaseSockOpe;
class CBaseSockOpeList;
class CItemSockInfo;

class CTransferActions {
public:
    explicit CTransferActions(CNode& node) : m_node(node) {}

    [[nodiscard]] ActionOutcome Disconnect(TransferList list, std::size_t index);
    [[nodiscard]] ActionOutcome ConnectDownload(std::size_t index);
    [[nodiscard]] ActionOutcome RebuildDown(std::size_t index);
    [[nodiscard]] ActionOutcome RebuildUp(std::size_t index);
    [[nodiscard]] ActionOutcome StartUpload(std::size_t index);
    // File pages: finished rows (complete or incomplete) are let go, and
    // their operations leave the list at once.
    void ClearDone(TransferList list);

    // "DL: count / rateK", and " (cap N K)" after it while a cap on all
    // downloads is set; the same for uploads.
    std::string DownloadText() const { return DownloadText(Totals()); }
    std::string UploadText() const { return UploadText(Totals()); }
    // The figures behind those texts: running transfers and their total rate
    // in kB/s (bytes per millisecond) each way, and the caps in bytes per
    // second (0: none) of the pair that holds now.
    struct TransferTotals {
        int downloads = 0;
        int downloadKBs = 0;
        int downloadCap = 0;
        int uploads = 0;
        int uploadKBs = 0;
        int uploadCap = 0;
        CapPair capPair = CapPair::Usual;
        bool capScheduleOn = false; // the alternative pair has a window at all
    };
    TransferTotals Totals() const;
    static std::string DownloadText(const TransferTotals& totals);
    static std::string UploadText(const TransferTotals& totals);

private:
    // Download `index` when it is a file receiver whose request row has at
    // least `fields` fields (its record copied into `item`), else null.
    CBaseSockOpe* DownloadRequest(std::size_t index, std::size_t fields, CItemSockInfo& item) const;

    CNode& m_node;
};
