/*
 * Access plumbing for the web page. RandomHex128 turns 16 bytes from /dev/urandom into 32
 * lowercase hex digits, used both as the token and as session ids. The token lives in a file
 * "web-token": LoadOrMakeToken reads it or creates it owner-only, and ReplaceToken writes a side
 * file and renames it over the old one. The header helpers extract the bearer token, the cookie
 * and the page language, and judge Host and Origin. Sessions keeps a bounded queue of ids, and
 * FailureLimiter keeps recent failure times per address.
 */
#include "web/WebAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web {

namespace {

// Accepts exactly the form RandomHex128 produces, 32 digits and lowercase a–f, so an uppercase
// copy of a token is rejected.
bool IsHex32(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    }
    return lower;
}

} // namespace

// Returns nullopt with error set if the device cannot be opened, a read fails, or it returns zero
// bytes before 16 are read. An interrupted read is retried.
std::optional<std::string> RandomHex128(std::string& error) {
    unsigned char bytes[16];
    const int random = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (random < 0) {
        error = "no random source: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::read(random, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error =
                "no random source: " + std::string(n < 0 ? std::strerror(errno) : "it ended early");
            ::close(random);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(random);
    std::string text;
    // Each byte becomes two digits, high nibble first, so 16 bytes give 32 characters.
    for (unsigned char b : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::optional<std::string> LoadOrMakeToken(const std::string& folder, std::string& error) {
    // The folder is joined without a separator, so it must end with one, or be empty for the
    // working directory.
    const std::string path = folder + "web-token";
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char text[64] = {};
        // The 32 digits followed by a line end, as written below, pass IsHex32. Other content
        // leaves the file in place and returns an error asking the user to delete it.
        const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        std::string token = Trim(std::string_view(text, got));
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
            token.pop_back();
        if (IsHex32(token)) {
            ::chmod(path.c_str(), 0600);
            return token;
        }
        error = path + " holds no token; delete it to make a new one";
        return std::nullopt;
    }
    std::optional<std::string> token = RandomHex128(error);
    if (!token)
        return std::nullopt;
    // O_EXCL makes creation fail rather than overwrite if a file of that name exists after all,
    // for example one that fopen could not read.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot make " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string line = *token + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    // A short write removes the file, so a later start makes a fresh token instead of finding a
    // broken file.
    if (!written) {
        ::unlink(path.c_str());
        error = "cannot write " + path;
        return std::nullopt;
    }
    return token;
}

std::optional<std::string> ReplaceToken(const std::string& folder, std::string& error) {
    std::optional<std::string> token = RandomHex128(error);
    if (!token)
        return std::nullopt;
    const std::string path = folder + "web-token";
    // The new token is written to a side file, then renamed over web-token, so the token file
    // holds either the old token or the new one in full. fsync flushes the bytes before the
    // rename.
    const std::string fresh = path + ".new";
    // A file left by an attempt that stopped half way is no one's: made anew,
    // owner-only from its first byte.
    ::unlink(fresh.c_str());
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot make " + fresh + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string line = *token + "\n";
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the side file is removed and web-token is left untouched.
    if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(fresh.c_str());
        return std::nullopt;
    }
    return token;
}

// An empty token matches nothing. A length mismatch starts difference at 1, so "ab" against "abc"
// fails, while the loop still reads all three bytes of the token.
bool SameToken(std::string_view given, std::string_view token) {
    // Every byte of the token is looked at whatever was given.
    unsigned difference = given.size() == token.size() ? 0U : 1U;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned>(static_cast<unsigned char>(g ^ token[i]));
    }
    return difference == 0 && !token.empty();
}

// The scheme matches in any case after trimming. "Bearer  abc " gives "abc"; "Bearer" alone or any
// other scheme gives an empty string.
std::string BearerToken(std::string_view authorization) {
    const std::string text = Trim(authorization);
    if (text.size() < 7 || Lower(text.substr(0, 7)) != "bearer ")
        return {};
    return Trim(std::string_view(text).substr(7));
}

// Splits at semicolons and returns the value of the first pair whose name equals kCookieName
// exactly, case included. With no such pair, the result is empty.
std::string CookieToken(std::string_view cookieHeader) {
    while (!cookieHeader.empty()) {
        const std::size_t end = cookieHeader.find(';');
        const std::string pair = Trim(cookieHeader.substr(0, end));
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == kCookieName)
            return pair.substr(eq + 1);
        if (end == std::string_view::npos)
            break;
        cookieHeader.remove_prefix(end + 1);
    }
    return {};
}

