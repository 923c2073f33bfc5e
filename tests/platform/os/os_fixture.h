// A recording window class and a clean desktop for every test.
#ifndef TESTS_PLATFORM_OS_OS_FIXTURE_H
#define TESTS_PLATFORM_OS_OS_FIXTURE_H

#include "platform/os/os.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Gives window tests a freshly started layer and a log of every message that reaches the window
// procedure. OsTest registers the class before each test, and makeWindow creates windows of it.
// Messages can be watched in two places: drain takes them from the queue without dispatching, so
// they never reach the log, while sent or dispatched ones appear in seen(). Tests clear the log
// themselves when messages from window creation would be in the way.
struct Seen {
    OsWindow* window;
    uint32_t message;
    OsWParam w;
    OsLParam l;
};

// One log for the whole program, without a lock, so the procedure and the tests must use it from
// the same thread.
inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}

inline OsLResult recordingProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l) {
    // Recorded before the default handling, so messages which that handling sends in turn are
    // logged after this one.
    seen().push_back(Seen{window, message, w, l});
    return osDefWindowProc(window, message, w, l);
}

// Messages of one kind that the recording procedure saw, in order.
inline std::vector<Seen> seenOf(uint32_t message) {
    std::vector<Seen> out;
    for (const Seen& s : seen())
        if (s.message == message) out.push_back(s);
    return out;
}

class OsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shutdown comes first, so anything it might still send to the procedure is wiped from the
        // log by the next line.
        osShutdown();
        seen().clear();
        ASSERT_TRUE(osRegisterClass("TestWin", recordingProc));
    }
    void TearDown() override { osShutdown(); }

    // Each window gets its own title, so the test can find its SDL window.
    OsWindow* makeWindow(uint32_t style = OS_WS_OVERLAPPED, int x = 0, int y = 0, int w = 320,
                         int h = 240) {
        std::string title = "test" + std::to_string(++made_);
        OsWindow* win = osCreateWindow("TestWin", title.c_str(), style, x, y, w, h);
        EXPECT_NE(win, nullptr);
        titles_.emplace_back(win, title);
        return win;
    }

    // Tries SDL window ids 1 to 999 and compares titles, so it works only while a window keeps the
    // title makeWindow gave it. Gives null when nothing matches.
    SDL_Window* sdlOf(OsWindow* w) {
        for (auto& t : titles_)
            if (t.first == w)
                for (uint32_t id = 1; id < 1000; ++id)
                    if (SDL_Window* s = SDL_GetWindowFromID(id))
                        if (t.second == SDL_GetWindowTitle(s)) return s;
        return nullptr;
    }

    void pushWindowEvent(OsWindow* w, uint8_t event, int a = 0, int b = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdlOf(w));
        e.window.event = event;
        e.window.data1 = a;
        e.window.data2 = b;
        // SDL copies the event, so the local may go. It takes effect only when the layer next
        // reads SDL's queue, for example in a peek.
        SDL_PushEvent(&e);
    }

    // Dispatches everything queued, as a run loop does.
    void pumpAll() {
        OsMsg m;
        while (osPeekMessage(&m, nullptr, true)) {
            osTranslateMessage(&m);
            osDispatchMessage(&m);
        }
    }

    // Takes every queued message without dispatching it.
    std::vector<OsMsg> drain(OsWindow* filter = nullptr) {
        std::vector<OsMsg> out;
        OsMsg m;
        while (osPeekMessage(&m, filter, true)) out.push_back(m);
        return out;
    }

private:
    int made_ = 0;
    std::vector<std::pair<OsWindow*, std::string>> titles_;
};

inline int loWord(OsLParam l) {
    // The cast keeps the sign: 0xFFFF reads as -1, as needed for points left of or above the
    // client area.
    return (int16_t)(l & 0xFFFF);
}
inline int hiWord(OsLParam l) {
    return (int16_t)((l >> 16) & 0xFFFF);
}

#endif
