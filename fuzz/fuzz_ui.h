// The UI targets' screen: a 640 x 480 memory screen bound as the rasteriser, the window
// manager begun on it, the sample home's layouts and fonts, and a dialog shown for a few
// frames from a window description and a layout.
#ifndef FUZZ_FUZZ_UI_H
#define FUZZ_FUZZ_UI_H

#include "fuzz/fuzz.h"

#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

#include <cstdlib>

namespace fuzz {

inline void endScreen() {
    WinUtilsEnd();
    testRasterUnbind();
}

inline void beginScreen() {
    beginKernel();
    copySeed("LAYOUT");
    copySeed("FONT");
    put("LAYOUT/keep.txt", nullptr, 0);
    put("FONT/keep.txt", nullptr, 0);
    testRasterBind(640, 480, 2);
    if (!WinUtilsBegin(640, 480, 3)) std::abort();
    // Taken down before the static objects of the screen go.
    std::atexit(endScreen);
}

namespace detail {
inline int g_passes;
inline void countPass() {
    if (--g_passes <= 0) wmQuit();
}
} // namespace detail

// The open windows drawn for n frames, without waiting for the tick between them.
inline void drawFrames(int n) {
    wmSkipTickWaits = n + 1;
    detail::g_passes = n;
    wmSetIdleCallback(detail::countPass);
    wmRun();
    wmSetIdleCallback(nullptr);
    wmSkipTickWaits = 0;
}

// Loads the description (and the layout, when named), shows the dialog for two frames (after
// `before` has had it, when given) and closes it again.
inline void showDialog(const char* winName, const char* lytName,
                       void (*before)(Dialog*) = nullptr) {
    ScreenDescriptor sd{winName, nullptr, nullptr, lytName, nullptr, nullptr, nullptr};
    if (!WinLoadLayout(&sd)) return;
    if (Dialog* d = dialogCreate(&sd)) {
        if (before) before(d);
        drawFrames(2);
        wmCloseWindow(d);
    }
    winFreeDescription(&sd);
}

} // namespace fuzz

#endif
