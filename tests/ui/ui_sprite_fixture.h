// The sprite manager's test fixture: a memory screen of two pages, the window manager begun
// and a background sprite that counts its draws. Shared by the UI's sprite tests and the 3D
// views' tests, which draw through the same manager.
#ifndef TESTS_UI_UI_SPRITE_FIXTURE_H
#define TESTS_UI_UI_SPRITE_FIXTURE_H

#include <gtest/gtest.h>

#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

namespace uisprites {

// A filled rectangle that counts its draws.
class CountingSprite : public RectSprite {
public:
    CountingSprite(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
        : RectSprite(x, y, w, h, colour) {}
    void Draw() override {
        ++draws;
        RectSprite::Draw();
    }
    int draws = 0;
};

class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        testRasterBind(100, 80, 2);
        ASSERT_TRUE(WinUtilsBegin(100, 80, 3));
        background = new CountingSprite(0, 0, 100, 80, 1);
        ASSERT_TRUE(sprMgrManage(background, nullptr));
    }
    void TearDown() override {
        delete background;
        WinUtilsEnd();
        testRasterUnbind();
    }
    // Frames until nothing is left to draw.
    void settle() {
        for (int i = 0; i < 8; ++i) sprMgrRedraw();
    }
    CountingSprite* background = nullptr;
};

} // namespace uisprites

#endif
