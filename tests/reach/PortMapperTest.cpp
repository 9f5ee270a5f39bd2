// The port mapper against small gateways on loopback: mapping, renewal,
// a gateway that forgets, refuses, offers another port, says nothing or
// answers nonsense, and the removal at the end.
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "reach/CPortMapper.h"
#include "support/EventLoopWait.h"
#include "support/FakeGateways.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using reach::CPortMapper;
using reach::GatewayPlace;
using reach::MappingMethod;
using reach::MappingPhase;
using reach::MappingState;

namespace {

constexpr int kPort = 4321;
// A bound on real-time waits for gateway replies over loopback; lease, retry and check times go by
// m_clock instead.
constexpr int kWaitMs = 20000;

GatewayPlace AtUpnp(const FakeUpnpGateway& gateway) {
    // Parses as Kind::UpnpUrl, so the mapper goes straight to this fake gateway instead of
    // discovering one.
    return GatewayPlace::Parse("upnp:" + gateway.Url());
}

GatewayPlace AtNatPmp() {
    GatewayPlace place = GatewayPlace::Parse("natpmp:127.0.0.1");
    // Sets natPmpWaitMs to 1000, the value every NAT-PMP test here uses, including the silent
    // gateway that must end in Failed within kWaitMs.
    place.natPmpWaitMs = 1000;
    return place;
}

// Only used in failure messages, to show the whole state when a wait or expectation fails.
std::string Describe(const MappingState& s) {
    std::ostringstream out;
    out << "phase " << static_cast<int>(s.phase) << " method " << reach::MethodName(s.method)
        << " endpoint '" << s.ExternalEndpoint() << "' failure '" << s.FailureText() << "'";
    return out.str();
}

// Every mapper is built on m_timers, so its retry, renewal and check timers run only when a test
// calls m_clock.Advance, while gateway replies still arrive in real time. Mappers are locals of
// each test body, so they are destroyed before the fixture's m_timers.
class PortMapperTest : public ::testing::Test {
protected:
    std::unique_ptr<CPortMapper> Make(const GatewayPlace& place) {
        auto mapper = std::make_unique<CPortMapper>(m_timers, place);
        // Records each (before, now) pair, so tests can check the last transition the mapper
        // reported.
        mapper->onChanged = [this](const MappingState& before, const MappingState& now) {
            m_changes.emplace_back(before, now);
        };
        return mapper;
    }
    // A mapper of kPort at `place`, once the gateway holds the mapping.
    std::unique_ptr<CPortMapper> MapAt(const GatewayPlace& place) {
        auto mapper = Make(place);
        mapper->SetListeningPort(kPort);
        // This uses EXPECT, so the mapper is returned even on timeout; callers then ASSERT the
        // phase before relying on it.
        EXPECT_TRUE(WaitFor(*mapper, MappingPhase::Mapped)) << Describe(mapper->State());
        return mapper;
    }
    static bool WaitFor(const CPortMapper& mapper, MappingPhase phase) {
        // Polls the phase for up to kWaitMs and returns false if it never comes.
        return WaitUntil([&] { return mapper.State().phase == phase; }, kWaitMs);
    }

    platform::ManualClock m_clock;
    platform::ManualTimers m_timers;
    std::vector<std::pair<MappingState, MappingState>> m_changes;
};

TEST_F(PortMapperTest, UpnpMapsTheListeningPortAndRemovesItWhenListeningStops) {
    FakeUpnpGateway gateway;
    auto mapper = MapAt(AtUpnp(gateway));
    ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
    const MappingState mapped = mapper->State();
    EXPECT_EQ(mapped.method, MappingMethod::Upnp);
    // The endpoint joins the fake gateway's outside address with the mapped port. The gateway side
    // must hold the loopback client, the same inside port and the full kLeaseSeconds lease.
    EXPECT_EQ(mapped.ExternalEndpoint(), "198.51.100.20:4321");
    EXPECT_FALSE(mapped.mayBeUnreachable);
    const auto held = gateway.Mappings();
    ASSERT_EQ(held.count(kPort), 1u);
    EXPECT_EQ(held.at(kPort).client, "127.0.0.1");
    EXPECT_EQ(held.at(kPort).internalPort, kPort);
    EXPECT_EQ(held.at(kPort).lease, CPortMapper::kLeaseSeconds);

    // Port 0 means not listening: the mapping is removed and the last change goes from Mapped to
    // Off.
    mapper->SetListeningPort(0);
    ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Off));
    EXPECT_TRUE(gateway.Mappings().empty());
    ASSERT_FALSE(m_changes.empty());
    EXPECT_EQ(m_changes.back().first.phase, MappingPhase::Mapped);
    EXPECT_EQ(m_changes.back().second.phase, MappingPhase::Off);
}

