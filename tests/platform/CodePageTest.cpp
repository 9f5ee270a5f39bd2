#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// "表" is 0x95 0x5C in CP932: its second byte is the byte of "\".
const std::string kHyou = "\x95\x5C";
// The full-width space: 0x81 0x40, whose second byte is the byte of "@".
const std::string kFullWidthSpace = "\x81\x40";
} // namespace

TEST(CodePage, LeadBytesAreTheTwoCp932Ranges) {
    struct Case {
        unsigned char byte;
        bool lead;
    } cases[] = {{0x80, false}, {0x81, true}, {0x9F, true},  {0xA0, false}, {0xDF, false},
                 {0xE0, true},  {0xFC, true}, {0xFD, false}, {'@', false},  {'\\', false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsLeadByte(c.byte), c.lead) << int(c.byte);
}

TEST(CodePage, ScansNeverTakeATrailByteForASeparator) {
    std::string text = "a" + kFullWidthSpace + "b@c";
    EXPECT_EQ(FindChar(text, '@'), 4u);
    std::string path = "x/" + kHyou + "/y";
    EXPECT_EQ(FindChar(path, '\\'), std::string::npos);
    EXPECT_EQ(FindLastChar(path, '/'), 4u);
    EXPECT_EQ(FindText("ab" + kHyou + "__incomplete__1", "__incomplete__"), 4u);
}

// A text search matches only at character boundaries: a match that begins on
// the second byte of a double-byte character is passed over.
TEST(CodePage, FindTextMatchesOnlyAtCharacterBoundaries) {
    struct Case {
        std::string text;
        std::string needle;
        std::size_t from;
        std::size_t found;
    } cases[] = {
        {kHyou + "x", "\\x", 0, std::string::npos}, // only on the trail byte
        {kHyou + "x\\x", "\\x", 0, 3},              // the next one is whole
        {kHyou + kHyou + "\\", "\\", 0, 4},
        {"song 12 live", "12", 0, 5},
        {"abcabc", "abc", 1, 3},
        {"abc", "", 1, 1},
        {"abc", "abcd", 0, std::string::npos},
        {kFullWidthSpace + "b", "@b", 0, std::string::npos},
        {kFullWidthSpace + "@b", "@b", 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindText(c.text, c.needle, c.from), c.found) << c.text << " / " << c.needle;
}

TEST(CodePage, ConvertsBothWaysAndRefusesWhatHasNoForm) {
    const std::string utf8 = "共有フォルダ";
    auto cp932 = Utf8ToCp932(utf8);
    ASSERT_TRUE(cp932);
    EXPECT_EQ(*cp932, "\x8b\xa4\x97\x4c\x83\x74\x83\x48\x83\x8b\x83\x5f");
    EXPECT_EQ(Cp932ToUtf8(*cp932), utf8);
    EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80")) << "an emoji has no CP932 form";
    EXPECT_FALSE(Cp932ToUtf8("\x81")) << "a lone lead byte is not CP932";
    EXPECT_EQ(Cp932ToUtf8("plain/ascii.txt"), "plain/ascii.txt");
}

TEST(CodePage, LowerAsciiLeavesDoubleByteCharactersAlone) {
    // 0x82 0x60 is the full-width "A": its trail byte 0x60 is not a letter,
    // but 0x83 0x41 has the trail byte of "A" and must stay as it is.
    EXPECT_EQ(LowerAscii("Movie.AVI"), "movie.avi");
    EXPECT_EQ(LowerAscii("\x83\x41.TXT"), "\x83\x41.txt");
}
