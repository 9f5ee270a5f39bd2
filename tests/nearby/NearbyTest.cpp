// Nodes nearby: what a responder's answers must pass before they are shown
// (hostile ones as a table), the address offered, the bounds of what is
// kept, the announcement following the node, and the real client library
// where there is no system bus.
#include "app/CNodeActions.h"
#include "manage/CNode.h"
#include "nearby/AvahiResponder.h"
#include "nearby/Directory.h"
#include "nearby/Responder.h"
#include "nearby/Service.h"
#include "platform/Clock.h"
#include "support/EventLoopWait.h"
#include "support/FakeResponder.h"
#include "support/NodeFixture.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nearby::Address;
using nearby::Directory;
using nearby::Refusal;
using nearby::Resolved;
using nearby::SightingKey;

// The IPv6 flag is set when the text holds a colon, and the interface is eth0. Each TXT string
// adds its length plus one length byte, as in a DNS TXT record, so {"nick=big"} gives 9 bytes in 1
// string.
Resolved Answer(const std::string& name, const std::string& address, int port,
                std::vector<std::string> txt = {}) {
    Resolved r;
    r.name = name;
    r.address = {address, address.find(':') != std::string::npos, "eth0"};
    r.port = port;
    for (const std::string& s : txt) {
        r.txtBytes += s.size() + 1;
        ++r.txtStrings;
    }
    r.txt = std::move(txt);
    return r;
}

} // namespace