TEST_F(PortMapperTest, TheEndOfTheNodeRemovesTheMappingBeforeItReturns) {
    FakeUpnpGateway gateway;
    auto mapper = MapAt(AtUpnp(gateway));
    ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
    // There is no wait after reset, so destruction itself must finish the single delete at the
    // gateway.
    mapper.reset();
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(gateway.DeleteCount(), 1);
}

TEST_F(PortMapperTest, TurnedOffItRemovesTheMappingAndTurnedOnItMapsAgain) {
    FakeUpnpGateway gateway;
    auto mapper = MapAt(AtUpnp(gateway));
    ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
    mapper->SetEnabled(false);
    ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Off));
    EXPECT_TRUE(gateway.Mappings().empty());
    mapper->SetEnabled(true);
    ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Mapped));
    EXPECT_EQ(gateway.Mappings().count(kPort), 1u);
}

TEST_F(PortMapperTest, ANewPortReplacesTheOldMapping) {
    FakeUpnpGateway gateway;
    auto mapper = MapAt(AtUpnp(gateway));
    ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
    // Only one mapping may remain, so the old port's mapping must have been deleted.
    mapper->SetListeningPort(kPort + 1);
    ASSERT_TRUE(WaitUntil([&] { return mapper->State().externalPort == kPort + 1; }, kWaitMs));
    const auto held = gateway.Mappings();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(held.count(kPort + 1), 1u);
}

// Where the outside port is taken, the mapping takes the port the gateway
// gives.
TEST_F(PortMapperTest, ATakenOutsidePortGivesThePortTheGatewayOffers) {
    {
        FakeUpnpGateway version2(2);
        version2.Set([](auto& b) { b.takenPorts = {kPort}; });
        auto mapper = MapAt(AtUpnp(version2));
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        // A version 2 gateway with the port taken offers 40001, which the mapper takes as its
        // outside port while the inside port stays kPort.
        EXPECT_EQ(mapper->State().externalPort, 40001);
        EXPECT_EQ(version2.Mappings().at(40001).internalPort, kPort);
    }
    {
        // A version 1 gateway offers nothing: a free port of the dynamic range.
        FakeUpnpGateway version1(1);
        version1.Set([](auto& b) { b.takenPorts = {kPort}; });
        auto mapper = MapAt(AtUpnp(version1));
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        EXPECT_GE(mapper->State().externalPort, 49152);
        EXPECT_EQ(version1.Mappings().at(mapper->State().externalPort).internalPort, kPort);
    }
    {
        // IsServing is asserted first so that a fake unable to bind fails plainly instead of
        // timing out as silent.
        FakeNatPmpGateway natpmp;
        ASSERT_TRUE(natpmp.IsServing());
        natpmp.Set([](auto& b) { b.takenPorts = {kPort}; });
        auto mapper = MapAt(AtNatPmp());
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        EXPECT_EQ(mapper->State().method, MappingMethod::NatPmp);
        // The NAT-PMP fake offers 5321 when kPort is taken, and the state reports that port.
        EXPECT_EQ(mapper->State().ExternalEndpoint(), "198.51.100.30:5321");
    }
}

struct FailureCase {
    const char* name;
    std::function<void(FakeUpnpGateway::Behaviour&)> behaviour;
    const char* text;
    // A port the gateway names in nonsense cannot be removed by its name.
    bool gatewayMayHoldOne = false;
};

