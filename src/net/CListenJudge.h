#pragma once
// An accepted connection that has not said what it is yet. Its first message
// goes to the notification target, which hands the connection to an object
// of the class that speaks that protocol; a message nobody recognises is
// answered with error 1003. Either way the judge is finished with afterwards
// (state -1) and leaves its list at the next accept.
#include "net/CConnectIPSock.h"

class CEngineNotify;

class CListenJudge : public CConnectIPSock {
public:
    // A judge that has heard nothing for longer than this is closed.
    static constexpr std::uint32_t kSilenceMs = 30000;

    using CConnectIPSock::CConnectIPSock;

    void SetJudgeNotify(CEngineNotify* target) { m_target = target; }
    // Reports the text to the target; 1003 to the peer when it is not taken.
    bool OnMessage(const std::string& text) override;

protected:
    void OnReceive(int error) override;
    // A peer that closes before saying anything is judged on an empty text.
    void OnClose(int error) override;

private:
    CEngineNotify* m_target = nullptr;
};
