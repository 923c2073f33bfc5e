// The race's events: every subscriber hears an event at once, before the race goes on, in the
// order they subscribed; a second subscription keeps the first place; an unsubscribed one
// hears nothing more and the others keep their order.
#include "sim/race/race_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string s_heard;

// Writes its letter and what it heard; the events it does not take stay silent.
struct Listener final : RaceEvents {
    char name;
    explicit Listener(char n) : name(n) {}
    void onCrashSound(int32_t volume, int32_t distance, int32_t lateral,
                      int32_t effectId) override {
        s_heard += name + std::string(" crash ") + std::to_string(volume) + " " +
                   std::to_string(distance) + " " + std::to_string(lateral) + " " +
                   std::to_string(effectId) + ";";
    }
    void onSpotterCautionPass(int32_t kind, int32_t slot) override {
        s_heard +=
            name + std::string(" pass ") + std::to_string(kind) + " " + std::to_string(slot) + ";";
    }
    void onSpotterGreenFlag() override { s_heard += name; }
};

// The test's own subscribers only: the shell's, when another test wired them, are set aside
// and put back afterwards.
class RaceEventsTest : public ::testing::Test {
protected:
    RaceEvents* saved[kRaceSubscribersMax] = {};
    int32_t savedCount = 0;

    void SetUp() override {
        using namespace race_events_detail;
        savedCount = g_count;
        std::copy(g_subscribers, g_subscribers + g_count, saved);
        g_count = 0;
        s_heard.clear();
    }
    void TearDown() override {
        using namespace race_events_detail;
        std::copy(saved, saved + savedCount, g_subscribers);
        g_count = savedCount;
    }
};

TEST_F(RaceEventsTest, EverySubscriberHearsAtOnceInOrder) {
    Listener a('A'), b('B');
    RaceEvents silent; // takes none of the events
    raceEventsSubscribe(&a);
    raceEventsSubscribe(&silent);
    raceEventsSubscribe(&b);
    raceEmit(&RaceEvents::onCrashSound, 90, 123456, -7000, 0x3004);
    EXPECT_EQ(s_heard, "A crash 90 123456 -7000 12292;B crash 90 123456 -7000 12292;");
    s_heard.clear();
    raceEmit(&RaceEvents::onSpotterCautionPass, 1, 17);
    raceEmit(&RaceEvents::onSpotterFailure, 3); // nobody takes it
    raceEmit(&RaceEvents::onSpotterGreenFlag);
    EXPECT_EQ(s_heard, "A pass 1 17;B pass 1 17;AB");
}

// Each case: subscriptions (+) and unsubscriptions (-) in turn, then who hears an event. A
// second subscription keeps the first place; one that comes back after leaving is heard last;
// leaving when not subscribed changes nothing, and so does subscribing no one (0).
TEST_F(RaceEventsTest, SubscribingAgainKeepsThePlaceAndLeavingKeepsTheOthersOrder) {
    struct Case {
        const char* steps;
        const char* heard;
    } cases[] = {
        // clang-format off
        {"+A+B", "AB"},
        {"+A+B+A", "AB"},
        {"+B+A+B+B", "BA"},
        {"+A+B+C-B", "AC"},
        {"+A+B+C-A", "BC"},
        {"+A+B-A+A", "BA"},
        {"+A-A", ""},
        {"-A+B", "B"},
        {"+A+B-C", "AB"},
        {"+A-A-A+B", "B"},
        {"+0+A", "A"},
        // clang-format on
    };
    Listener a('A'), b('B'), c('C');
    auto of = [&](char n) -> RaceEvents* {
        return n == 'A' ? &a : n == 'B' ? &b : n == 'C' ? &c : nullptr;
    };
    for (const Case& k : cases) {
        for (const char* s = k.steps; *s; s += 2) {
            if (*s == '+')
                raceEventsSubscribe(of(s[1]));
            else
                raceEventsUnsubscribe(of(s[1]));
        }
        s_heard.clear();
        raceEmit(&RaceEvents::onSpotterGreenFlag);
        EXPECT_EQ(s_heard, k.heard) << k.steps;
        for (RaceEvents* e : {of('A'), of('B'), of('C')}) raceEventsUnsubscribe(e);
    }
}

} // namespace
