/*
 * Checks the settings store against exact file bytes. CIniFileData loads Setting.ini from a data
 * folder, clamps what it reads, and writes it back on Save or in its destructor. CIniCreate reads
 * and edits single keys of the same file in place, and the desktop functions keep a section of
 * their own. Most tests open a store inside a block, so its destructor has saved before the bytes
 * are read back.
 */
#include "platform/CodePage.h"
#include "store/CIniFileData.h"
#include "store/DesktopSetting.h"
#include "store/FileUtil.h"
#include "support/FolderWatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The bytes a default save writes, with CRLF ends and keys in this order. folder is joined without
// a separator, so it must already end in one, as dir.Path() does here.
std::string Sections(const std::string& folder) {
    return "[SET_SERVER]\r\nFILE_PORT=100\r\nLINENUM=5\r\nPORT0=0\r\nNICKNAME=\r\nLINESPEED="
           "5000000\r\nINTICNT=0\r\n"
           "[SET_CLIENT]\r\nFOLDER=" +
           folder + "Output\r\nLINENUM=5\r\nLINESPEED=5000000\r\n";
}

} // namespace

// With no Setting.ini at all, the store reports these defaults and creates the Output folder under
// the data folder.
TEST(Settings, FirstRunGivesTheDefaultsAndSavesThemExactly) {
    TempFolder dir;
    {
        CIniFileData ini(dir.Path());
        EXPECT_EQ(ini.Server().GetFilePort(), 100);
        EXPECT_EQ(ini.Server().GetLineNum(), 5);
        EXPECT_EQ(ini.Client().GetLineNum(), 5);
        EXPECT_EQ(ini.Server().GetLineSpeed(), 5000000);
        EXPECT_EQ(ini.Client().GetLineSpeed(), 5000000);
        EXPECT_EQ(ini.Server().GetNickName(), "");
        EXPECT_EQ(ini.Server().GetAutoListen(), 0);
        EXPECT_EQ(ini.Client().GetFolder(), dir / "Output/");
        EXPECT_TRUE(DirExists(dir / "Output"));
    }
    EXPECT_EQ(ReadBytes(dir / "Setting.ini"), Sections(dir.Path()));
}

TEST(Settings, WorkedExampleWithAListSectionWrittenFirst) {
    TempFolder dir;
    {
        CIniFileData ini(dir.Path());
        // This is written while the store is still open. The destructor's save then keeps this
        // section first and puts both of its own sections after it.
        CIniCreate(dir / "Setting.ini").WriteString("LIST_SHARE_FOLDER", "LIST_WIDTH", "420,100,");
    }
    EXPECT_EQ(ReadBytes(dir / "Setting.ini"),
              "[LIST_SHARE_FOLDER]\r\nLIST_WIDTH=420,100,\r\n" + Sections(dir.Path()));
}

// A server speed of 50 rises to 1000, and a client speed of 200000000 falls to 100000000. A
// LINENUM of 45 or -1 becomes 30 for the server, while the client keeps 45. Names match without
// letter case and with blanks trimmed, and a LINENUM that is present but not a number reads as 0,
// which is not raised.
TEST(Settings, StoredValuesAreClampedAsLoadedAndSavedCorrected) {
    struct Case {
        const char* file;
        int serverSpeed, clientSpeed, serverLines, clientLines;
    } cases[] = {
        {"[SET_SERVER]\r\nLINESPEED=50\r\n[SET_CLIENT]\r\nLINESPEED=200000000\r\n", 1000, 100000000,
         5, 5},
        {"[SET_SERVER]\r\nLINENUM=45\r\n[SET_CLIENT]\r\nLINENUM=45\r\n", 5000000, 5000000, 30, 45},
        {"[SET_SERVER]\r\nLINENUM=-1\r\n", 5000000, 5000000, 30, 5},
        {"[set_server]\r\n  linenum = 7 \r\n", 5000000, 5000000, 7,
         5}, // names without letter case, blanks
        {"[SET_SERVER]\r\nLINENUM=abc\r\n", 5000000, 5000000, 0, 5}, // present but not a number
    };
    for (const auto& c : cases) {
        TempFolder dir;
        WriteBytes(dir / "Setting.ini", c.file);
        {
            // The store lives only in this block, so its destructor saves the corrected values
            // before they are read back.
            CIniFileData ini(dir.Path());
            EXPECT_EQ(ini.Server().GetLineSpeed(), c.serverSpeed) << c.file;
            EXPECT_EQ(ini.Client().GetLineSpeed(), c.clientSpeed) << c.file;
            EXPECT_EQ(ini.Server().GetLineNum(), c.serverLines) << c.file;
            EXPECT_EQ(ini.Client().GetLineNum(), c.clientLines) << c.file;
        }
        // A separate reader of the saved file. -99 is a default no case expects, so a key the save
        // left out would fail the check.
        CIniCreate saved(dir / "Setting.ini");
        EXPECT_EQ(saved.GetInt("SET_SERVER", "LINENUM", -99), c.serverLines) << c.file;
        EXPECT_EQ(saved.GetInt("SET_SERVER", "LINESPEED", -99), c.serverSpeed) << c.file;
    }
}

