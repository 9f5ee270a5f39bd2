/*
 * Tests the text wire format: each field ends in '@', numbers go out as unsigned 32-bit decimals,
 * and every message starts with its name, a number and the sender's nickname. Build writes a
 * record from a sender's values. Parse accepts text only with the exact name and field count, and
 * otherwise leaves the record as it was. SplitMessages cuts one read into messages using the
 * per-name field counts that FieldCountOf gives.
 */
#include "platform/CodePage.h"
#include "protocol/CProtocolBase.h"
#include "protocol/MessageNames.h"
#include "support/FixedSender.h"

#include <gtest/gtest.h>

TEST(MessageFields, JoinAndSplit) {
    EXPECT_EQ(JoinFields({"A", "B", "C"}), "A@B@C@");
    // Text after the last '@' is not a field, so the trailing C is dropped; with no '@' at all
    // there are no fields.
    EXPECT_EQ(SplitFields("A@B@C"), (MessageFieldList{"A", "B"}));
    EXPECT_EQ(SplitFields("A@B@C@"), (MessageFieldList{"A", "B", "C"}));
    EXPECT_EQ(SplitFields("@@@"), (MessageFieldList{"", "", ""}));
    EXPECT_TRUE(SplitFields("no separator").empty());
}

TEST(MessageFields, NumbersTravelAsUnsigned32AndReadBackWithTheirLowBits) {
    // -1 leaves as its 32-bit pattern 4294967295, and ReadNumber32 keeps the low 32 bits, giving
    // -1 back. Reading stops at the first non-digit, and empty or non-numeric text reads as 0.
    EXPECT_EQ(FormatNumberField(-1), "4294967295");
    EXPECT_EQ(ReadNumber32("4294967295"), -1);
    EXPECT_EQ(ReadNumber32("12abc"), 12);
    EXPECT_EQ(ReadNumber32(""), 0);
    EXPECT_EQ(ReadNumber32("x"), 0);
    EXPECT_EQ(ReadNumber32("-7"), -7);
}

TEST(Message, WorkedExamplesComeOutByteForByte) {
    FixedSender nodeA; // nodeA, port 100, list 2048 bytes, bandwidth 5000000
    CProtocolCtrlInit open(kMsgCtrlSizeQue);
    // The fields are the name, the number -1 written as 4294967295, the nickname, version 1.02,
    // list size 2048 and port 100.
    EXPECT_EQ(open.Build(nodeA), "PRT_CTRL_SIZEQUE@4294967295@nodeA@1.02@2048@100@");

    CProtocolBase ctrl(std::string(kPrtFileDown) + kSufCtrl);
    ctrl.SetNumber(0);
    EXPECT_EQ(ctrl.Build(nodeA), "PRT_FILEDOWN_CTRL@0@nodeA@");

    CProtocolBaseFileName init(std::string(kPrtFileDown) + kSufSendInit);
    init.SetNumber(7);
    init.SetFile(0, "D:\\share\\a.txt");
    // SENDINIT adds the file name, offset 0 and the sender's bandwidth after the three common
    // fields.
    EXPECT_EQ(init.Build(nodeA), "PRT_FILEDOWN_SENDINIT@7@nodeA@D:\\share\\a.txt@0@5000000@");

    CProtocolBase error(kMsgError);
    error.SetNumber(1005);
    EXPECT_EQ(error.Build(nodeA), "PRT_ERROR@1005@nodeA@");
}

TEST(Message, ParseChecksNameAndFieldCountAndReadsTheFields) {
    CProtocolBaseFileName init("PRT_FILEDOWN_SENDINIT");
    // The text after the last '@' is not a field, so this still has exactly the six fields
    // SENDINIT needs.
    ASSERT_TRUE(init.Parse("PRT_FILEDOWN_SENDINIT@7@nodeB@/share/a.txt@-1@1000000@trailing"));
    EXPECT_EQ(init.GetNumber(), 7);
    EXPECT_EQ(init.GetValue(), "nodeB");
    EXPECT_EQ(init.GetFileName(), "/share/a.txt");
    EXPECT_EQ(init.GetOffset(), -1) << "an offset of -1 travels as -1";
    EXPECT_EQ(init.GetSpeed(), 1000000);

    struct Case {
        const char* text;
        bool parses;
    } cases[] = {
        {"PRT_FILEDOWN_SENDINIT@7@nodeB@f@0@", false},     // five fields
        {"PRT_FILEDOWN_SENDINIT@7@nodeB@f@0@1@x@", false}, // seven fields
        {"PRT_FILEDOWN_SENDINITUP@7@nodeB@f@0@1@", false}, // another name
        {"prt_filedown_sendinit@7@nodeB@f@0@1@", false},   // letter case matters
        {"PRT_FILEDOWN_SENDINIT@x@nodeB@f@y@z@", true},    // numbers read as 0
    };
    for (const auto& c : cases) {
        CProtocolBaseFileName record("PRT_FILEDOWN_SENDINIT");
        EXPECT_EQ(record.Parse(c.text), c.parses) << c.text;
    }
}