TEST(NearbyAnswers, HostileAnswersAreRefusedAndGoodOnesRead) {
    struct Case {
        const char* what;
        Resolved answer;
        Refusal refusal;
        std::string nickname;
        std::string version;
    };
    Resolved huge = Answer("big", "10.0.0.2", 4000, {"nick=big"});
    // txtBytes is judged on its own, whatever the txt vector holds.
    huge.txtBytes = 64 * 1024; // the whole record, though only a part was kept
    Resolved many = Answer("many", "10.0.0.2", 4000, {"nick=many"});
    // The count of 5000 strings is checked against the limit even though the vector holds only
    // one.
    many.txtStrings = 5000;
    Resolved wrongFamily = Answer("fam", "10.0.0.2", 4000);
    // The text is IPv4 while the flag says IPv6, and that mismatch alone refuses the answer.
    wrongFamily.address.ipv6 = true;
    // The nickname comes from a nick= string, or else from the service name, so "Alpha #2" still
    // reads Alpha. An unprintable version is dropped, but the answer is kept. A control character
    // in the nickname refuses the whole answer, and so do line ends and a right-to-left override.
    // An address with its own %interface is refused too.
    const Case cases[] = {
        {"a node", Answer("ノードA", "10.0.0.2", 4000, {"nick=ノードA", "version=1.02"}),
         Refusal::None, "ノードA", "1.02"},
        {"no TXT: the name is the nickname", Answer("Alpha", "10.0.0.2", 4000), Refusal::None,
         "Alpha", ""},
        {"a made-unique name keeps the nickname",
         Answer("Alpha #2", "10.0.0.2", 4000, {"nick=Alpha"}), Refusal::None, "Alpha", ""},
        {"a version that is not printable is dropped",
         Answer("v", "10.0.0.2", 4000, {"version=1\x1b[2J"}), Refusal::None, "v", ""},
        {"port 0", Answer("zero", "10.0.0.2", 0), Refusal::BadPort, "", ""},
        {"port 70000", Answer("big port", "10.0.0.2", 70000), Refusal::BadPort, "", ""},
        {"a 64 KB TXT record", huge, Refusal::TxtTooLarge, "", ""},
        {"thousands of TXT strings", many, Refusal::TxtTooLarge, "", ""},
        {"a bell in the nickname", Answer("bell", "10.0.0.2", 4000, {"nick=be\x07ll"}),
         Refusal::ControlCharacter, "", ""},
        {"a line end in the nickname", Answer("nl", "10.0.0.2", 4000, {"nick=a\nb"}),
         Refusal::ControlCharacter, "", ""},
        {"a right-to-left override in the nickname",
         Answer("rlo", "10.0.0.2", 4000, {"nick=a\u202Eb"}), Refusal::ControlCharacter, "", ""},
        {"a nickname that is not UTF-8", Answer("bytes", "10.0.0.2", 4000, {"nick=\xff\xfe"}),
         Refusal::BadNickname, "", ""},
        {"a nickname of 200 bytes",
         Answer("long", "10.0.0.2", 4000, {"nick=" + std::string(200, 'x')}), Refusal::BadNickname,
         "", ""},
        {"a name with a control character", Answer("a\x01", "10.0.0.2", 4000), Refusal::BadName, "",
         ""},
        {"an empty name", Answer("", "10.0.0.2", 4000), Refusal::BadName, "", ""},
        {"an address that is none", Answer("x", "10.0.0.999", 4000), Refusal::BadAddress, "", ""},
        {"an address of the other family", wrongFamily, Refusal::BadAddress, "", ""},
        {"an address with an interface of its own", Answer("z", "fe80::1%lo", 4000),
         Refusal::BadAddress, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nearby::Checked checked = nearby::Check(c.answer);
        EXPECT_EQ(checked.refusal, c.refusal);
        // Nickname and version are compared only for accepted answers, since a refused one carries
        // neither.
        if (c.refusal == Refusal::None) {
            EXPECT_EQ(checked.nickname, c.nickname);
            EXPECT_EQ(checked.version, c.version);
        }
    }
}

TEST(NearbyAnswers, TheAddressOfferedIsOneTheNodeCanReach) {
    struct Case {
        const char* what;
        std::vector<Address> seen;
        std::optional<std::string> offered;
    };
    const Address v4{"192.168.1.20", false, "eth0"};
    const Address global6{"2001:db8::20", true, "eth0"};
    const Address local6{"fe80::20", true, "wlan0"};
    const Address docker4{"172.17.0.1", false, "docker0"};
    const Address wg6{"2001:db8:ff::1", true, "wg0"};
    // IPv4 comes first, then a global IPv6 address. A link-local one is offered only when nothing
    // else is left, with %interface appended, and without an interface it counts as none.
    // Addresses on docker0, wg0 and tun0 are never offered.
    const Case cases[] = {
        {"IPv4 first", {local6, global6, v4}, "192.168.1.20"},
        {"then a global IPv6 address", {local6, global6}, "2001:db8::20"},
        {"a link-local one with its interface, only when nothing else", {local6}, "fe80::20%wlan0"},
        {"a link-local one without its interface is none", {{"fe80::20", true, ""}}, std::nullopt},
        {"containers and tunnels are left out", {docker4, wg6, local6}, "fe80::20%wlan0"},
        {"only containers and tunnels: nothing",
         {docker4, {"10.8.0.1", false, "tun0"}},
         std::nullopt},
        {"nothing seen", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nearby::ChooseAddress(c.seen), c.offered);
    }
}

TEST(NearbyDirectory, SightingsMakeOneNodeAndItIsLostWithTheLast) {
    Directory d;
    // The two sightings of Alpha differ only in the first key field, yet they make a single node.
    const SightingKey onEth{2, 0, "Alpha"};
    const SightingKey onWlan{3, 0, "Alpha"};
    Resolved v6 = Answer("Alpha", "2001:db8::5", 4000, {"nick=Alpha"});
    auto out = d.Resolve(onWlan, v6, "");
    EXPECT_EQ(out.change, Directory::Change::Found);
    EXPECT_EQ(out.node.host, "2001:db8::5");
    // The same service on IPv4 too: the IPv4 address is offered now.
    out = d.Resolve(onEth, Answer("Alpha", "192.168.1.5", 4000, {"nick=Alpha"}), "");
    EXPECT_EQ(out.change, Directory::Change::Changed);
    EXPECT_EQ(out.node.host, "192.168.1.5");
    ASSERT_EQ(d.Nodes().size(), 1u);
    // Removing the IPv4 sighting falls back to IPv6 as a Changed event. Removing the last sighting
    // gives Lost, with the node's name.
    out = d.Remove(onEth);
    EXPECT_EQ(out.change, Directory::Change::Changed);
    EXPECT_EQ(out.node.host, "2001:db8::5");
    out = d.Remove(onWlan);
    EXPECT_EQ(out.change, Directory::Change::Lost);
    EXPECT_EQ(out.node.name, "Alpha");
    EXPECT_TRUE(d.Nodes().empty());
    // A sighting that turns hostile counts as gone.
    d.Resolve(onEth, Answer("Alpha", "192.168.1.5", 4000), "");
    // The same key now answering with port 0 removes the node as Lost, reports BadPort and adds
    // one to Refused.
    out = d.Resolve(onEth, Answer("Alpha", "192.168.1.5", 0), "");
    EXPECT_EQ(out.change, Directory::Change::Lost);
    EXPECT_EQ(out.refusal, Refusal::BadPort);
    EXPECT_EQ(d.Refused(), 1u);
}

TEST(NearbyDirectory, ItsOwnServiceIsNeverKeptAndThousandsAreBounded) {
    Directory d;
    // A resolution named like the own name given as the third argument yields no change.
    EXPECT_EQ(d.Resolve({2, 0, "Me"}, Answer("Me", "192.168.1.9", 4000), "Me").change,
              Directory::Change::None);
    // A resolution whose name is not the sighting's is no answer to it.
    EXPECT_EQ(d.Resolve({2, 0, "Other"}, Answer("Me", "192.168.1.9", 4000), "").change,
              Directory::Change::None);
    // 5000 distinct names fill the directory only up to kMaxServices.
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "n" + std::to_string(i);
        d.Resolve({2, 0, name}, Answer(name, "192.168.1.9", 4000 + i % 1000), "");
    }
    EXPECT_EQ(d.Nodes().size(), Directory::kMaxServices);
    // 100 more sightings of n0 under new keys leave the count at the bound, and n0 is still found;
    // Clear returns every kept node.
    for (int i = 0; i < 100; ++i)
        d.Resolve({100 + i, 0, "n0"}, Answer("n0", "192.168.1.9", 4000), "");
    EXPECT_TRUE(d.Find("n0"));
    EXPECT_EQ(d.Clear().size(), Directory::kMaxServices);
    EXPECT_TRUE(d.Nodes().empty());
}

