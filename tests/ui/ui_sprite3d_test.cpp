// The track map's view: factors and translations for the map's size, scale and angle.
#include <gtest/gtest.h>

#include "ui/ui.h"
#include "world3d/world3d.h"

namespace {

TEST(TrackMapView, FactorsFollowSizeScaleAndAngle) {
    const int32_t words[3] = {7, 8, 9};
    ViewFrame v{};
    // Wider than tall at 100 %, angle 0: the first factor is scaled by tan 0, the second
    // is S / W.
    TrackSprite::BuildTransform(&v, 200, 100, 100, 0, 50, -25, words);
    EXPECT_EQ(v.matrix.m[0], 0);
    EXPECT_EQ(v.matrix.m[4], 0x8000);
    EXPECT_EQ(v.matrix.m[8], 0x10000);
    EXPECT_EQ(v.words[0], 7);
    EXPECT_EQ(v.words[2], 9);
    // Taller than wide, 90 degrees (half angle 45: tan 1): first and third are W / S.
    TrackSprite::BuildTransform(&v, 50, 100, 100, 0x40000000u, 100, 50, words);
    EXPECT_NEAR(v.matrix.m[0], 0x8000, 2);
    EXPECT_EQ(v.matrix.m[4], 0x10000);
    EXPECT_EQ(v.matrix.m[8], 0x8000);
    EXPECT_NEAR(v.matrix.m[3], -0x10000, 4) << "first factor x -2 x centre x / 100";
    EXPECT_NEAR(v.matrix.m[6], -0x8000, 4);
    EXPECT_EQ(v.vectors[1].y, 0);
    // Beyond 90 degrees the second and third are scaled by the cotangent of the half angle
    // (135 degrees: cot 67.5 = 0.41421).
    TrackSprite::BuildTransform(&v, 100, 100, 100, 0x60000000u, 0, 0, words);
    EXPECT_EQ(v.matrix.m[0], 0x10000);
    EXPECT_NEAR(v.matrix.m[4], 0x6A0A, 8);
    EXPECT_NEAR(v.matrix.m[8], 0x6A0A, 8);
}

TEST(TrackMapView, AnEmptyMapGivesTheUnitView) {
    const int32_t words[3] = {0, 0, 0};
    ViewFrame v{};
    for (auto size : {std::pair<int, int>{0, 0}, {0, 50}, {50, 0}}) {
        TrackSprite::BuildTransform(&v, size.first, size.second, 100, 0x15555555u, 10, 10, words);
        EXPECT_EQ(v.matrix.m[0], 0x10000);
        EXPECT_EQ(v.matrix.m[4], 0x10000);
        EXPECT_EQ(v.matrix.m[8], 0x10000);
    }
    TrackSprite::BuildTransform(&v, 50, 50, 0, 0x15555555u, 0, 0, words);
    EXPECT_EQ(v.matrix.m[8], 0x10000) << "a zero scale";
}

} // namespace
