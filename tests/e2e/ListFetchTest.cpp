// Fetching one node's list while a fetch of it is still running: each fetch
// has its own cache file, so both lists arrive whole and equal.
#include "app/CNodeActions.h"
#include "net/CReceiveDownNodeSock.h"
#include "support/ActionPeer.h"
#include "support/TransferDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<CReceiveDownNodeSock*> Receivers(CNode& node) {
    std::vector<CReceiveDownNodeSock*> found;
    for (CBaseSockOpe* ope : node.theListReceiveList) {
        if (auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock()))
            found.push_back(receiver);
    }
    return found;
}

bool AllLoaded(CNode& node, std::size_t count) {
    const auto receivers = Receivers(node);
    if (receivers.size() != count)
        return false;
    for (CReceiveDownNodeSock* r : receivers) {
        if (!r->IsListLoaded())
            return false;
    }
    return true;
}

// Shares `count` files with long names, so a list takes many reads to arrive.
void ShareMany(Peer& peer, int count) {
    MakeDirs(peer.Dir() / "share");
    for (int i = 0; i < count; ++i)
        WriteBytes(peer.Dir() / ("share/" + std::string(120, 'f') + std::to_string(i) + ".bin"),
                   std::to_string(i));
    peer.Share("last.bin", "last");
}

} // namespace

TEST(ListFetch, TwoFetchesOfOneNodeAtOnceBothArriveWholeAndEqual) {
    struct Case {
        const char* name;
        int fetches;
        int filesA;
        int filesB;
    };
    const Case cases[] = {
        {"two at once", 2, 3000, 4000},
        {"three at once", 3, 50, 4900},
    };
    for (int round = 0; round < 6; ++round) {
        const Case& c = cases[round % 2];
        Peer a("nodeA");
        Peer b("nodeB");
        ShareMany(a, c.filesA);
        ShareMany(b, c.filesB);
        ASSERT_TRUE(a.actions->Nodes().AddNode("127.0.0.1", b.Port(), "nodeB").Succeeded());
        for (int i = 0; i < c.fetches; ++i)
            ASSERT_TRUE(a.actions->Lists().RequestLists(NodeList::Registered, 0).Succeeded());
        // A fetches B's list each time and pushes its own to B each time.
        const std::size_t n = static_cast<std::size_t>(c.fetches);
        TransferDriver driver;
        ASSERT_TRUE(
            driver.RunUntil([&] { return AllLoaded(*a.node, n) && AllLoaded(*b.node, n); }, 60000))
            << c.name;
        struct Side {
            CNode& node;
            int files;
        };
        for (const Side& side : {Side{*a.node, c.filesB + 1}, Side{*b.node, c.filesA + 1}}) {
            const auto receivers = Receivers(side.node);
            ASSERT_EQ(receivers.size(), n) << c.name;
            for (CReceiveDownNodeSock* r : receivers) {
                ASSERT_TRUE(r->GetReceived()) << c.name;
                EXPECT_EQ(r->GetNodeList().size(), static_cast<std::size_t>(side.files)) << c.name;
                EXPECT_TRUE(r->GetNodeList() == receivers[0]->GetNodeList())
                    << c.name << ": the lists differ";
            }
        }
        // Nothing of the fetches is left in the cache.
        for (const Peer* peer : {&a, &b}) {
            std::vector<CFileData> files;
            std::vector<std::string> folders;
            ASSERT_TRUE(ListFolder(files, folders, peer->Dir() / "Cashe")) << c.name;
            EXPECT_TRUE(files.empty()) << c.name << ": " << (files.empty() ? "" : files[0].path);
        }
    }
}
