/*
 * Checks the text helpers: int64 formatting and parsing, keyword splitting, field comparison, host
 * lookup, and the letter-case-free sort and search of CStringArrayData.
 */
#include "store/TextUtil.h"

#include <gtest/gtest.h>

TEST(FormatInt64, PlainDecimal) {
    struct Case {
        std::int64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {1000000000, "1000000000"},
                 {1234567890123, "1234567890123"},
                 {-1, "-1"},
                 {-999999999, "-999999999"},
                 {4294967295, "4294967295"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatInt64(c.value), c.text);
}

// Parsing takes an optional sign and the digits after it, and stops at the first other character.
// It gives 0 when no digit leads (a blank counts), and saturates past the int64 range.
TEST(ParseInt64, LeadingDigitsOnly) {
    EXPECT_EQ(ParseInt64("734003200"), 734003200);
    EXPECT_EQ(ParseInt64("-1"), -1);
    EXPECT_EQ(ParseInt64("+5"), 5);
    EXPECT_EQ(ParseInt64("12x4"), 12);
    EXPECT_EQ(ParseInt64(""), 0);
    EXPECT_EQ(ParseInt64(" 5"), 0);
    EXPECT_EQ(ParseInt64("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(ParseInt64("-99999999999999999999999"), INT64_MIN);
}

// Pieces are split on single spaces, so two spaces leave an empty piece that is dropped. A
// one-letter word such as g is dropped, a lone - adds nothing, and only the first - of --y marks
// an exclusion.
TEST(SplitKeywords, SingleSpacesShortPiecesAndExclusions) {
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    SplitKeywords("abc -def g  hi", include, exclude);
    EXPECT_EQ(include, (std::vector<std::string>{"abc", "hi"}));
    EXPECT_EQ(exclude, (std::vector<std::string>{"def"}));
    include.clear();
    exclude.clear();
    SplitKeywords("- -x --y", include, exclude);
    EXPECT_TRUE(include.empty());
    EXPECT_EQ(exclude, (std::vector<std::string>{"x", "-y"}));
}

TEST(SameFields, CountAndBytes) {
    EXPECT_TRUE(SameFields({"a", "b"}, {"a", "b"}));
    EXPECT_FALSE(SameFields({"a", "b"}, {"b", "a"}));
    EXPECT_FALSE(SameFields({"a"}, {"a", ""}));
    EXPECT_FALSE(SameFields({"A"}, {"a"}));
}

// The list is cleared before it is filled, so stale goes, and a failed lookup leaves it empty. An
// empty name gives this machine's addresses.
TEST(GetHostAddresses, ResolvesDottedAddressesAndThisMachine) {
    CStringArrayData list{"stale"};
    ASSERT_TRUE(GetHostAddresses("127.0.0.1", list));
    EXPECT_EQ(list, (CStringArrayData{"127.0.0.1"}));
    ASSERT_TRUE(GetHostAddresses("", list));
    EXPECT_NE(std::find(list.begin(), list.end(), "127.0.0.1"), list.end());
    EXPECT_FALSE(GetHostAddresses("no-such-host.invalid", list));
    EXPECT_TRUE(list.empty());
}

TEST(CStringArrayData, SortAndFindWithoutLetterCase) {
    CStringArrayData row{"beta", "Alpha", "gamma", "ALPHA2"};
    row.SortNoCase();
    EXPECT_EQ(row, (CStringArrayData{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_EQ(row.FindNoCase("GAMMA"), 3);
    EXPECT_EQ(row.FindNoCase("alpha"), 0);
    EXPECT_EQ(row.FindNoCase("delta"), -1);
}
