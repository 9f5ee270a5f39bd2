/*
 * Checks two low-level store helpers through their return values. CFileTry reports a closed file,
 * a missing path or a folder as false or -1, reads and writes at absolute offsets, and keeps a
 * file's length when it is reopened. CMemBuffBase<unsigned char> grows on Reserve or Resize, keeps
 * its bytes as it grows, and refuses copies and fills larger than its current size.
 */
#include "store/CFileTry.h"
#include "store/CMemBuffBase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

TEST(CFileTry, FailuresAreResults) {
    TempFolder dir;
    CFileTry file;
    char buffer[4];
    EXPECT_EQ(file.ReadAt(0, buffer, 4), -1) << "not open";
    EXPECT_FALSE(file.WriteAt(0, "x", 1));
    EXPECT_FALSE(file.Open(dir / "missing", CFileTry::Mode::Read));
    EXPECT_FALSE(file.Open(dir.Path(), CFileTry::Mode::Read)) << "a folder is no file";
    file.Close(); // closing a closed file is harmless
}

TEST(CFileTry, ReadWriteAtPositionsAndLength) {
    TempFolder dir;
    CFileTry file;
    ASSERT_TRUE(file.Open(dir / "f", CFileTry::Mode::ReadWriteCreate));
    ASSERT_TRUE(file.SetLength(10));
    EXPECT_EQ(file.GetLength(), 10);
    ASSERT_TRUE(file.WriteAt(8, "xy", 2));
    char buffer[8] = {};
    // The read starts at offset 7 of a 10-byte file and asks for 8 bytes, so only offsets 7, 8 and
    // 9 exist and 3 bytes come back. The first is the zero byte SetLength left, and the other two
    // are the xy written at 8.
    EXPECT_EQ(file.ReadAt(7, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), std::string("\0xy", 3));
    EXPECT_FALSE(file.SeekTo(-1));
    ASSERT_TRUE(file.SeekTo(10));
    EXPECT_EQ(file.ReadByte(), -1) << "nothing to read at the end";
    file.Close();
    ASSERT_TRUE(file.Open(dir / "f", CFileTry::Mode::ReadWriteCreate));
    EXPECT_EQ(file.GetLength(), 10) << "opening never truncates";
}

TEST(CMemBuffBase, GrowsKeepsContentsAndRefusesOversizedCopies) {
    CMemBuffBase<unsigned char> buffer;
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_FALSE(buffer.Fill(1)) << "no data yet";
    ASSERT_NE(buffer.Reserve(4), nullptr);
    ASSERT_TRUE(buffer.CopyIn(reinterpret_cast<const unsigned char*>("abcd"), 4));
    buffer.Reserve(2); // never shrinks
    EXPECT_EQ(buffer.GetSize(), 4);
    buffer.Resize(8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 4), "abcd");
    // Resize(8) made the size 8, so a 10-byte copy does not fit and is refused.
    EXPECT_FALSE(buffer.CopyIn(reinterpret_cast<const unsigned char*>("0123456789"), 10));
    // FillCount is bounded by the current size: 8 bytes fit, 9 do not.
    EXPECT_TRUE(buffer.FillCount(0, 8));
    EXPECT_FALSE(buffer.FillCount(0, 9));
    buffer.Free();
    EXPECT_EQ(buffer.GetSize(), 0);
}
