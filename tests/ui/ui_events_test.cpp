// The event queues: ring sizes, the coalesced tick, key de-duplication and the order in
// which kinds are served.
#include <gtest/gtest.h>

#include "tests/fixtures/locked_ticker.h"
#include "ui/ui.h"

#include <vector>

namespace {

void drain() {
    UiEvent e;
    while (uiEventDequeue(&e)) {
    }
    uiEventTossStale();
}

int32_t countOf(int32_t type) {
    int32_t n = 0;
    UiEvent e;
    while (uiEventDequeue(&e))
        if (e.Type() == type) ++n;
    return n;
}

class UiEvents : public ::testing::Test {
protected:
    void SetUp() override {
        kbdReset();
        mouseEnd();
        drain();
    }
    void TearDown() override { drain(); }
};

TEST_F(UiEvents, RingsKeepOneSlotFree) {
    struct Case {
        int32_t type, offered, kept;
    } cases[] = {{UI_EVENT_MOUSE, 20, 15}, {UI_EVENT_UI, 80, 63}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < c.offered; ++i) {
            UiEvent e{{c.type, i, i, 0, 0}};
            uiEventEnqueue(&e);
        }
        EXPECT_EQ(countOf(c.type), c.kept) << std::hex << c.type;
    }
}

TEST_F(UiEvents, AKeyWaitsOnlyOnce) {
    for (int32_t vk : {'A', 'A', 'B', 'A'}) {
        UiEvent e = uiMakeKeyEvent(vk, 0x82);
        uiEventEnqueue(&e);
    }
    UiEvent e;
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.KeyCode(), 'A');
    EXPECT_EQ(e.KeyFlags(), 0x82);
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.KeyCode(), 'B');
    EXPECT_FALSE(uiEventDequeue(&e));
}

TEST_F(UiEvents, ANewTickReplacesAPendingOne) {
    UiEvent a{{UI_EVENT_TICK, 1, 0, 0, 0}}, b{{UI_EVENT_TICK, 2, 0, 0, 0}};
    uiEventEnqueue(&a);
    uiEventEnqueue(&b);
    UiEvent e;
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.word[1], 2);
    EXPECT_FALSE(uiEventDequeue(&e));
}

// While mouse events keep coming, the UI event waits: a kind is served until it is empty.
TEST_F(UiEvents, AKindIsServedUntilEmpty) {
    UiEvent m = uiMakeMouseEvent(1, 1, 0, UI_MOUSE_MOVE);
    UiEvent u = uiMakeUiEvent(UI_CALL, nullptr, 0, 0);
    UiEvent e;
    uiEventEnqueue(&m);
    ASSERT_TRUE(uiEventDequeue(&e)); // the mouse kind is current now
    uiEventEnqueue(&u);
    uiEventEnqueue(&m);
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_MOUSE);
    uiEventEnqueue(&m);
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_MOUSE) << "the waiting UI event stays behind";
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_UI);
    // The UI kind is current now; a key waits for the circle to come round.
    UiEvent k = uiMakeKeyEvent('K', 0);
    uiEventEnqueue(&k);
    uiEventEnqueue(&u);
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_UI);
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_KEY);
}

TEST_F(UiEvents, TossingCountsOnlyUiEvents) {
    UiEvent u = uiMakeUiEvent(UI_CALL, nullptr, 0, 0);
    UiEvent m = uiMakeMouseEvent(1, 1, 0, UI_MOUSE_MOVE);
    for (int i = 0; i < 3; ++i) uiEventEnqueue(&u);
    uiEventEnqueue(&m);
    EXPECT_EQ(uiEventTossStale(), 3);
    EXPECT_EQ(countOf(UI_EVENT_MOUSE), 1);
    uiEventEnqueue(&m);
    uiEventDiscardInput();
    UiEvent e;
    EXPECT_FALSE(uiEventDequeue(&e));
}

TEST_F(UiEvents, QueuedKeysBecomeKeyEvents) {
    EXPECT_EQ(kbdKeyDown('Q', 2), 2);
    UiEvent e;
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.Type(), UI_EVENT_KEY);
    EXPECT_EQ(e.KeyCode(), 'Q');
    EXPECT_TRUE(e.KeyFlags() & KEY_DOWN);
    // One entry of the key queue becomes an event each time the rings are empty.
    ASSERT_TRUE(uiEventDequeue(&e));
    EXPECT_EQ(e.KeyCode(), 'Q');
    EXPECT_FALSE(uiEventDequeue(&e));
}

TEST_F(UiEvents, WithoutInputOrTickPollNothingIsMade) {
    uiEventSetTickPoll(false);
    UiEvent e;
    EXPECT_FALSE(uiEventDequeue(&e));
}

// The tick thread posts UI events under the game lock while the window loop takes them and,
// leaving a run loop, tosses what is left: no event comes out twice or out of order.
TEST_F(UiEvents, TossingStaleEventsKeepsOutOfTheTickThreadsWay) {
    std::atomic<intptr_t> posted{0};
    std::vector<intptr_t> taken;
    {
        LockedTicker ticker([&] {
            UiEvent u = uiMakeUiEvent(UI_CALL, nullptr, ++posted, 0);
            uiEventEnqueue(&u);
        });
        ASSERT_TRUE(ticker.Started());
        for (int32_t round = 0; round < 200; ++round) {
            ASSERT_TRUE(ticker.WaitPasses(2));
            UiEvent e;
            while (uiEventDequeueLocked(&e)) taken.push_back(e.word[3]);
            ASSERT_TRUE(ticker.WaitPasses(2));
            uiEventTossStale();
        }
    }
    ASSERT_FALSE(taken.empty());
    for (size_t i = 1; i < taken.size(); ++i)
        ASSERT_LT(taken[i - 1], taken[i]) << "event " << taken[i] << " came again";
    EXPECT_LE(taken.back(), posted.load());
}

} // namespace
