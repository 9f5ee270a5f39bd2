#pragma once
// The bytes of one HTTP/1.x connection, checked before the HTTP library
// reads them: request line, header lines and body length, byte by byte, so a
// request that breaks a rule is refused at the first byte that breaks it and
// the library (and the node behind it) never sees it.
//
// The rules are stricter than the library's parser at every byte: only GET,
// HEAD and POST; an origin-form target of URI characters; HTTP/1.0 or 1.1;
// CRLF line ends; header names of token characters, values of visible
// characters, blanks and tabs; a Host header; one Content-Length of digits
// and no Transfer-Encoding; an Upgrade header only for a WebSocket handshake,
// with "upgrade" in Connection. The whole head may hold kMaxHead bytes, a
// body kMaxBody bytes. After a WebSocket upgrade the bytes are frames, not
// HTTP, and pass unchecked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class RequestGuard {
public:
    static constexpr std::size_t kMaxHead = 16 * 1024;
    static constexpr std::size_t kMaxBody = 64 * 1024;

    // What became of the bytes fed so far: 0 while all is well, else the
    // status to refuse the connection with (400, 413, 431, or what onHead
    // returned).
    using Status = int;

    struct Head {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers; // names in lower case
        std::string Value(std::string_view lowerName) const;
        bool IsUpgrade() const;
    };

    // Called with each complete head; a non-zero status refuses it (the
    // WebSocket handshake is judged here, as the library upgrades without
    // asking).
    std::function<Status(const Head&)> onHead;

    Status Feed(std::string_view bytes);
    bool Upgraded() const { return m_state == State::Passthrough; }
    // Whether the connection sits between requests (nothing of one read).
    bool Idle() const { return m_state == State::Start; }

private:
    enum class State {
        Start,
        Method,
        Target,
        Version,
        RequestLineLf,
        NameStart,
        Name,
        Value,
        ValueLf,
        HeadLf,
        Body,
        Passthrough,
        Refused
    };

    Status Refuse(Status status);
    Status EndHead();
    Status Byte(unsigned char c);

    State m_state = State::Start;
    std::size_t m_headBytes = 0;
    std::uint64_t m_bodyLeft = 0;
    Head m_head;
    std::string m_version;
    Status m_refused = 0;
};
