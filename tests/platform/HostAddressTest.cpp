// How hosts and ports are written together and taken apart again.
#include "platform/HostAddress.h"

#include <gtest/gtest.h>

using platform::IsIPv6Literal;
using platform::JoinHostPort;
using platform::SplitHostPort;
using platform::WithoutBrackets;

// A host is bracketed only when it is an IPv6 literal. A host already in brackets is not bracketed
// twice, and port 0 is still written.
TEST(HostAddress, JoiningBracketsOnlyIPv6Addresses) {
    struct Case {
        const char* host;
        int port;
        const char* joined;
    };
    const Case cases[] = {
        {"127.0.0.1", 16030, "127.0.0.1:16030"},
        {"peer.example", 80, "peer.example:80"},
        {"2001:db8::7", 16030, "[2001:db8::7]:16030"},
        {"[2001:db8::7]", 16030, "[2001:db8::7]:16030"},
        {"::1", 0, "[::1]:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinHostPort(c.host, c.port), c.joined) << c.host;
}

// The result tells whether a port colon was found, and the host always comes back without
// brackets. With brackets, the colon after the closing bracket counts even with nothing after it.
// Without brackets, the last colon counts, so a:b:8000 splits into a:b and 8000.
TEST(HostAddress, SplittingFindsThePortsColon) {
    struct Case {
        const char* text;
        bool hasPort;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"127.0.0.1:16030", true, "127.0.0.1", "16030"},
        {"[2001:db8::7]:16030", true, "2001:db8::7", "16030"},
        {"[2001:db8::7]", false, "2001:db8::7", ""},
        {"[::1]:", true, "::1", ""},
        {"host", false, "host", ""},
        {"a:b:8000", true, "a:b", "8000"}, // no brackets: the last ":" counts
        {":100", true, "", "100"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string host;
        std::string port;
        EXPECT_EQ(SplitHostPort(c.text, host, port), c.hasPort) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

// Only a complete pair of brackets is stripped, and a lone opening bracket stays. An IPv4-mapped
// form counts as an IPv6 literal, while a bracketed address, a dotted IPv4 address and a name do
// not.
TEST(HostAddress, BracketsAndIPv6Literals) {
    EXPECT_EQ(WithoutBrackets("[::1]"), "::1");
    EXPECT_EQ(WithoutBrackets("::1"), "::1");
    EXPECT_EQ(WithoutBrackets("["), "[");
    EXPECT_TRUE(IsIPv6Literal("2001:db8::7"));
    EXPECT_TRUE(IsIPv6Literal("::ffff:127.0.0.1"));
    EXPECT_FALSE(IsIPv6Literal("127.0.0.1"));
    EXPECT_FALSE(IsIPv6Literal("[::1]"));
    EXPECT_FALSE(IsIPv6Literal("peer.example"));
}
