// Invitation links read and written back: a table of good links (IPv4, IPv6,
// a host name, Japanese nicknames and paths with spaces) and of every kind of
// bad one, each refused with the part that is wrong.
#include "app/InvitationLink.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

// The links carry percent-encoded UTF-8, but the parsed nickname and path are compared as CP932
// bytes; this turns a UTF-8 literal into that form, so the link's %E3%81%9F%E3%82%8D%E3%81%86 is
// expected as J("たろう").
std::string J(const char* utf8) {
    return platform::Cp932(utf8);
}

} // namespace

TEST(InvitationLink, GoodLinksAreReadAndWrittenBackTheSame) {
    struct Case {
        const char* text;
        std::string host;
        int port;
        std::string nickname;
        bool hasFile;
        std::string path;
        std::int64_t size;
    };
    const Case cases[] = {
        {"tovrel://192.0.2.7:16030/?nick=bee", "192.0.2.7", 16030, "bee", false, "", 0},
        {"tovrel://[2001:db8::7]:16030/?nick=bee", "2001:db8::7", 16030, "bee", false, "", 0},
        {"tovrel://node.example.org:1/?nick=", "node.example.org", 1, "", false, "", 0},
        {"tovrel://192.0.2.7:65535/?nick=%E3%81%9F%E3%82%8D%E3%81%86", "192.0.2.7", 65535,
         J("たろう"), false, "", 0},
        {"tovrel://192.0.2.7:16030/?nick=bee&file=%2Fmusic%2F%E6%9B%B2%20one.mp3&size=1500000",
         "192.0.2.7", 16030, "bee", true, J("/music/曲 one.mp3"), 1500000},
        {"tovrel://[::1]:6000/?nick=a&file=x&size=0", "::1", 6000, "a", true, "x", 0},
    };
    for (const Case& c : cases) {
        // The error starts as Malformed, so the check below that it reads None shows that Parse
        // set it on success.
        LinkError error = LinkError::Malformed;
        const auto link = InvitationLink::Parse(c.text, error);
        ASSERT_TRUE(link) << c.text << " " << static_cast<int>(error);
        EXPECT_EQ(error, LinkError::None);
        EXPECT_EQ(link->host, c.host) << c.text;
        EXPECT_EQ(link->port, c.port) << c.text;
        EXPECT_EQ(link->nickname, c.nickname) << c.text;
        EXPECT_EQ(link->hasFile, c.hasFile) << c.text;
        EXPECT_EQ(link->path, c.path) << c.text;
        EXPECT_EQ(link->size, c.size) << c.text;
        // Written back, it reads the same.
        const auto again = InvitationLink::Parse(link->Text(), error);
        // Round trip: the text rebuilt from a parsed link must parse again, give the same text,
        // and keep the nickname and path bytes, so Text() is stable after one pass.
        ASSERT_TRUE(again) << link->Text();
        EXPECT_EQ(again->Text(), link->Text());
        EXPECT_EQ(again->nickname, c.nickname);
        EXPECT_EQ(again->path, c.path);
    }
    // Spaces around a pasted link, the scheme in capitals, and keys of later
    // versions do no harm.
    LinkError error = LinkError::None;
    // Leading spaces, a trailing newline, an upper-case scheme and an unknown key named later are
    // all accepted.
    const auto pasted =
        InvitationLink::Parse("  TOVREL://192.0.2.7:16030/?nick=bee&later=1\n", error);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->nickname, "bee");
}

TEST(InvitationLink, BadLinksAreRefusedWithThePartThatIsWrong) {
    // A nickname of 1000 characters makes the whole link too long, so TooLong is reported and not
    // a nickname error.
    const std::string tooLong = "tovrel://192.0.2.7:16030/?nick=" + std::string(1000, 'a');
    struct Case {
        std::string text;
        LinkError error;
    };
    // Each case pins the part that is blamed: a host with no port is a Port error, an IPv6 address
    // without brackets is a Host error, a file key without size is a Size error, a size without a
    // file is a Path error, a nickname or path with no CP932 form or not valid UTF-8 is refused,
    // and anything between the slash and the query is Malformed.
    const Case cases[] = {
        {"http://192.0.2.7:16030/?nick=bee", LinkError::Scheme},
        {"tovrel:192.0.2.7:16030", LinkError::Scheme},
        {"", LinkError::Scheme},
        {tooLong, LinkError::TooLong},
        {"tovrel://192.0.2.7:0/?nick=bee", LinkError::Port},
        {"tovrel://192.0.2.7:65536/?nick=bee", LinkError::Port},
        {"tovrel://192.0.2.7:-1/?nick=bee", LinkError::Port},
        {"tovrel://192.0.2.7:16x/?nick=bee", LinkError::Port},
        {"tovrel://192.0.2.7/?nick=bee", LinkError::Port},
        {"tovrel://:16030/?nick=bee", LinkError::Host},
        {"tovrel://my host:16030/?nick=bee", LinkError::Host},
        {std::string("tovrel://ho\x01st:16030/?nick=bee"), LinkError::Host},
        {"tovrel://ho%20st:16030/?nick=bee", LinkError::Host},
        {"tovrel://2001:db8::7:16030/?nick=bee", LinkError::Host},
        {"tovrel://192.0.2.7:16030/?nick=a%00b", LinkError::Nickname},
        {"tovrel://192.0.2.7:16030/?nick=a%0Ab", LinkError::Nickname},
        {"tovrel://192.0.2.7:16030/?nick=%F0%9F%98%80", LinkError::Nickname}, // no CP932 form
        {"tovrel://192.0.2.7:16030/?nick=%FF%FE", LinkError::Nickname},       // no UTF-8
        {"tovrel://192.0.2.7:16030/?nick=b&file=%F0%9F%98%80&size=1", LinkError::Path},
        {"tovrel://192.0.2.7:16030/?nick=b&file=&size=1", LinkError::Path},
        {"tovrel://192.0.2.7:16030/?nick=b&size=1", LinkError::Path},
        {"tovrel://192.0.2.7:16030/?nick=b&file=x", LinkError::Size},
        {"tovrel://192.0.2.7:16030/?nick=b&file=x&size=12kB", LinkError::Size},
        {"tovrel://192.0.2.7:16030/?nick=b&file=x&size=-5", LinkError::Size},
        {"tovrel://192.0.2.7:16030/?nick=b&file=x&size=99999999999999999999", LinkError::Size},
        {"tovrel://192.0.2.7:16030/elsewhere?nick=b", LinkError::Malformed},
    };
    for (const Case& c : cases) {
        LinkError error = LinkError::None;
        // Failure shows as an empty result, and the error must name exactly the case's part.
        EXPECT_FALSE(InvitationLink::Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