TEST(Message, AFailedParseLeavesTheRecordUnchanged) {
    CProtocolBase record("PRT_ERROR");
    ASSERT_TRUE(record.Parse("PRT_ERROR@1011@peer@"));
    EXPECT_FALSE(record.Parse("PRT_ERROR@1005@other@extra@"));
    EXPECT_EQ(record.GetNumber(), 1011);
    EXPECT_EQ(record.GetValue(), "peer");
}

TEST(Message, NicknamesWithAtSignBreakEveryMessageButFullWidthSpacesTravel) {
    FixedSender sender;
    sender.nickname = "bad@nick";
    CProtocolBase ping("PRT_FILEDOWN_CTRL");
    CProtocolBase reader("PRT_FILEDOWN_CTRL");
    // The '@' inside the nickname adds a fourth field, so the three-field CTRL message no longer
    // parses.
    EXPECT_FALSE(reader.Parse(ping.Build(sender))) << "one field too many";

    sender.nickname = platform::Cp932("山　田"); // the full-width space is 0x81 0x40
    // The raw bytes do contain '@' as the space's second byte. The parse succeeding shows that
    // splitting keeps a CP932 two-byte character whole rather than cutting at that byte.
    ASSERT_NE(sender.nickname.find('@'), std::string::npos);
    ASSERT_TRUE(reader.Parse(ping.Build(sender)));
    EXPECT_EQ(reader.GetValue(), sender.nickname);
}

TEST(Message, ControlOpeningCarriesListSizeVersionAndPort) {
    FixedSender sender;
    sender.listSize = -1;
    sender.port = 0;
    CProtocolCtrlInit open(kMsgCtrlSizeQue);
    // Unlike the number field, list size -1 goes out signed as -1.
    EXPECT_EQ(open.Build(sender), "PRT_CTRL_SIZEQUE@4294967295@nodeA@1.02@-1@0@");

    CProtocolCtrlInit reader(kMsgCtrlSizeQue);
    ASSERT_TRUE(reader.Parse("PRT_CTRL_SIZEQUE@4294967295@nodeB@1.03@0@2000@"));
    // Parse accepts 1.03, and only IsVersionOk rejects it. The fifth field comes back through
    // GetOffset and the sixth through GetPeerPort.
    EXPECT_FALSE(reader.IsVersionOk()) << "the version test belongs to the exchange, not to Parse";
    EXPECT_EQ(reader.GetPeerPort(), 2000);
    EXPECT_EQ(reader.GetOffset(), 0);
    ASSERT_TRUE(reader.Parse("PRT_CTRL_SIZEQUE@4294967295@nodeB@1.02@-1@100@"));
    EXPECT_TRUE(reader.IsVersionOk());
    EXPECT_EQ(reader.GetOffset(), -1);
}

TEST(Framing, ARead) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V messages;
    } cases[] = {
        {"PRT_CTRL_PING@4294967295@a@@-1@5000@", {"PRT_CTRL_PING@4294967295@a@@-1@5000@"}},
        {"PRT_FILEDOWN_SENDSTOPOK@4294967295@a@PRT_FILEDOWN_SENDINFO@4294967295@a@@1000000@5@",
         {"PRT_FILEDOWN_SENDSTOPOK@4294967295@a@",
          "PRT_FILEDOWN_SENDINFO@4294967295@a@@1000000@5@"}},
        {"PRT_ERROR@1@a@PRT_ERROR@2@a@PRT_ERROR@3@a@",
         {"PRT_ERROR@1@a@", "PRT_ERROR@2@a@", "PRT_ERROR@3@a@"}},
        // stray text after the last field stays with its message, as one read
        {"PRT_ERROR@1@a@junk", {"PRT_ERROR@1@a@junk"}},
        // a known message followed by a part of another: the part is its own text
        {"PRT_ERROR@1@a@PRT_ERROR@2", {"PRT_ERROR@1@a@", "PRT_ERROR@2"}},
        {"HELLO@1@2@3@", {"HELLO@1@2@3@"}},
        {"PRT_FILEDOWN_CTRL@1@", {"PRT_FILEDOWN_CTRL@1@"}},
        {"", {""}},
    };
    // Each read is cut where a known name's field count ends: SENDSTOPOK takes three fields, then
    // SENDINFO takes six. An unknown name, a message short of its count, trailing junk or an empty
    // read stays as one piece.
    for (const auto& c : cases)
        EXPECT_EQ(SplitMessages(c.text), c.messages) << c.text;
}

TEST(Framing, FieldCountsOfTheCatalogue) {
    EXPECT_EQ(FieldCountOf("PRT_ERROR"), 3u);
    EXPECT_EQ(FieldCountOf("PRT_LISTUP_CNT_FILE"), 3u);
    EXPECT_EQ(FieldCountOf("PRT_FILEUP_SENDSTOPEND"), 3u);
    EXPECT_EQ(FieldCountOf("PRT_FILEUP_UPINFO"), 6u);
    EXPECT_EQ(FieldCountOf("PRT_CTRL_SIZEANS"), 6u);
    EXPECT_EQ(FieldCountOf("PRT_CTRL_REQUP"), 6u);
    // Zero marks a name that is not in the catalogue, even one that is a prefix of known names.
    EXPECT_EQ(FieldCountOf("PRT_FILEDOWN"), 0u);
    EXPECT_EQ(FieldCountOf("PRT_FILEDOWN_NOPE"), 0u);
}