TEST(NearbyActions, TheAnnouncementFollowsListeningPortNicknameAndTheSetting) {
    platform::ManualClock clock;
    TestNode node("nodeA");
    CNodeActions actions(*node);
    FakeResponder::Shared fake;
    actions.Nearby().UseResponder(std::make_unique<FakeResponder>(fake));
    std::vector<std::pair<NearbyState, std::string>> states;
    std::vector<std::pair<std::string, bool>> changes;
    CNodeActions::HostEvents events;
    events.nearbyState = [&](NearbyState s, const std::string& why) {
        states.emplace_back(s, why);
    };
    events.nearbyChanged = [&](const NearbyRow& row, bool found) {
        changes.emplace_back(row.nickname, found);
    };
    actions.SetHostEvents(events);

    const int port = node.Listen();
    ASSERT_GT(port, 0);
    // The listening socket is closed here so that SetListening opens it through the actions; the
    // port announced is still the one first bound.
    node->theListenSock.Close();
    ASSERT_TRUE(actions.Nodes().SetListening(true).Succeeded());
    // The responder is first asked on the once-a-second pass, which runs only after the clock
    // moves 1000 ms.
    EXPECT_FALSE(fake.started) << "nothing is asked before the first once-a-second pass";
    clock.Advance(1000);
    ASSERT_TRUE(fake.started);
    ASSERT_FALSE(fake.announced.empty());
    EXPECT_EQ(fake.announced.back().name, "nodeA");
    EXPECT_EQ(fake.announced.back().port, port);
    EXPECT_EQ(fake.announced.back().txt, (std::vector<std::string>{"nick=nodeA", "version=1.02"}));

    // The nickname changes: renewed under the new one.
    CSettingsActions::Values s = actions.Settings().CurrentSettings();
    // The setting holds CP932 bytes, while the announced name and nick= string are UTF-8.
    s.nickname = "\x83\x6d\x81\x5b\x83\x68"; // "ノード" in CP932
    (void)actions.Settings().ApplySettings(s);
    clock.Advance(1000);
    EXPECT_EQ(fake.announced.back().name, "ノード");
    EXPECT_EQ(fake.announced.back().txt[0], "nick=ノード");

    // The setting off, then on again.
    actions.Nearby().SetAnnouncing(false);
    EXPECT_EQ(fake.announced.back().port, 0);
    EXPECT_NE(ReadBytes(node.Dir() / "Setting.ini").find("[TOVREL_NEARBY]\r\nANNOUNCE=0"),
              std::string::npos);
    actions.Nearby().SetAnnouncing(true);
    EXPECT_EQ(fake.announced.back().port, port);

    // A port-0 node announces nothing.
    s = actions.Settings().CurrentSettings();
    // With port0 set, the next pass announces port 0; clearing it brings the real port back.
    s.port0 = 1;
    (void)actions.Settings().ApplySettings(s);
    clock.Advance(1000);
    EXPECT_EQ(fake.announced.back().port, 0);
    s.port0 = 0;
    (void)actions.Settings().ApplySettings(s);
    clock.Advance(1000);
    EXPECT_EQ(fake.announced.back().port, port);

    // Listening off withdraws it.
    ASSERT_TRUE(actions.Nodes().SetListening(false).Succeeded());
    clock.Advance(1000);
    EXPECT_EQ(fake.announced.back().port, 0);

    // Others are seen, this node never; the rows say which are registered.
    ASSERT_TRUE(actions.Nodes().SetListening(true).Succeeded());
    clock.Advance(1000);
    const std::string own = fake.announced.back().name;
    // The responder reports Running, and then this node's own service resolves; it is never turned
    // into a row.
    fake.events.state(nearby::Responder::State::Running, "");
    fake.events.resolved({2, 0, own}, Answer(own, "192.168.1.9", port));
    fake.events.resolved({2, 0, "Beta"}, Answer("Beta", "192.168.1.7", 4100, {"nick=ベータ"}));
    ASSERT_EQ(actions.Nearby().Rows().size(), 1u);
    const NearbyRow row = actions.Nearby().Rows()[0];
    // The UTF-8 nickname ベータ from TXT is stored as CP932 bytes.
    EXPECT_EQ(row.nickname, "\x83\x78\x81\x5b\x83\x5e"); // CP932, as every nickname of the views
    EXPECT_EQ(row.host, "192.168.1.7");
    EXPECT_EQ(row.port, 4100);
    EXPECT_FALSE(row.registered);
    // LinkOf(0) gives a link to register, after which the row shows registered. Index 1 has no
    // row, so LinkOf(1) gives nothing. Only Beta's finding produced a change event.
    const auto link = actions.Nearby().LinkOf(0);
    ASSERT_TRUE(link);
    std::size_t index = 0;
    ASSERT_TRUE(actions.Links().Register(*link, index).Succeeded());
    EXPECT_TRUE(actions.Nearby().Rows()[0].registered);
    EXPECT_FALSE(actions.Nearby().LinkOf(1));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].second);

    // The responder goes away: every node is lost, and it is said once.
    fake.events.state(nearby::Responder::State::Unavailable, "avahi-daemon is not running");
    EXPECT_TRUE(actions.Nearby().Rows().empty());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[1].second);
    EXPECT_EQ(actions.Nearby().State(), NearbyState::Unavailable);
    EXPECT_EQ(actions.Nearby().UnavailableReason(), "avahi-daemon is not running");

    // The end of the node withdraws the announcement and lets the responder go.
    actions.Stop();
    EXPECT_TRUE(fake.gone);
    // The events capture local vectors by reference, so they are cleared before those vectors go
    // out of scope.
    actions.SetHostEvents({});
}

TEST(AvahiResponder, WithoutASystemBusItSaysSoOnceAndKeepsTrying) {
    const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    TempFolder dir;
    // The bus address points into an empty temporary folder, so no system bus can be reached
    // there.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus")).c_str());
    {
        nearby::AvahiResponder responder(50);
        std::vector<std::string> reasons;
        nearby::Responder::Events events;
        events.state = [&](nearby::Responder::State s, const std::string& why) {
            EXPECT_EQ(s, nearby::Responder::State::Unavailable);
            reasons.push_back(why);
        };
        responder.Start(events);
        responder.Announce({"nodeA", 4000, {"nick=nodeA"}});
        // Several tries go by.
        PumpEvents(400);
        // Over 400 pumped events the responder keeps trying but reports Unavailable only once, and
        // announces no name.
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0], "no system bus");
        EXPECT_EQ(responder.AnnouncedName(), "");
    }
    // qgetenv returns a null array for an unset variable, so an unset variable is unset again
    // rather than set to empty.
    if (before.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
}