// The setters clamp the speed to 1000..100000000 and cap the server's line count at 30, but a
// client count of 99 stays.
TEST(Settings, SettersClampTheSpeedAndKeepLineCounts) {
    TempFolder dir;
    CIniFileData ini(dir.Path());
    ini.Server().SetLineSpeed(999);
    EXPECT_EQ(ini.Server().GetLineSpeed(), 1000);
    ini.Client().SetLineSpeed(100000001);
    EXPECT_EQ(ini.Client().GetLineSpeed(), 100000000);
    ini.Client().SetLineNum(99);
    EXPECT_EQ(ini.Client().GetLineNum(), 99);
    ini.Server().SetLineNum(31);
    EXPECT_EQ(ini.Server().GetLineNum(), 30);
}

// With PORT0=1 the stored FILE_PORT of 2000 is ignored: the port reads as 0, and the save writes 0
// over it.
TEST(Settings, APortZeroNodeReportsAndSavesPortZero) {
    TempFolder dir;
    WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nFILE_PORT=2000\r\nPORT0=1\r\n");
    {
        CIniFileData ini(dir.Path());
        EXPECT_EQ(ini.Server().GetFilePort(), 0);
    }
    EXPECT_EQ(CIniCreate(dir / "Setting.ini").GetInt("SET_SERVER", "FILE_PORT", -1), 0);
}

// Trailing slashes are stripped from a folder that exists, so out/// reads as out with none. A
// folder that is gone falls back to Output/ under the data folder, which is then created.
TEST(Settings, OutputFolderTrailingSeparatorsAndFallBack) {
    TempFolder dir;
    MakeDirs(dir / "out");
    WriteBytes(dir / "Setting.ini", "[SET_CLIENT]\r\nFOLDER=" + dir.Path() + "out///\r\n");
    {
        CIniFileData ini(dir.Path());
        EXPECT_EQ(ini.Client().GetFolder(), dir / "out");
    }
    WriteBytes(dir / "Setting.ini", "[SET_CLIENT]\r\nFOLDER=" + dir.Path() + "gone\r\n");
    CIniFileData ini(dir.Path());
    EXPECT_EQ(ini.Client().GetFolder(), dir / "Output/");
    EXPECT_TRUE(DirExists(dir / "Output"));
}

TEST(Settings, LongNicknamesAreCutTo259Bytes) {
    TempFolder dir;
    WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=" + std::string(300, 'n') + "\r\n");
    CIniFileData ini(dir.Path());
    EXPECT_EQ(ini.Server().GetNickName(), std::string(259, 'n'));

    // A cut never leaves half a double-byte character behind.
    const std::string wide = platform::Cp932("あ");
    // Repeats the two-byte character until there are at least 300 bytes. A cut at 259 would split
    // the 130th character, so 258 bytes, 129 whole characters, are expected.
    std::string text;
    while (text.size() < 300)
        text += wide;
    WriteBytes(dir / "Setting.ini", "[SET_SERVER]\r\nNICKNAME=" + text + "\r\n");
    CIniFileData again(dir.Path());
    EXPECT_EQ(again.Server().GetNickName(), text.substr(0, 258));
}