// What the user reads when no mapping comes of it; a mapping made before the
// gateway's nonsense is removed again.
TEST_F(PortMapperTest, ARefusalOrNonsenseIsSaidAndLeavesNoMapping) {
    // 606 is reported with its code and reason text. "<script>" is no valid address, so the
    // mapping fails. 99999 exceeds 65535, the largest port, so the answer is treated as not UPnP.
    // Silence gives the same text as no gateway.
    const FailureCase cases[] = {
        {"refused", [](auto& b) { b.refuseWith = 606; },
         "the gateway refused: 606 Action not authorized"},
        {"no outside address", [](auto& b) { b.externalAddress = "<script>"; },
         "the gateway refused: no valid outside address"},
        {"an offered port out of range",
         [](auto& b) {
             b.takenPorts = {kPort};
             b.offeredPortText = "99999";
         },
         "the gateway refused: an answer that is not UPnP", true},
        {"silent", [](auto& b) { b.silent = true; }, "no gateway answered"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpnpGateway gateway;
        gateway.Set(c.behaviour);
        auto mapper = Make(AtUpnp(gateway));
        mapper->SetListeningPort(kPort);
        ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Failed)) << Describe(mapper->State());
        EXPECT_EQ(mapper->State().FailureText(), c.text);
        if (!c.gatewayMayHoldOne) {
            EXPECT_TRUE(gateway.Mappings().empty());
        }
    }
}

TEST_F(PortMapperTest, NoGatewayAnsweringIsSaidForEachWayOfLooking) {
    GatewayPlace closed = GatewayPlace::Parse("upnp:http://127.0.0.1:1/rootDesc.xml");
    FakeNatPmpGateway silentNatPmp;
    silentNatPmp.Set([](auto& b) { b.silent = true; });
    // Three places are tried: "none" looks for no gateway, port 1 on loopback has nothing
    // listening, and the NAT-PMP fake is silent. All must end with the same failure text.
    for (const GatewayPlace& place : {GatewayPlace::Parse("none"), closed, AtNatPmp()}) {
        SCOPED_TRACE(place.where);
        auto mapper = Make(place);
        mapper->SetListeningPort(kPort);
        ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Failed)) << Describe(mapper->State());
        EXPECT_EQ(mapper->State().FailureText(), "no gateway answered");
    }
}

TEST_F(PortMapperTest, AFailedMappingIsTriedAgainLater) {
    FakeUpnpGateway gateway;
    gateway.Set([](auto& b) { b.refuseWith = 501; });
    auto mapper = Make(AtUpnp(gateway));
    mapper->SetListeningPort(kPort);
    ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Failed));
    gateway.Set([](auto& b) { b.refuseWith = 0; });
    // After a failure only the retry timer starts the next attempt, so nothing is asked again
    // until kRetryMs of manual time passes.
    m_clock.Advance(CPortMapper::kRetryMs);
    ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Mapped)) << Describe(mapper->State());
}

TEST_F(PortMapperTest, TheLeaseIsRenewedAtHalfItsLength) {
    {
        FakeUpnpGateway gateway;
        auto mapper = MapAt(AtUpnp(gateway));
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        ASSERT_EQ(gateway.AddCount(), 1);
        // A lease of kLeaseSeconds is kLeaseSeconds * 1000 ms, so half of it is kLeaseSeconds *
        // 500. One ms short of that, pumping events must show no second add; the last ms brings
        // it.
        m_clock.Advance(CPortMapper::kLeaseSeconds * 500 - 1);
        PumpEvents(50);
        EXPECT_EQ(gateway.AddCount(), 1);
        m_clock.Advance(1);
        EXPECT_TRUE(WaitUntil([&] { return gateway.AddCount() == 2; }, kWaitMs));
        EXPECT_EQ(mapper->State().phase, MappingPhase::Mapped);
    }
    {
        // A NAT-PMP gateway that grants two minutes: renewed after one.
        FakeNatPmpGateway gateway;
        gateway.Set([](auto& b) { b.grantedLifetime = 120; });
        auto mapper = MapAt(AtNatPmp());
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        ASSERT_EQ(gateway.MapCount(), 1);
        // The gateway grants 120 s, so renewal comes at half of that, 60 000 ms, and asks for 120
        // s again.
        m_clock.Advance(60 * 1000);
        EXPECT_TRUE(WaitUntil([&] { return gateway.MapCount() == 2; }, kWaitMs));
        EXPECT_EQ(gateway.Mappings().at(kPort).lease, 120u);
    }
}

