/*
 * Checks the two resolvers, which share one shape. Lookup and LookupAll take a name and a callback
 * and return a handle. The answer never comes from inside the call but later from the event loop,
 * and dropping the handle before then keeps the callback silent. The system resolver answers
 * address literals itself and returns no handle for an empty or non-CP932 name. The manual
 * resolver answers from a table it is given, reports an unknown name with an empty answer, and can
 * hold answers until released.
 */
#include "platform/HostResolver.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using platform::HostLookup;
using platform::ManualResolver;
using platform::SystemResolver;

// The system resolver's answers travel the same way whatever the name; an
// address literal is answered without asking anyone, so nothing leaves the
// machine here.
TEST(SystemResolver, AnswersFromTheEventLoopAndNotAfterTheLookupIsDropped) {
    SystemResolver resolver;
    std::optional<std::string> answer;
    auto lookup = resolver.Lookup("127.0.0.1", [&](const std::string& a) { answer = a; });
    ASSERT_TRUE(lookup);
    EXPECT_FALSE(answer) << "never from inside Lookup";
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "127.0.0.1");

    bool called = false;
    auto dropped = resolver.Lookup("127.0.0.2", [&](const std::string&) { called = true; });
    ASSERT_TRUE(dropped);
    // Resetting the handle drops the lookup, and 30 ms of events later the callback still has not
    // run.
    dropped.reset();
    PumpEvents(30);
    EXPECT_FALSE(called);

    EXPECT_FALSE(resolver.Lookup("", [](const std::string&) {})) << "nothing to look up";
    EXPECT_FALSE(resolver.Lookup("\x82", [](const std::string&) {})) << "not CP932";
}

TEST(ManualResolver, AnswersFromItsTableAndHoldsWhenAsked) {
    ManualResolver resolver;
    resolver.Add("here.example", "127.0.0.1");
    std::vector<std::string> answers;
    // An empty answer, which is how an unknown name comes back, is recorded as a dash so it shows
    // in the list.
    auto record = [&](const std::string& a) { answers.push_back(a.empty() ? "-" : a); };
    auto known = resolver.Lookup("here.example", record);
    auto unknown = resolver.Lookup("elsewhere.example", record);
    EXPECT_TRUE(answers.empty()) << "never from inside Lookup";
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"127.0.0.1", "-"}));

    answers.clear();
    // While held, both lookups wait. Dropping one takes it out of the pending count, so only one
    // remains, and Release delivers that one alone.
    resolver.Hold(true);
    auto held = resolver.Lookup("here.example", record);
    auto dropped = resolver.Lookup("here.example", record);
    dropped.reset();
    PumpEvents(30);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(resolver.CountPending(), 1);
    resolver.Release();
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 1; }));
    PumpEvents(20);
    EXPECT_EQ(answers, std::vector<std::string>{"127.0.0.1"}) << "the dropped one stays silent";
    EXPECT_EQ(resolver.CountPending(), 0);
}

// Every address of a name comes, IPv6 ones too, in the order they were
// given; Lookup alone gives the first.
TEST(ManualResolver, LookupAllGivesEveryAddressInOrder) {
    ManualResolver resolver;
    resolver.Add("both.example", std::vector<std::string>{"::1", "127.0.0.1"});
    std::optional<std::vector<std::string>> all;
    std::optional<std::string> first;
    auto a = resolver.LookupAll("both.example",
                                [&](const std::vector<std::string>& found) { all = found; });
    auto b = resolver.Lookup("both.example", [&](const std::string& found) { first = found; });
    ASSERT_TRUE(WaitUntil([&] { return all && first; }));
    EXPECT_EQ(*all, (std::vector<std::string>{"::1", "127.0.0.1"}));
    EXPECT_EQ(*first, "::1");
}

TEST(SystemResolver, AnIPv6LiteralAnswersItself) {
    SystemResolver resolver;
    std::optional<std::vector<std::string>> all;
    auto lookup =
        resolver.LookupAll("::1", [&](const std::vector<std::string>& found) { all = found; });
    ASSERT_TRUE(lookup);
    ASSERT_TRUE(WaitUntil([&] { return all.has_value(); }));
    // An IPv6 literal comes back as itself, as the single address found.
    EXPECT_EQ(*all, std::vector<std::string>{"::1"});
}
