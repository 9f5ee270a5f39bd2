#pragma once
// Who may use the web page: the node's access token (made once, kept in the
// data folder as "web-token", readable by its owner only, replaced on
// request), the sessions a login opens (a random id in the cookie, never the
// token), how a request shows either (the session cookie or an
// Authorization: Bearer header), the Host and Origin a request must name,
// the refusal of an address that guessed wrong too often, and the page's
// language.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace web {

inline constexpr std::string_view kCookieName = "tovrel-session";

// 128 bits from the system's random source as 32 hexadecimal digits; nullopt
// with `error` when the source cannot be read.
std::optional<std::string> RandomHex128(std::string& error);

// The token of the data folder `folder` (ending in "/"), made there when
// missing: 32 hexadecimal digits from the system's random source, the file
// mode 0600. nullopt with `error` when it cannot be read or made.
std::optional<std::string> LoadOrMakeToken(const std::string& folder, std::string& error);

// A new token for `folder`, written over its "web-token" (mode 0600, the old
// file replaced whole by a rename, so a reader sees the old token or the
// new one). nullopt with `error` when it cannot be made or written; the old
// file is then left as it was.
std::optional<std::string> ReplaceToken(const std::string& folder, std::string& error);

// Compares without stopping at the first difference.
bool SameToken(std::string_view given, std::string_view token);

// The token a request shows: the bearer header's, else the session cookie's.
std::string BearerToken(std::string_view authorization);
std::string CookieToken(std::string_view cookieHeader);

// Whether a Host header names the address served (with its port): the
// address itself, "localhost" or, for a wildcard address, a literal IP.
bool HostAllowed(std::string_view host, std::string_view servedAddress, std::uint16_t port);
// Whether an Origin header is the page's own ("http://" + the Host sent).
bool SameOrigin(std::string_view origin, std::string_view host);

// "ja" unless the first language the browser lists is English.
std::string PageLanguage(std::string_view acceptLanguage);

// The sessions the login opened: each a random 128-bit id (RandomHex128),
// kept in memory only, at most kMaxSessions (a new one drops the oldest).
class Sessions {
public:
    static constexpr std::size_t kMaxSessions = 32;

    // A new session's id; nullopt with `error` when the random source fails.
    std::optional<std::string> Open(std::string& error);
    // Whether `id` is an open session; every id kept is compared in full,
    // without stopping at the first difference.
    bool Valid(std::string_view id) const;
    // Ends the session `id`; false when none was open under it.
    bool End(std::string_view id);
    void EndAll() { m_ids.clear(); }
    std::size_t Count() const { return m_ids.size(); }

private:
    std::deque<std::string> m_ids; // oldest first
};

// Wrong tokens per address: after kMaxFailures within kWindowMs, the address
// is refused until kWindowMs have passed since the last of them. Times are the
// engine clock's (platform::timeGetTime).
class FailureLimiter {
public:
    static constexpr int kMaxFailures = 5;
    static constexpr std::uint32_t kWindowMs = 60000;

    bool Refused(const std::string& address, std::uint32_t now);
    void Failed(const std::string& address, std::uint32_t now);

private:
    void Forget(std::uint32_t now);
    // The times of each address's wrong tokens within the last minute.
    std::map<std::string, std::deque<std::uint32_t>> m_entries;
};

} // namespace web