// A comment line, mixed LF and CRLF ends, a blank line and a last line without an end must all
// survive each in-place edit.
TEST(IniFile, WritingOneKeyKeepsEveryOtherLineByteForByte) {
    TempFolder dir;
    const std::string nick = platform::Cp932("ニック");
    const std::string before =
        "; comment\n[SET_SERVER]\r\nFILE_PORT=100\r\nNICKNAME=" + nick +
        "\r\n\r\n[LIST_SHARE_FILE]\nLIST_WIDTH=300,100,100,100\n[OTHER]\r\nx=1";
    WriteBytes(dir / "Setting.ini", before);
    CIniCreate ini(dir / "Setting.ini");
    ASSERT_TRUE(ini.WriteString("LIST_SHARE_FILE", "LIST_WIDTH", "1,2,3,4,"));
    std::string expected = before;
    // 15 is the length of the old value, so only the value's bytes change.
    expected.replace(expected.find("300,100,100,100"), 15, "1,2,3,4,");
    EXPECT_EQ(ReadBytes(dir / "Setting.ini"), expected);

    ASSERT_TRUE(ini.WriteInt("SET_SERVER", "LINENUM", 9));
    expected.replace(expected.find("NICKNAME"), 0, "");
    // The new key goes right after the NICKNAME line's CRLF, ahead of the blank line that ends the
    // section; the +2 steps past that first CRLF.
    expected.insert(expected.find("\r\n\r\n[LIST") + 2, "LINENUM=9\r\n");
    EXPECT_EQ(ReadBytes(dir / "Setting.ini"), expected)
        << "a new key goes after the last line of its section";

    ASSERT_TRUE(ini.WriteString("NEW", "k", "v"));
    // The file ended in x=1 with no line end, so a CRLF comes before the new section appended at
    // the end.
    EXPECT_EQ(ReadBytes(dir / "Setting.ini"), expected + "\r\n[NEW]\r\nk=v\r\n");
    EXPECT_EQ(ini.GetString("SET_SERVER", "NICKNAME", ""), nick);
    EXPECT_EQ(ini.GetString("OTHER", "x", ""), "1");
}

TEST(IniFile, AValueIsOneLineSoNoTextCanAddKeys) {
    TempFolder dir;
    CIniCreate ini(dir / "Setting.ini");
    // The CR and the LF in the value are each stored as a space, which gives the two spaces below,
    // so no FILE_PORT line is added.
    ASSERT_TRUE(ini.WriteString("SET_SERVER", "NICKNAME", "evil\r\nFILE_PORT=1"));
    EXPECT_EQ(ini.GetInt("SET_SERVER", "FILE_PORT", 100), 100);
    EXPECT_EQ(ini.GetString("SET_SERVER", "NICKNAME", ""), "evil  FILE_PORT=1");
}

// Reads go to the file each time: this reader sees the file written after it was made. A key found
// only under another section still gives the default.
TEST(IniFile, MissingFileOrKeyGivesTheDefault) {
    TempFolder dir;
    CIniCreate ini(dir / "none.ini");
    EXPECT_EQ(ini.GetInt("S", "k", 42), 42);
    EXPECT_EQ(ini.GetString("S", "k", "d"), "d");
    WriteBytes(dir / "none.ini", "[S]\r\nother=1\r\n[T]\r\nk=5\r\n");
    EXPECT_EQ(ini.GetInt("S", "k", 42), 42) << "a key of another section is not this one";
    EXPECT_EQ(ini.GetString("S", "other", "d"), "1");
}

TEST(DesktopSettingsFile, DefaultsUnwrittenChoicesInTheirOwnSectionOtherLinesUntouched) {
    TempFolder dir;
    { CIniFileData ini(dir.Path()); }
    const std::string node = ReadBytes(dir / "Setting.ini");
    EXPECT_EQ(ReadDesktopSettings(dir.Path()), (DesktopSettings{true, false}));
    // The defaults as they are: nothing is written.
    ASSERT_TRUE(WriteDesktopSettings(dir.Path(), DesktopSettings{}));
    EXPECT_EQ(ReadBytes(dir / "Setting.ini"), node);

    struct Step {
        DesktopSettings written;
        std::string section;
    };
    // The steps build on one another. A key at its default is not added, so the first step writes
    // no DESKTOP_COLORS, but once present it is rewritten, as the last step's DESKTOP_COLORS=0
    // shows.
    const Step steps[] = {
        {{false, false}, "[TOVREL_DESKTOP]\r\nNOTIFY=0\r\n"},
        {{false, true}, "[TOVREL_DESKTOP]\r\nNOTIFY=0\r\nDESKTOP_COLORS=1\r\n"},
        {{true, false}, "[TOVREL_DESKTOP]\r\nNOTIFY=1\r\nDESKTOP_COLORS=0\r\n"},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(WriteDesktopSettings(dir.Path(), step.written));
        EXPECT_EQ(ReadDesktopSettings(dir.Path()), step.written);
        // The node's sections stay byte for byte; the choices follow them.
        EXPECT_EQ(ReadBytes(dir / "Setting.ini"), node + step.section);
        // A store opened and closed on the file with this section appended still reads the node's
        // port. Its destructor also leaves the bytes as the next step expects them.
        CIniFileData again(dir.Path());
        EXPECT_EQ(again.Server().GetFilePort(), 100);
    }
    // Values other than 0 and 1 read as the defaults.
    WriteBytes(dir / "Setting.ini", "[TOVREL_DESKTOP]\r\nNOTIFY=x\r\nDESKTOP_COLORS=7\r\n");
    EXPECT_EQ(ReadDesktopSettings(dir.Path()), (DesktopSettings{true, false}));
}

