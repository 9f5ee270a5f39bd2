// The checks in front of the HTTP library, on bytes alone: what is refused,
// with which status, at which byte, however the bytes are cut.
#include "web/RequestGuard.h"
#include "web/WebAccess.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

// One request's bytes and the status RequestGuard::Feed must return for them, where 0 means the
// bytes pass.
struct Case {
    const char* name;
    std::string bytes;
    int status;
};

// Filler for the size cases: with Big(16384) as one header value, the whole head runs past 16384
// bytes once the request line and Host are added.
std::string Big(std::size_t n) {
    return std::string(n, 'a');
}

// The limits sit between paired cases: a Content-Length of 65536 passes and 65537 gets 413. The
// NUL case uses the s literal so the string keeps its embedded NUL instead of ending there. The
// endless request line never reaches a line end, so the guard has to refuse it on size alone.
const Case kCases[] = {
    {"a plain GET", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", 0},
    {"a POST with its body", "POST /api/command HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}",
     0},
    {"two requests on one connection",
     "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET /a HTTP/1.0\r\nHost: h\r\n\r\n", 0},
    {"lower-case method", "get / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"unknown method", "PATCH / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"absolute target", "GET http://x/ HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"blank in target", "GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"fragment in target", "GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
    {"control byte in target", std::string("GET /a\x01 HTTP/1.1\r\nHost: h\r\n\r\n"), 400},
    {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", 400},
    {"no version", "GET /\r\nHost: h\r\n\r\n", 400},
    {"bare LF", "GET / HTTP/1.1\nHost: h\n\n", 400},
    {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
    {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
    {"blank in a header name", "GET / HTTP/1.1\r\nHost: h\r\nX Y: 1\r\n\r\n", 400},
    {"header line without colon", "GET / HTTP/1.1\r\nHost: h\r\nJunk\r\n\r\n", 400},
    {"folded header", "GET / HTTP/1.1\r\nHost: h\r\n continued\r\n\r\n", 400},
    {"NUL in a value", "GET / HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n"s, 400},
    {"chunked body", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
    {"length not a number", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1x\r\n\r\n", 400},
    {"negative length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
    {"two lengths", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n",
     400},
    {"other upgrade", "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: h2c\r\n\r\n", 400},
    {"body over 64 KiB", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65537\r\n\r\n", 413},
    {"body of 64 KiB", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65536\r\n\r\n", 0},
    {"head over 16 KiB", "GET / HTTP/1.1\r\nHost: h\r\nX: " + Big(16384) + "\r\n\r\n", 431},
    {"endless request line", "GET /" + Big(20000), 431},
    {"TLS hello", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 400},
};

} // namespace

// Each case runs twice, whole and one byte at a time, and both must give the same status, so the
// guard keeps its parse state across Feed calls and never needs a line to arrive in one piece.
TEST(RequestGuard, MalformedRequestsAreRefusedWithTheirStatusHoweverTheyAreCut) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RequestGuard whole;
        EXPECT_EQ(whole.Feed(c.bytes), c.status);
        RequestGuard bytewise; // one byte at a time, as a slow client sends
        int status = 0;
        for (char b : c.bytes) {
            status = bytewise.Feed(std::string_view(&b, 1));
            // Stops at the byte that is refused; cases expecting 0 run through every byte and must
            // still end at 0.
            if (status)
                break;
        }
        EXPECT_EQ(status, c.status);
        // A refused guard stays refused: even a well-formed line fed afterwards returns the first
        // status again.
        if (c.status) {
            EXPECT_EQ(bytewise.Feed("GET / HTTP/1.1\r\n"), c.status) << "refused for good";
        }
    }
}

TEST(RequestGuard, TheHandshakeIsJudgedAndThenFramesPassUnchecked) {
    RequestGuard guard;
    std::string target;
    // onHead gets the parsed head once it is complete, and a nonzero return becomes Feed's status;
    // the header here is sent as "Cookie" and found as "cookie".
    guard.onHead = [&](const RequestGuard::Head& head) {
        target = head.target;
        return head.Value("cookie").empty() ? 401 : 0;
    };
    const std::string handshake = "GET /ws HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\nCookie: a=b\r\n\r\n";
    EXPECT_EQ(guard.Feed(handshake), 0);
    EXPECT_EQ(target, "/ws");
    EXPECT_TRUE(guard.Upgraded());
    // Once upgraded, bytes that are not HTTP at all pass with 0 instead of being parsed as a
    // request.
    EXPECT_EQ(guard.Feed(std::string("\x81\x85\x00\x00\x00\x00hello", 11)), 0);
    RequestGuard refused;
    // The same callback without a Cookie header returns 401, showing the callback's status is what
    // Feed reports.
    refused.onHead = guard.onHead;
    EXPECT_EQ(refused.Feed("GET /ws HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n\r\n"), 401);
}

TEST(WebAccess, HostsOriginsTokensAndLanguage) {
    struct HostCase {
        const char* host;
        const char* served;
        bool allowed;
    };
    const HostCase hosts[] = {
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"localhost:8080", "127.0.0.1", true},
        {"LOCALHOST:8080", "127.0.0.1", true},
        {"127.0.0.1:8081", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"evil.example:8080", "127.0.0.1", false},
        {"[::1]:8080", "::1", true},
        {"192.168.1.5:8080", "0.0.0.0", true},
        {"rebind.example:8080", "0.0.0.0", false},
        {"", "127.0.0.1", false},
    };
    for (const HostCase& h : hosts)
        EXPECT_EQ(web::HostAllowed(h.host, h.served, 8080), h.allowed) << h.host << " " << h.served;
    EXPECT_TRUE(web::SameOrigin("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_FALSE(web::SameOrigin("http://evil.example", "127.0.0.1:8080"));
    EXPECT_FALSE(web::SameOrigin("null", "127.0.0.1:8080"));
    EXPECT_FALSE(web::SameOrigin("", "127.0.0.1:8080"));

    // Tokens of any other length never match, and two empty strings do not match either, so an
    // empty token never grants access.
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(web::SameToken(token, token));
    EXPECT_FALSE(web::SameToken(token.substr(0, 31), token));
    EXPECT_FALSE(web::SameToken(token + "0", token));
    EXPECT_FALSE(web::SameToken("", token));
    EXPECT_FALSE(web::SameToken("", ""));
    // The scheme is matched in any letter case and surrounding blanks are trimmed; any other
    // scheme gives an empty token.
    EXPECT_EQ(web::BearerToken("Bearer abc"), "abc");
    EXPECT_EQ(web::BearerToken("bearer  abc "), "abc");
    EXPECT_EQ(web::BearerToken("Basic abc"), "");
    // The cookie name must match exactly: tovrel-sessionx does not count as tovrel-session.
    EXPECT_EQ(web::CookieToken("a=1; tovrel-session=xyz; b=2"), "xyz");
    EXPECT_EQ(web::CookieToken("tovrel-sessionx=1"), "");

    // In these cases en is chosen only when the first listed language is English; an empty header
    // or a first language of ja or fr gives ja.
    EXPECT_EQ(web::PageLanguage(""), "ja");
    EXPECT_EQ(web::PageLanguage("ja,en;q=0.8"), "ja");
    EXPECT_EQ(web::PageLanguage("en-US,en;q=0.9,ja;q=0.8"), "en");
    EXPECT_EQ(web::PageLanguage("fr,en"), "ja");
}

TEST(WebAccess, FiveWrongTokensInAMinuteShutAnAddressOutForAMinute) {
    web::FailureLimiter limiter;
    std::uint32_t now = 1000;
    for (int i = 0; i < 4; ++i)
        limiter.Failed("10.0.0.1", now += 1000);
    EXPECT_FALSE(limiter.Refused("10.0.0.1", now));
    limiter.Failed("10.0.0.1", now += 1000);
    EXPECT_TRUE(limiter.Refused("10.0.0.1", now));
    EXPECT_FALSE(limiter.Refused("10.0.0.2", now)) << "other addresses go on";
    EXPECT_TRUE(limiter.Refused("10.0.0.1", now + 59999));
    EXPECT_FALSE(limiter.Refused("10.0.0.1", now + 60000));
    // At 20000 ms apart, no 60000 ms window holds more than three failures, so ten of them never
    // reach five.
    web::FailureLimiter slow; // one failure every 20 s never adds up to five in a minute
    for (int i = 0; i < 10; ++i)
        slow.Failed("10.0.0.3", now += 20000);
    EXPECT_FALSE(slow.Refused("10.0.0.3", now));
}
