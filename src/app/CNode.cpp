/*
 * Builds the node's engine objects from one program folder and answers a few settings for them.
 * The nickname, line speed and file port come from the settings data; the list file size comes
 * from the shared file list.
 */
#include "app/CNode.h"

CNode::CNode(const std::string& programFolder)
    : m_programFolder(programFolder), theApp(programFolder),
      theSharedFileList(programFolder, &theIniFileData), theCtrlDownList(*this),
      theCtrlUpList(*this), theJudgeList(*this), theListSendList(programFolder),
      theFileSendList(programFolder), theListReceiveList(*this), theFileReceiveList(*this),
      theIniFileData(programFolder), m_hub(std::make_unique<CEngineHub>(*this)) {}

CNode::~CNode() {
    // The hub is released in the destructor body, which runs before any member is destroyed.
    m_hub.reset();
}

std::string CNode::GetNickName() {
    return theIniFileData.Server().GetNickName();
}

int CNode::GetClientLineSpeed() {
    return theIniFileData.Client().GetLineSpeed();
}

int CNode::GetFilePort() {
    return theIniFileData.Server().GetFilePort();
}

std::int64_t CNode::GetListFileSize() {
    return theSharedFileList.ListFileSize();
}