// Saving writes every section in one rename of a whole file, and the bytes are
// those that writing each key on its own gives (the order and format kept).
TEST(Settings, SaveWritesTheWholeFileOnceWithTheBytesOfKeyByKeyWrites) {
    // The reference folder gets the store's entries written one key at a time with CIniCreate.
    // Save must produce the same bytes as one rename with no write in place.
    struct Case {
        const char* name;
        const char* before; // nullptr: no file yet
        int downloadCap;
        bool portMapping;
    };
    const Case cases[] = {
        {"first run", nullptr, 0, true},
        {"other sections around, keys out of order, no last line end",
         "; mine\n[LIST_SHARE_FILE]\r\nLIST_WIDTH=1,2,\r\n[SET_SERVER]\r\nNICKNAME=x\r\n"
         "FILE_PORT=7000\r\n\r\n[SET_WINDOW]\r\nLANGUAGE=en",
         0, true},
        {"caps and port mapping sections", "[SET_CLIENT]\r\nLINENUM=3\r\n", 250000, false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        TempFolder reference;
        if (c.before != nullptr) {
            WriteBytes(dir / "Setting.ini", c.before);
            WriteBytes(reference / "Setting.ini", c.before);
        }
        CIniFileData ini(dir.Path());
        ini.Server().SetNickName("nick");
        ini.Caps().SetDownloadCap(c.downloadCap);
        ini.PortMapping().SetEnabled(c.portMapping);

        // The same keys written one by one, as each section did on its own.
        std::vector<CIniCreate::Entry> entries;
        // The entries are collected and then written in the order server, client, caps, port
        // mapping.
        ini.AddServerEntries(entries);
        ini.AddClientEntries(entries);
        ini.Caps().AddEntries(entries);
        ini.PortMapping().AddEntries(entries);
        CIniCreate oneByOne(reference / "Setting.ini");
        for (const CIniCreate::Entry& e : entries)
            ASSERT_TRUE(oneByOne.WriteString(e.section, e.key, e.value)) << c.name;

        // The watch starts only after the store was constructed, so its counts cover the saves
        // below.
        FolderWatch watch(dir.Path());
        ASSERT_TRUE(watch.Ok());
        ini.Save();
        watch.Drain("Setting.ini");
        EXPECT_EQ(watch.RenamesOnto(), 1) << c.name;
        EXPECT_EQ(watch.WritesInPlace(), 0) << c.name;
        EXPECT_EQ(ReadBytes(dir / "Setting.ini"), ReadBytes(reference / "Setting.ini")) << c.name;

        // Saving what the file already holds at the end writes nothing more;
        // an explicit Save always writes.
        ini.Save();
        watch.Drain("Setting.ini");
        EXPECT_EQ(watch.RenamesOnto(), 2) << c.name;
    }
}

// The first block saves once, and its destructor adds no rename. In the second block the
// destructor alone writes the changed nickname, which a third store reads back.
TEST(Settings, TheDestructorWritesOnlyWhatChanged) {
    TempFolder dir;
    FolderWatch watch(dir.Path());
    ASSERT_TRUE(watch.Ok());
    {
        CIniFileData ini(dir.Path());
        ini.Save();
    }
    watch.Drain("Setting.ini");
    EXPECT_EQ(watch.RenamesOnto(), 1) << "saved, then nothing changed before the end";
    {
        CIniFileData ini(dir.Path());
        ini.Server().SetNickName("later");
    }
    watch.Drain("Setting.ini");
    EXPECT_EQ(watch.RenamesOnto(), 2) << "a change not yet saved is saved at the end";
    EXPECT_EQ(CIniFileData(dir.Path()).Server().GetNickName(), "later");
}