// The Host must end in ':' plus the served port, so a Host without a port is refused. With port
// 8080, "LocalHost:8080" passes as localhost, and "[::1]:8080" passes with its brackets removed
// when ::1 is served.
bool HostAllowed(std::string_view host, std::string_view servedAddress, std::uint16_t port) {
    const std::string text = Lower(Trim(host));
    const std::string suffix = ":" + std::to_string(port);
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string name = text.substr(0, text.size() - suffix.size());
    if (name == "localhost")
        return true;
    const std::string served = Lower(servedAddress);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name == served)
        return true;
    if (served == "0.0.0.0" || served == "::") {
        // Any literal address (never a name, which an attacker's DNS could
        // point here).
        return !name.empty() &&
               std::all_of(name.begin(), name.end(),
                           [](char c) {
                               return (c >= '0' && c <= '9') || c == '.' || c == ':' ||
                                      (c >= 'a' && c <= 'f');
                           }) &&
               (name.find(':') != std::string::npos ||
                std::count(name.begin(), name.end(), '.') == 3);
    }
    return false;
}

// Only the plain http scheme with the request's own Host counts, compared in lower case. An https
// Origin, or an empty Host, never matches.
bool SameOrigin(std::string_view origin, std::string_view host) {
    const std::string given = Lower(Trim(origin));
    return !host.empty() && given == "http://" + Lower(Trim(host));
}

// Reads only the first tag before a comma or semicolon. "en-US,ja;q=0.8" gives "en"; an empty
// header or any other first tag gives "ja".
std::string PageLanguage(std::string_view acceptLanguage) {
    const std::string first =
        Lower(Trim(acceptLanguage.substr(0, acceptLanguage.find_first_of(",;"))));
    return first == "en" || first.rfind("en-", 0) == 0 ? "en" : "ja";
}

// Each new id goes to the back; once there are more than kMaxSessions, the oldest are dropped,
// which ends those sessions.
std::optional<std::string> Sessions::Open(std::string& error) {
    std::optional<std::string> id = RandomHex128(error);
    if (!id)
        return std::nullopt;
    m_ids.push_back(*id);
    while (m_ids.size() > kMaxSessions)
        m_ids.pop_front();
    return id;
}

bool Sessions::Valid(std::string_view id) const {
    bool found = false;
    // Every kept id is compared, with no early stop on a match.
    for (const std::string& kept : m_ids)
        found |= SameToken(id, kept);
    return found;
}

// Removes the first kept id equal to id, and returns false when there is none.
bool Sessions::End(std::string_view id) {
    const auto it = std::find_if(m_ids.begin(), m_ids.end(),
                                 [id](const std::string& kept) { return SameToken(id, kept); });
    if (it == m_ids.end())
        return false;
    m_ids.erase(it);
    return true;
}

// Prunes every address on each call. Unsigned subtraction keeps ages right across a wrap of the
// millisecond counter.
void FailureLimiter::Forget(std::uint32_t now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        std::deque<std::uint32_t>& times = it->second;
        // While refused, the failures that refused it are kept.
        const bool refused =
            static_cast<int>(times.size()) >= kMaxFailures && now - times.back() < kWindowMs;
        // A refusal therefore lasts until kWindowMs after the latest failure. After that every
        // time is outside the window, all are popped, and the address starts again with none.
        while (!refused && !times.empty() && now - times.front() >= kWindowMs)
            times.pop_front();
        if (times.empty())
            it = m_entries.erase(it);
        else
            ++it;
    }
}

// Forget runs first, so expired failures no longer count toward kMaxFailures.
bool FailureLimiter::Refused(const std::string& address, std::uint32_t now) {
    Forget(now);
    auto it = m_entries.find(address);
    return it != m_entries.end() && static_cast<int>(it->second.size()) >= kMaxFailures;
}

// Keeps at most kMaxFailures times per address by dropping the oldest; a full queue is what
// Refused looks for.
void FailureLimiter::Failed(const std::string& address, std::uint32_t now) {
    Forget(now);
    std::deque<std::uint32_t>& times = m_entries[address];
    times.push_back(now);
    while (static_cast<int>(times.size()) > kMaxFailures)
        times.pop_front();
}

} // namespace web
