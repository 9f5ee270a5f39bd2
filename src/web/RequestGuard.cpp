/*
 * Checks one connection's HTTP/1.x bytes with a state machine. Feed hands each byte to Byte, which
 * builds the method, target, version and headers of a Head according to the current state. EndHead
 * then judges the finished head, passes it to onHead, and picks what follows: a body to count
 * down, the next request, or unchecked WebSocket frames. A refusal is latched in m_refused, so
 * every later Feed returns the same status without looking at its bytes. Head bytes are counted
 * against kMaxHead per request, while body bytes are only counted down.
 */
#include "web/RequestGuard.h"

#include <algorithm>

namespace {

// Token characters of header names. OR-ing 0x20 folds A–Z onto a–z and moves no other byte into
// that range, so both letter cases pass.
bool IsToken(unsigned char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters of an origin-form target: path and query, no fragment.
bool IsTargetChar(unsigned char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::string_view("-._~%!$&'()*+,;=:@/?").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// A header value may hold tab, space, visible ASCII, and every byte from 0x80 up, since c is
// unsigned; control bytes and DEL are refused.
bool IsValueChar(unsigned char c) {
    return c == '\t' || (c >= 0x20 && c != 0x7F);
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Folds both sides with 0x20. Against the all-lowercase words passed here ("websocket",
// "upgrade"), only those same letters, in either case, can match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// Whether a comma-separated header value holds `token` (any case).
bool HasToken(std::string_view list, std::string_view token) {
    // Walks the comma-separated items, trimming blanks and tabs from each. "keep-alive, Upgrade"
    // matches "upgrade" on its second item; an empty list gives one empty item and false.
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (EqualsNoCase(item, token))
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

} // namespace

// Returns the value of the first header with this name, or an empty string when there is none.
std::string RequestGuard::Head::Value(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

bool RequestGuard::Head::IsUpgrade() const {
    return EqualsNoCase(Value("upgrade"), "websocket");
}

// Latches the refusal: Feed looks at m_state before every byte, so the connection keeps reporting
// this status.
RequestGuard::Status RequestGuard::Refuse(Status status) {
    m_state = State::Refused;
    m_refused = status;
    return status;
}

RequestGuard::Status RequestGuard::Feed(std::string_view bytes) {
    for (char c : bytes) {
        // After a handshake's head, the rest of this buffer and every later one are WebSocket
        // frames, passed through unchecked.
        if (m_state == State::Passthrough)
            return 0;
        if (m_state == State::Refused)
            return m_refused;
        if (Status s = Byte(static_cast<unsigned char>(c)))
            return s;
    }
    return m_state == State::Refused ? m_refused : 0;
}

RequestGuard::Status RequestGuard::Byte(unsigned char c) {
    // Body bytes are neither checked nor counted toward kMaxHead. The last one returns the
    // connection to Start for its next request; EndHead enters Body only with m_bodyLeft above
    // zero.
    if (m_state == State::Body) {
        if (--m_bodyLeft == 0)
            m_state = State::Start;
        return 0;
    }
    // The count covers every head byte, including blank lines before the request line. EndHead
    // resets it, so each request on the connection gets its own kMaxHead.
    if (++m_headBytes > kMaxHead)
        return Refuse(431);
    switch (m_state) {
    // At most four CR or LF bytes, two empty lines, may come before a request line; the fifth
    // makes m_headBytes 5 and is refused.
    case State::Start:
        if (c == '\r' || c == '\n') // blank lines before a request are passed over
            return m_headBytes > 4 ? Refuse(400) : 0;
        m_head = Head();
        m_version.clear();
        m_state = State::Method;
        [[fallthrough]];
    case State::Method:
        // The method ends at the first space and must then be exactly GET, HEAD or POST. Only
        // capital letters are gathered, at most seven, so "get" is refused at its first byte.
        if (c == ' ') {
            if (m_head.method != "GET" && m_head.method != "HEAD" && m_head.method != "POST")
                return Refuse(400);
            m_state = State::Target;
            return 0;
        }
        if (c < 'A' || c > 'Z' || m_head.method.size() >= 7)
            return Refuse(400);
        m_head.method += static_cast<char>(c);
        return 0;
    case State::Target:
        if (c == ' ') {
            if (m_head.target.empty())
                return Refuse(400);
            m_state = State::Version;
            return 0;
        }
        // The first target byte must be '/', so only origin-form targets pass; absolute URLs and
        // "*" are refused.
        if (m_head.target.empty() ? c != '/' : !IsTargetChar(c))
            return Refuse(400);
        m_head.target += static_cast<char>(c);
        return 0;
    case State::Version: {
        if (c == '\r') {
            if (m_version != "HTTP/1.1" && m_version != "HTTP/1.0")
                return Refuse(400);
            m_state = State::RequestLineLf;
            return 0;
        }
        // The version is matched as it arrives: seven bytes of "HTTP/1." and then '0' or '1'. A
        // further byte, as in "HTTP/1.10", fails because at has passed the prefix length.
        static constexpr std::string_view kPrefix = "HTTP/1.";
        const std::size_t at = m_version.size();
        const bool fits = at < kPrefix.size() ? c == static_cast<unsigned char>(kPrefix[at])
                                              : at == kPrefix.size() && (c == '0' || c == '1');
        if (!fits)
            return Refuse(400);
        m_version += static_cast<char>(c);
        return 0;
    }
    case State::RequestLineLf:
    case State::ValueLf:
        if (c != '\n')
            return Refuse(400);
        m_state = State::NameStart;
        return 0;
    case State::NameStart:
        if (c == '\r') {
            m_state = State::HeadLf;
            return 0;
        }
        if (!IsToken(c))
            return Refuse(400);
        // Each header starts as a new pair holding its first name byte, lowered, so a repeated
        // name stays a separate entry for EndHead to count.
        m_head.headers.emplace_back(
            std::string(1, static_cast<char>(c | (c >= 'A' && c <= 'Z' ? 0x20 : 0))),
            std::string());
        m_state = State::Name;
        return 0;
    case State::Name:
        if (c == ':') {
            m_state = State::Value;
            return 0;
        }
        if (!IsToken(c))
            return Refuse(400);
        m_head.headers.back().first += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
        return 0;
    case State::Value:
        if (c == '\r') {
            // Blanks and tabs around the value, including those right after the colon, are trimmed
            // only when its CR arrives.
            m_head.headers.back().second = Trimmed(m_head.headers.back().second);
            m_state = State::ValueLf;
            return 0;
        }
        if (!IsValueChar(c))
            return Refuse(400);
        m_head.headers.back().second += static_cast<char>(c);
        return 0;
    case State::HeadLf:
        if (c != '\n')
            return Refuse(400);
        return EndHead();
    case State::Body:
    case State::Passthrough:
    case State::Refused:
        break;
    }
    return Refuse(400);
}

// Runs once per head, after its blank line. Any Transfer-Encoding, a missing or repeated Host, two
// Content-Length headers, or an Upgrade other than websocket is refused with 400.
RequestGuard::Status RequestGuard::EndHead() {
    std::string length;
    int lengths = 0;
    int hosts = 0;
    for (const auto& [name, value] : m_head.headers) {
        if (name == "transfer-encoding")
            return Refuse(400);
        if (name == "host")
            ++hosts;
        if (name == "content-length") {
            ++lengths;
            length = value;
        }
    }
    const std::string upgrade = m_head.Value("upgrade");
    if (hosts != 1 || lengths > 1 || (!upgrade.empty() && !m_head.IsUpgrade()))
        return Refuse(400);
    std::uint64_t body = 0;
    // Allowing at most twelve digits keeps stoull far from overflow. A length of 70000 passes the
    // digit check and is then refused with 413, since it is above kMaxBody.
    if (lengths == 1) {
        if (length.empty() || length.size() > 12 ||
            !std::all_of(length.begin(), length.end(), [](char d) { return d >= '0' && d <= '9'; }))
            return Refuse(400);
        body = std::stoull(length);
        if (body > kMaxBody)
            return Refuse(413);
    }
    // onHead sees the head only after the framing checks above, and a status it returns is latched
    // like any other refusal.
    if (onHead) {
        if (Status s = onHead(m_head))
            return Refuse(s);
    }
    // A WebSocket handshake without "upgrade" in Connection is no upgrade to
    // the HTTP library, which would read it as a plain request while the
    // bytes after it passed here unchecked.
    if (m_head.IsUpgrade() && !HasToken(m_head.Value("connection"), "upgrade"))
        return Refuse(400);
    m_headBytes = 0;
    if (m_head.IsUpgrade()) {
        m_state = State::Passthrough;
        return 0;
    }
    // Without a Content-Length, or with 0, the next byte begins the next request.
    m_bodyLeft = body;
    m_state = body > 0 ? State::Body : State::Start;
    return 0;
}
