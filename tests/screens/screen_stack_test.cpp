// The screen stack: the transitions as a table, the screen loop running screens until a
// transition leaves none, keys handed to the current screen only, the tick reaching the
// active screen, and the chat line as it is logged.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/shell_fixture.h"
#include "ui/ui.h"

namespace {

// A screen whose Show runs a scripted step instead of a workspace.
class FakeScreen : public CSimWindow {
public:
    explicit FakeScreen(std::string n) : name(std::move(n)) {}
    bool Show() override {
        ++shows;
        return onShow ? onShow(this) : true;
    }
    int32_t HandleEvent(UiEvent* e) override {
        keys.push_back(e->KeyCode() | e->KeyFlags() << 8);
        return UI_HANDLED;
    }
    void Tick() override { ++ticks; }
    std::string name;
    std::function<bool(FakeScreen*)> onShow;
    std::vector<int32_t> keys;
    int shows = 0, ticks = 0;
};

class ScreenStack : public ShellHome {
protected:
    void SetUp() override {
        ShellHome::SetUp();
        screenSetCurrent(nullptr, SCREEN_PUSH);
        g_pSimWindow = nullptr;
        UiEvent e;
        while (uiEventDequeue(&e)) {
        }
    }
    void TearDown() override {
        screenSetCurrent(nullptr, SCREEN_PUSH);
        g_pSimWindow = nullptr;
        ShellHome::TearDown();
    }
    FakeScreen a{"a"}, b{"b"}, c{"c"};
};

TEST_F(ScreenStack, TransitionsSetTheBackLinks) {
    struct Case {
        const char* name;
        std::function<void(FakeScreen&, FakeScreen&, FakeScreen&)> run;
        int current; // by position: 0 a, 1 b, 2 c
        int transition;
        int backOf[3]; // -1 none, else the index of the back link
    };
    const Case cases[] = {
        {"push from a to b",
         [](auto& a, auto& b, auto&) { screenPush(&a), screenPush(&b); },
         1,
         SCREEN_PUSH,
         {-1, 0, -1}},
        {"pushing the current screen keeps its back link",
         [](auto& a, auto& b, auto&) { screenPush(&a), screenPush(&b), screenPush(&b); },
         1,
         SCREEN_PUSH,
         {-1, 0, -1}},
        {"replace takes the current one's back link",
         [](auto& a, auto& b, auto& c) { screenPush(&a), screenPush(&b), screenReplace(&c); },
         2,
         SCREEN_REPLACE,
         {-1, 0, 0}},
        {"replacing with the current one's own back link leaves that screen's link",
         [](auto& a, auto& b, auto& c) {
             screenPush(&a), screenPush(&b);
             a.m_pBack = &c;
             screenReplace(&a);
         },
         0,
         SCREEN_REPLACE,
         {2, 0, -1}},
        {"back returns to the back link",
         [](auto& a, auto& b, auto&) { screenPush(&a), screenPush(&b), b.GoBack(); },
         0,
         SCREEN_BACK,
         {-1, 0, -1}},
        {"btnExit goes back from the current screen",
         [](auto& a, auto& b, auto& c) {
             screenPush(&a), screenPush(&b), screenPush(&c);
             onBtnExit(nullptr, nullptr, 0, 0);
         },
         1,
         SCREEN_BACK,
         {-1, 0, 1}},
    };
    for (const Case& k : cases) {
        FakeScreen s[3] = {FakeScreen("a"), FakeScreen("b"), FakeScreen("c")};
        screenSetCurrent(nullptr, SCREEN_PUSH);
        k.run(s[0], s[1], s[2]);
        EXPECT_EQ(screenCurrent(), &s[k.current]) << k.name;
        EXPECT_EQ(screenTransition(), k.transition) << k.name;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(s[j].m_pBack, k.backOf[j] < 0 ? nullptr : &s[k.backOf[j]])
                << k.name << ": back link of " << s[j].name;
    }
}

TEST_F(ScreenStack, TheLoopRunsScreensUntilABackWithoutLinkLeavesNone) {
    std::vector<std::string> shown;
    a.onShow = [&](FakeScreen* s) {
        shown.push_back(s->name);
        if (s->shows == 1)
            screenPush(&b);
        else
            s->GoBack(); // a has no back link: nothing is left
        return true;
    };
    b.onShow = [&](FakeScreen* s) {
        shown.push_back(s->name);
        s->GoBack();
        return true;
    };
    screenSetCurrent(&a, SCREEN_PUSH);
    screenLoop();
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(screenCurrent(), nullptr);
}

TEST_F(ScreenStack, AScreenThatCannotStartEndsTheLoop) {
    a.onShow = [](FakeScreen*) { return false; };
    screenSetCurrent(&a, SCREEN_PUSH);
    screenLoop();
    EXPECT_EQ(a.shows, 1);
    EXPECT_TRUE(logged(msgText(579)));
}

// The event the post left in the UI queue, carried out as the main thread does.
void runPostedCalls() {
    UiEvent e;
    while (uiEventDequeue(&e)) {
        ASSERT_EQ(e.Type(), UI_EVENT_UI);
        ASSERT_EQ(e.word[1], UI_CALL);
        reinterpret_cast<UiCallFn>(e.word[2])(e.word[3], e.word[4]);
    }
}

TEST_F(ScreenStack, KeysReachOnlyTheScreenStillCurrent) {
    screenSetCurrent(&a, SCREEN_PUSH);
    screenPostKey('R', KEY_SHIFT);
    screenPostTimerTick(0);
    runPostedCalls();
    EXPECT_EQ(a.keys, (std::vector<int32_t>{'R' | KEY_SHIFT << 8, 9}));

    screenPostKey(27, 0);
    screenSetCurrent(&b, SCREEN_PUSH); // a has gone by the time the event is handled
    runPostedCalls();
    EXPECT_EQ(a.keys.size(), 2u);
    EXPECT_TRUE(b.keys.empty());
}

TEST_F(ScreenStack, TheTickRunsTheActiveScreen) {
    timerTick(); // no active screen, no network session: nothing
    g_pSimWindow = &c;
    timerTick();
    timerTick();
    EXPECT_EQ(c.ticks, 2);
    EXPECT_EQ(a.ticks, 0);
}

// Waits for a condition the tick thread brings about (the limit only keeps a broken build
// from hanging).
template <class F> bool eventually(F condition) {
    for (int i = 0; i < 4000; ++i) {
        if (condition()) return true;
        osSleep(2);
    }
    return false;
}

int ticksOf(const FakeScreen& s) {
    gameLockEnter();
    const int n = s.ticks;
    gameLockLeave();
    return n;
}

// A screen whose Show ends without its Unload (its dialog closed without the close callback)
// is no longer run by the tick thread once the loop moves on, so the object may go; the
// screen active when the loop ends is let go too.
TEST_F(ScreenStack, TheTickThreadNeverRunsAScreenThatHasEnded) {
    auto* gone = new FakeScreen("gone"); // on the heap: a later tick of it is a use after free
    auto makeActive = [](FakeScreen* s) {
        gameLockEnter();
        g_pSimWindow = s;
        s->m_fActive = 1;
        gameLockLeave();
    };
    bool handedOver = false;
    gone->onShow = [&](FakeScreen* s) {
        makeActive(s);
        EXPECT_TRUE(eventually([&] { return ticksOf(*s) >= 3; }));
        screenPush(&b);
        return true;
    };
    b.onShow = [&](FakeScreen* s) {
        gameLockEnter();
        handedOver = g_pSimWindow == nullptr && !gone->m_fActive;
        gameLockLeave();
        delete gone;
        gone = nullptr;
        makeActive(s);
        const uint32_t seen = tickGetCount();
        EXPECT_TRUE(eventually([&] { return tickGetCount() >= seen + 3; }));
        s->m_pBack = nullptr;
        s->GoBack();
        return true;
    };
    ASSERT_TRUE(tickThreadStart(tickThreadProc));
    screenSetCurrent(gone, SCREEN_PUSH);
    screenLoop();
    gameLockEnter();
    CSimWindow* left = g_pSimWindow;
    gameLockLeave();
    tickThreadStop();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(left, nullptr);
    EXPECT_GE(b.ticks, 3);
    delete gone; // only when the loop did not get that far
}

TEST(ChatEcho, AnAdminPasswordIsNeverShownInTheClear) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"hello all", "hello all"},
        {"ADMIN hunter2", "ADMIN xxxxx"},
        {"/ADMIN hunter2", "/ADMIN xxxxx"},
        {"/admin\thunter2", "/admin\txxxxx"},
        {"admin   s3cret", "admin   xxxxx"},
        {"ADMIN", "ADMIN"},
        {"ADMINISTRATOR here", "ADMINISTRATOR here"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        chatMaskForEcho(out, sizeof out, c.typed);
        EXPECT_STREQ(out, c.shown) << c.typed;
    }
}

// The chat input: what it logs, and that it is emptied.
class FakeInput : public Widget {
public:
    FakeInput() : Widget(&record) {}
    int32_t HandleEvent(UiEvent*) override { return UI_NOT_HANDLED; }
    void SetText(const char* t) override { text = t; }
    const char* GetText() override { return text.c_str(); }
    LayoutRecord record{};
    std::string text;
};

TEST_F(ScreenStack, TheTypedChatLineIsLoggedMaskedAndTheInputEmptied) {
    FakeInput input;
    input.text = "ADMIN topsecret";
    onChatInput(nullptr, &input, 0, 0);
    EXPECT_EQ(input.text, "");
    EXPECT_TRUE(logged("USER SENDING CHAT: ADMIN xxxxx"));
    EXPECT_FALSE(logged("topsecret"));
}

} // namespace