TEST_F(PortMapperTest, AGatewayThatOnlyKeepsMappingsForeverGetsOneForever) {
    FakeUpnpGateway gateway;
    gateway.Set([](auto& b) { b.permanentOnly = true; });
    auto mapper = MapAt(AtUpnp(gateway));
    ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
    // In UPnP a lease of 0 asks for a permanent mapping, which this gateway's permanentOnly
    // setting requires.
    EXPECT_EQ(gateway.Mappings().at(kPort).lease, 0u);
}

TEST_F(PortMapperTest, AMappingTheGatewayForgotIsMadeAgain) {
    {
        FakeUpnpGateway gateway;
        auto mapper = MapAt(AtUpnp(gateway));
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        gateway.Forget();
        // The periodic check after kCheckMs finds the mapping gone and adds it again.
        m_clock.Advance(CPortMapper::kCheckMs);
        EXPECT_TRUE(WaitUntil([&] { return gateway.Mappings().count(kPort) == 1; }, kWaitMs));
    }
    {
        // A NAT-PMP gateway says it restarted by its epoch.
        FakeNatPmpGateway gateway;
        auto mapper = MapAt(AtNatPmp());
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        // Restart changes the gateway's epoch, so the check maps again and MapCount reaches 2.
        gateway.Restart();
        m_clock.Advance(CPortMapper::kCheckMs);
        EXPECT_TRUE(WaitUntil([&] { return gateway.Mappings().count(kPort) == 1; }, kWaitMs));
        EXPECT_EQ(gateway.MapCount(), 2);
    }
    {
        // The outside address changed: the new one is reported.
        FakeUpnpGateway gateway;
        auto mapper = MapAt(AtUpnp(gateway));
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        // The next check reads the outside address again and reports the new endpoint.
        gateway.Set([](auto& b) { b.externalAddress = "198.51.100.77"; });
        m_clock.Advance(CPortMapper::kCheckMs);
        EXPECT_TRUE(WaitUntil(
            [&] { return mapper->State().ExternalEndpoint() == "198.51.100.77:4321"; }, kWaitMs));
    }
}

// Behind a carrier's NAT the gateway maps, but its outside address is not on
// the internet: the mapping is kept and said to be perhaps unreachable.
TEST_F(PortMapperTest, AGatewayNotConnectedOrOnAPrivateAddressIsStillAskedAndWarnedOf) {
    const std::function<void(FakeUpnpGateway::Behaviour&)> cases[] = {
        [](auto& b) { b.connected = false; },
        [](auto& b) { b.externalAddress = "100.64.3.4"; },
    };
    for (const auto& change : cases) {
        FakeUpnpGateway gateway;
        gateway.Set(change);
        auto mapper = MapAt(AtUpnp(gateway));
        ASSERT_EQ(mapper->State().phase, MappingPhase::Mapped);
        EXPECT_TRUE(mapper->State().mayBeUnreachable);
    }
}

// The gateway's calls block the mapper's own thread only: while a silent
// gateway keeps it waiting, the engine thread goes on with its events.
TEST_F(PortMapperTest, ASilentGatewayHoldsUpNothingOnTheEngineThread) {
    FakeUpnpGateway gateway;
    gateway.Set([](auto& b) { b.silent = true; });
    auto mapper = Make(AtUpnp(gateway));
    mapper->SetListeningPort(kPort);
    ASSERT_TRUE(WaitFor(*mapper, MappingPhase::Seeking));
    bool ran = false;
    // The zero-delay single shot must run while the silent gateway keeps the mapper in Seeking.
    // The phase is still Seeking afterwards, so no answer was assumed.
    QTimer::singleShot(0, [&] { ran = true; });
    ASSERT_TRUE(WaitUntil([&] { return ran; }, kWaitMs));
    EXPECT_EQ(mapper->State().phase, MappingPhase::Seeking);
}

