#pragma once
// The address of a peer: host (dotted address or name), listening port (-1
// until known) and nickname.
#include <string>

class CConnectIPData {
public:
    bool IsPortZero() const { return m_port == 0; }
    const std::string& GetHost() const { return m_host; }
    void SetHost(const std::string& host) { m_host = host; }
    const std::string& GetNickname() const { return m_nickname; }
    void SetNickname(const std::string& nickname) { m_nickname = nickname; }
    int GetPort() const { return m_port; }
    void SetPort(int port) { m_port = port; }

private:
    std::string m_host;
    int m_port = -1;
    std::string m_nickname;
};
