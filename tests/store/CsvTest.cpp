/*
 * Exercises the CSV layer on CP932 text. CCSVHandle::ParseLine turns one line into a row of
 * fields. Read splits a file at CR LF breaks found character by character and parses each line,
 * within a row limit, a byte limit and a longest-line size. CCSVWriteHandle::WriteFile writes rows
 * with their fields in quotes so that Read gives them back. CHostList uses the same pair to keep
 * HostList.txt in the folder it is given.
 */
#include "platform/CodePage.h"
#include "store/CCSVWriteHandle.h"
#include "store/CHostList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Each case gets a fresh table, so a line that does not parse leaves it with no row at all.
CCSVHandle Parse(std::string_view line) {
    CCSVHandle table;
    table.ParseLine(line);
    return table;
}

} // namespace

// A field ends at a comma and keeps its spaces, and a trailing comma adds no empty field. A
// doubled quote inside quotes is one quote, while a quote inside an unquoted field is kept as it
// is. An unterminated quote appends nothing. Text after a closing quote appends a row with only
// the fields before the bad one, so for x then "ab"y that row is just x.
TEST(Csv, ParseLineRules) {
    using Row = CStringArrayData;
    struct Case {
        const char* line;
        bool appends;
        Row row;
    } cases[] = {
        {"", true, Row{}},
        {"a,,b", true, Row{"a", "", "b"}},
        {"a,b,", true, Row{"a", "b"}},
        {" a , b", true, Row{" a ", " b"}},
        {"\"a\"\"b\",c", true, Row{"a\"b", "c"}},
        {"\"abc", false, Row{}},
        {"\"ab\"x,c", true, Row{}},
        {"x,\"ab\"y", true, Row{"x"}},
        {"un\"quoted,\"q,uoted\"", true, Row{"un\"quoted", "q,uoted"}},
        {"\"\"", true, Row{""}},
        {"\"\",\"\"", true, Row{"", ""}},
    };
    for (const auto& c : cases) {
        CCSVHandle table = Parse(c.line);
        ASSERT_EQ(table.size(), c.appends ? 1u : 0u) << c.line;
        if (c.appends) {
            EXPECT_EQ(table[0], c.row) << c.line;
        }
    }
}

TEST(Csv, WorkedExampleBothWays) {
    TempFolder dir;
    const std::string folder = platform::Cp932("C:\\共有\\a \"b\".txt");
    CCSVWriteHandle table;
    table.push_back({folder, "1234"});
    ASSERT_TRUE(table.WriteFile(dir / "t.csv"));
    // The expected line shows the writer's quoting: each field is in quotes, each quote inside is
    // doubled and the line ends in CR LF. The double-byte folder name passes through unchanged,
    // and reading the file back must give the same two fields.
    const std::string expected = platform::Cp932("\"C:\\共有\\a \"\"b\"\".txt\",\"1234\"\r\n");
    EXPECT_EQ(ReadBytes(dir / "t.csv"), expected);
    CCSVHandle back;
    ASSERT_TRUE(back.Read(dir / "t.csv", CCSVHandle::kNoLimit));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], (CStringArrayData{folder, "1234"}));
}

TEST(Csv, ReadStopsAtTheLastLineBreakAndAtTheLimit) {
    TempFolder dir;
    // Four lines, but only three end in CR LF; the empty second line still becomes a row.
    WriteBytes(dir / "a.csv", "\"1\"\r\n\r\n\"3\"\r\n\"no line break\"");
    CCSVHandle table;
    ASSERT_TRUE(table.Read(dir / "a.csv", CCSVHandle::kNoLimit));
    ASSERT_EQ(table.size(), 3u) << "the last line without CR LF is not read";
    EXPECT_TRUE(table[1].empty()) << "an empty line is a row without fields";

    std::string many;
    for (int i = 0; i < 6000; ++i)
        many += "\"" + std::to_string(i) + "\"\r\n";
    WriteBytes(dir / "b.csv", many);
    // With 6000 lines and a limit of 5000, 5001 rows come back and the last holds 5000, so a limit
    // of n keeps rows 0 to n.
    ASSERT_TRUE(table.Read(dir / "b.csv", 5000));
    EXPECT_EQ(table.size(), 5001u);
    EXPECT_EQ(table.back(), CStringArrayData{"5000"});

    // A failed Read empties the table even though it held 5001 rows from the read before.
    EXPECT_FALSE(table.Read(dir / "missing.csv", 10));
    EXPECT_TRUE(table.empty());
}