TEST(GatewayPlace, ReadsWhereToLookAndRefusesWhatItCannotUse) {
    struct Case {
        const char* text;
        bool ok;
        GatewayPlace::Kind kind;
    } const cases[] = {
        {"", true, GatewayPlace::Kind::Discover},
        {"none", true, GatewayPlace::Kind::None},
        {"upnp:http://127.0.0.1:5000/rootDesc.xml", true, GatewayPlace::Kind::UpnpUrl},
        {"natpmp:127.0.0.1", true, GatewayPlace::Kind::NatPmpAddress},
        {"natpmp:::1", false, GatewayPlace::Kind::Discover},
        {"natpmp:gateway.example", false, GatewayPlace::Kind::Discover},
        {"upnp:file:///etc/passwd", false, GatewayPlace::Kind::Discover},
        {"anything", false, GatewayPlace::Kind::Discover},
    };
    // Text that cannot be used gives Kind::Discover with ok false. An IPv6 NAT-PMP address, a host
    // name, a non-http URL and an unknown word are all refused, while an empty text means discover
    // and is fine.
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(GatewayPlace::Parse(c.text, &ok).kind, c.kind) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(GatewayPlace, TellsAddressesTheInternetCannotReach) {
    for (const char* address : {"10.1.2.3", "172.20.0.1", "192.168.1.1", "100.64.0.1", "127.0.0.1",
                                "169.254.1.1", "0.0.0.0", "::1", "fd00::1", "fe80::1", "junk"})
        EXPECT_TRUE(reach::IsUnroutableAddress(address)) << address;
    for (const char* address : {"198.51.100.20", "8.8.4.4", "172.32.0.1", "2001:db8::1"})
        EXPECT_FALSE(reach::IsUnroutableAddress(address)) << address;
}

} // namespace

// A NAT-PMP gateway may answer one request twice (it answered the request and
// then libnatpmp's resending of it). The answer left over must not be taken
// for the next request's: the mapping the gateway made is reported as made,
// and a renewal after a check (which asks the outside address again) keeps it.
TEST_F(PortMapperTest, ANatPmpAnswerThatCameTwiceIsNotTakenForTheNextRequests) {
    FakeNatPmpGateway gateway;
    ASSERT_TRUE(gateway.IsServing());
    gateway.Set([](auto& b) { b.addressAnswersTwice = true; });
    auto mapper = Make(AtNatPmp());
    mapper->SetListeningPort(kPort);
    // Either end phase stops the wait, so a wrongly failed mapping shows its state at once instead
    // of timing out.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const MappingPhase phase = mapper->State().phase;
            return phase == MappingPhase::Mapped || phase == MappingPhase::Failed;
        },
        kWaitMs));
    EXPECT_EQ(mapper->State().phase, MappingPhase::Mapped) << Describe(mapper->State());
    EXPECT_EQ(mapper->State().ExternalEndpoint(), "198.51.100.30:4321");
    EXPECT_EQ(gateway.Mappings().count(kPort), 1u);
    ASSERT_FALSE(m_changes.empty());
    EXPECT_EQ(m_changes.back().second.phase, MappingPhase::Mapped) << "the mapping was told";

    // The check asks the outside address again, where the duplicate answer could be mistaken. The
    // renewal at half the lease then must keep the state Mapped, and the last reported change must
    // still end in Mapped.
    m_clock.Advance(CPortMapper::kCheckMs);
    PumpEvents(300);
    m_clock.Advance(CPortMapper::kLeaseSeconds * 500);
    ASSERT_TRUE(WaitUntil([&] { return gateway.MapCount() >= 2; }, kWaitMs));
    PumpEvents(300);
    EXPECT_EQ(mapper->State().phase, MappingPhase::Mapped) << Describe(mapper->State());
    EXPECT_EQ(m_changes.back().second.phase, MappingPhase::Mapped) << Describe(mapper->State());
}
