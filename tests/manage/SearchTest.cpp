// The search over fetched lists: which rows a keyword lists.
#include "app/CNodeActions.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/CodePage.h"
#include "store/CCSVWriteHandle.h"
#include "support/EventLoopWait.h"
#include "support/NodeFixture.h"

#include <gtest/gtest.h>

namespace {

// One fetched list from 10.0.0.1 holding a row for each name.
void LoadList(CNode& node, const std::vector<std::string>& names) {
    CCSVWriteHandle rows;
    rows.push_back({"0"});
    for (const std::string& name : names)
        rows.push_back({name, "100", "/share/" + name, "1197600000", "100", "peer"});
    const std::string path = node.ProgramFolder() + "fetched-list";
    WriteBytes(path, rows.FormatRows());
    auto* receiver = new CReceiveDownNodeSock(node);
    receiver->SetPeerAddress("10.0.0.1", 100, "peer");
    node.theListReceiveList.Add(new CBaseSockOpe(nullptr, receiver));
    receiver->LoadListFile(path);
    ASSERT_TRUE(WaitUntil([&] { return receiver->IsListLoaded(); }));
}

} // namespace

TEST(Search, KeywordsMatchLowerCasedNamesAtCharacterBoundaries) {
    TestNode a;
    const std::string a12 = platform::Cp932("ア") + "12.mp3"; // ア is 0x83 0x41
    const std::string hyou = platform::Cp932("表") + "x.txt"; // 表 is 0x95 0x5C
    LoadList(*a, {"Song 12 Live.mp3", a12, hyou});
    CNodeActions actions(*a);
    struct Case {
        std::string typed;
        std::vector<std::string> names;
    } cases[] = {
        {"song", {"Song 12 Live.mp3"}},
        {"SONG 12", {"Song 12 Live.mp3"}},
        {"12 -live", {a12}},
        {platform::Cp932("ア"), {a12}}, // its second byte is the byte of "A"
        {platform::Cp932("ア") + "12", {a12}},
        {"\\x", {}}, // "\" is only the second byte of 表 there
        {"x.txt", {hyou}},
        {"mp3 -song -12", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const auto& row :
             actions.Search().ShowMatches(CSearchActions::PrepareKeyword(c.typed)))
            names.push_back((*row)[0]);
        EXPECT_EQ(names, c.names) << c.typed;
    }
}

TEST(Search, ResultsStayValidAfterTheirListIsLetGo) {
    TestNode a;
    LoadList(*a, {"keep.txt", "other.txt"});
    CNodeActions actions(*a);
    auto hits = actions.Search().ShowMatches("keep");
    ASSERT_EQ(hits.size(), 1u);
    a->theListReceiveList.RemoveAll(); // the list's connection and its rows go
    EXPECT_TRUE(actions.Search().ShowMatches("keep").empty());
    const CStringArrayData& row = *hits[0];
    EXPECT_EQ(row, (CStringArrayData{"keep.txt", "100", "/share/keep.txt", "1197600000", "100",
                                     "peer", "10.0.0.1"}));
}
