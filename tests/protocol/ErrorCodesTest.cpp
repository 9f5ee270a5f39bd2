#include "protocol/ErrorCodes.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(ErrorCodes, TextsOfTheTable) {
    EXPECT_EQ(GetErrorText(0), "");
    EXPECT_EQ(GetErrorText(1000), platform::Cp932("接続失敗"));
    EXPECT_EQ(GetErrorText(1005), platform::Cp932("不正アクセスエラー"));
    EXPECT_EQ(GetErrorText(1013), platform::Cp932("回線速度が遅いので切断しました"));
    EXPECT_EQ(GetErrorText(10000), platform::Cp932("相手側のエラーで回線が切断されました"));
    EXPECT_EQ(GetErrorText(10001), platform::Cp932("ディスクの空きがありません"));
    EXPECT_EQ(GetErrorText(1009), platform::Cp932("その他"));
    EXPECT_EQ(GetErrorText(42), platform::Cp932("その他"));
}

TEST(ErrorCodes, AReceivedReportBecomesALocalCode) {
    struct Case {
        int reported;
        int local;
    } cases[] = {{1008, 1008},
                 {1010, 1010},
                 {1013, 1013},
                 {1011, 1012},
                 {1005, 10000},
                 {1003, 10000},
                 {0, 10000},
                 // The node's own code for a full disk is never a report's:
                 // a peer that sends it is as any peer's error.
                 {10001, 10000}};
    for (const auto& c : cases)
        EXPECT_EQ(LocalCodeForReport(c.reported), c.local) << c.reported;
}

TEST(ErrorCodes, WhichCodesTellThePeer) {
    for (int silent : {1000, 1004, 1012, 10000})
        EXPECT_FALSE(CodeTellsPeer(silent)) << silent;
    for (int told : {1002, 1003, 1005, 1008, 1010, 1011, 1013, 1014, 10001})
        EXPECT_TRUE(CodeTellsPeer(told)) << told;
}

TEST(ErrorCodes, AReportCarriesOnlyCodesPeersKnow) {
    // A full disk is the node's own code: a peer hears what it heard for it
    // before (1002, the file cannot be written); every other code as it is.
    struct Case {
        int local;
        int reported;
    } cases[] = {{10001, 1002}, {1002, 1002}, {1003, 1003}, {1007, 1007},
                 {1011, 1011},  {1013, 1013}, {1014, 1014}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportedCode(c.local), c.reported) << c.local;
}