TEST(Csv, AByteLimitKeepsOnlyWholeLinesReadBeforeIt) {
    TempFolder dir;
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "\"" + std::to_string(1000000 + i) + "\"\r\n"; // 11 bytes a line
    WriteBytes(dir / "big.csv", many);
    CCSVHandle table;
    table.SetByteLimit(200000);
    ASSERT_TRUE(table.Read(dir / "big.csv", CCSVHandle::kNoLimit));
    // Each line is 11 bytes (quote, seven digits, quote, CR, LF), so 200000 bytes cover at least
    // 200000 / 11 = 18181 whole lines. The loop below then shows the kept rows are the file's
    // first lines in order, none skipped.
    EXPECT_GE(table.size(), 200000u / 11) << "the lines before the limit are read";
    EXPECT_LT(table.size(), 100000u) << "the rest is not";
    for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(table[i], CStringArrayData{std::to_string(1000000 + i)}) << "row " << i;
}

TEST(Csv, LineBreaksAreFoundCharacterByCharacter) {
    TempFolder dir;
    // A lone LF is no line break; a CR that is the second byte of a
    // double-byte character is none either, and neither is a break split
    // across the reader's chunks.
    const std::string so = "\x83\x5C"; // second byte is "\"
    // The first line has a lone LF inside quotes, and the second ends in a quoted double-byte
    // character. The third starts with lead byte 0x81, which takes the following CR, so that line
    // only ends at the next CR LF.
    std::string text = "\"a\nb\"\r\n\"" + so + "\"\r\n\x81\r\n\"c\"\r\n";
    // The pad opens a quote it never closes and brings the text to exactly 65535 bytes, so the CR
    // appended next sits at offset 65535 with its LF right after.
    text += "\"" + std::string(65535 - text.size() - 1, 'x');
    ASSERT_EQ(text.size(), 65535u);
    text += "\r\n\"d\"\r\n"; // the CR is the last byte of the reader's first chunk
    WriteBytes(dir / "c.csv", text);
    CCSVHandle table;
    ASSERT_TRUE(table.Read(dir / "c.csv", CCSVHandle::kNoLimit));
    // Four rows, not five: the padded line ends in a break, but its open quote makes ParseLine add
    // nothing.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], CStringArrayData{"a\nb"});
    EXPECT_EQ(table[1], CStringArrayData{so});
    EXPECT_EQ(table[2], (CStringArrayData{std::string("\x81\r\n\"c\"", 6)}))
        << "0x81 takes the CR as its second byte, so that line runs on";
    EXPECT_EQ(table[3], CStringArrayData{"d"}) << "the padded line has an unterminated quote";
}

TEST(Csv, AnOverlongLineGivesNoRowAndTheRestIsRead) {
    TempFolder dir;
    // The middle line is kMaxLineBytes plus 100000 bytes long; it gives no row, and Read carries
    // on to the last line.
    std::string text = "\"first\"\r\n\"" + std::string(CCSVHandle::kMaxLineBytes + 100000, 'y') +
                       "\"\r\n\"last\"\r\n";
    WriteBytes(dir / "long.csv", text);
    CCSVHandle table;
    ASSERT_TRUE(table.Read(dir / "long.csv", CCSVHandle::kNoLimit));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], CStringArrayData{"last"});
}

TEST(Csv, QuotesSurviveTheRoundTrip) {
    TempFolder dir;
    CCSVWriteHandle table;
    // The first row holds a lone quote, doubled quotes, an empty field, a comma and a newline,
    // each of which needs quoting to survive; the second row has no fields and comes back as an
    // empty row.
    table.push_back({"\"", "a\"\"b", "", ",", "x\ny"});
    table.push_back({});
    ASSERT_TRUE(table.WriteFile(dir / "q.csv"));
    CCSVHandle back;
    ASSERT_TRUE(back.Read(dir / "q.csv", CCSVHandle::kNoLimit));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], table[0]);
    EXPECT_TRUE(back[1].empty());
}

TEST(Csv, AFailedWriteLeavesTheOldFile) {
    TempFolder dir;
    WriteBytes(dir / "HostList.txt", "\"old\",\"100\",\"n\"\r\n");
    CCSVWriteHandle table;
    table.push_back({"new"});
    // The write goes into a folder that does not exist, so it fails, and the file of the same name
    // one folder up must keep its old bytes.
    EXPECT_FALSE(table.WriteFile(dir / "no-such-folder/HostList.txt"));
    EXPECT_EQ(ReadBytes(dir / "HostList.txt"), "\"old\",\"100\",\"n\"\r\n");
}

TEST(HostList, SavesAndLoadsInTheProgramFolder) {
    TempFolder dir;
    CHostList hosts(dir.Path());
    hosts.push_back({"192.168.0.5", "2000", "nick"});
    // Save writes HostList.txt into the folder given to the constructor with each field quoted,
    // and Load on a new list reads the row back.
    ASSERT_TRUE(hosts.Save());
    EXPECT_EQ(ReadBytes(dir / "HostList.txt"), "\"192.168.0.5\",\"2000\",\"nick\"\r\n");
    CHostList loaded(dir.Path());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0][2], "nick");
}
