// The race screens' tests: a copy of the data kit's home (the tests save options and
// exports into it), the race data loaded, a memory screen with the UI library, the screens'
// layouts opened as the shell opens them, and the standard dialogs answered by the test.
#ifndef TESTS_SCREENS_SCREENS_FIXTURE_H
#define TESTS_SCREENS_SCREENS_FIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "screens/screens_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

class ScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens the screen's layout in a workspace as the screen loop does (the screen becomes
    // current with the transition, its Load runs under the game lock); null when it failed.
    Workspace* Open(CSimWindow* screen, ScreenTransition how = SCREEN_PUSH);
    // Closes the workspace the screen was opened in (its Unload runs).
    void Close(CSimWindow* screen, ScreenTransition how = SCREEN_BACK);
    Widget* Find(CSimWindow* screen, const char* name);
    // The text of a label, button or input field.
    std::string Text(CSimWindow* screen, const char* name);
    bool Shown(CSimWindow* screen, const char* name);
    bool Enabled(CSimWindow* screen, const char* name);
    // Delivers a key event (or the timer-tick pseudo key) to the screen's HandleEvent.
    int32_t Key(CSimWindow* screen, int32_t key, int32_t flags = 0);
    // What a 3D view widget's drawing covers, its polygons flat-filled: the share of its
    // rectangle and the bounds of what was drawn in fractions of the rectangle (all 0 when
    // nothing was drawn or the widget is not a 3D view).
    struct Coverage {
        double share = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool HoldsCentre() const { return x0 < 0.5 && x1 > 0.5 && y0 < 0.5 && y1 > 0.5; }
    };
    Coverage ViewCoverage(CSimWindow* screen, const char* widget);
    // A race weekend started from the quick race screen (the hub is then current but not
    // open); false when it did not start.
    bool StartWeekend(int32_t sessionMode = 1);
    // The field's names and ratings read from the car files' INFO chunks (the car models are
    // the 3D world's).
    static void ReadDriverInfos();

public:
    // The answers the dialogs give, in order (Cancel once they run out), and their texts.
    std::deque<int32_t> answers;
    std::vector<std::string> asked;

protected:
    static std::string s_home;

    struct Opened {
        CSimWindow* screen;
        Dialog* dialog;
    };
    std::vector<Opened> opened;
};

// The golden files of the exports.
std::string screensGoldenDir();

#endif
