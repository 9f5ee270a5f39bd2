#pragma once
// The operations that send this node's list (theListSendList) or a file
// (theFileSendList). Uploads wait in state 5 until a line is free; only
// transferring uploads occupy a line. theFileSendList also holds the shared
// folders, which decide what a peer may fetch.
#include "net/CBaseSockOpeList.h"
#include "store/CCSVServerFolderList.h"

class CSendSockList : public CBaseSockOpeList {
public:
    explicit CSendSockList(const std::string& programFolder = {}) : m_folders(programFolder) {}

    // Uploads in state 6.
    int CountBusy() const override;
    // An upload waiting in state 5 is started.
    void StartEntry(CBaseSockOpe* ope) override;
    // State 6 and the sending thread, for an upload in state 5 (also beyond the
    // line limit, when the user asks for it).
    void StartSend(CBaseSockOpe* ope);
    CCSVServerFolderList& GetFolderList() { return m_folders; }
    const CCSVServerFolderList& GetFolderList() const { return m_folders; }

private:
    CCSVServerFolderList m_folders;
};
