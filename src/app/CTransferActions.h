#pragma once
// The transfer pages' commands: disconnect, connect again, rebuild a
// download (directly or by up request), start an upload, let finished rows
// go; and the status texts "DL: %3d / %3dK", "UL: %3d / %3dK".
#include "app/ActionOutcome.h"

#include <cstddef>
#include <string>

class CNode;
class CBaseSockOpe;
class CBaseSockOpeList;
class CItemSockInfo;

class CTransferActions {
public:
    explicit CTransferActions(CNode& node) : m_node(node) {}

    [[nodiscard]] ActionOutcome Disconnect(CBaseSockOpeList& list, std::size_t index);
    [[nodiscard]] ActionOutcome ConnectDownload(std::size_t index);
    [[nodiscard]] ActionOutcome RebuildDown(std::size_t index);
    [[nodiscard]] ActionOutcome RebuildUp(std::size_t index);
    [[nodiscard]] ActionOutcome StartUpload(std::size_t index);
    // File pages: finished rows (complete or incomplete) are let go.
    void ClearDone(CBaseSockOpeList& list);

    std::string DownloadText() const;
    std::string UploadText() const;

private:
    // Download `index` when it is a file receiver whose request row has at
    // least `fields` fields (its record copied into `item`), else null.
    CBaseSockOpe* DownloadRequest(std::size_t index, std::size_t fields, CItemSockInfo& item) const;

    CNode& m_node;
};
