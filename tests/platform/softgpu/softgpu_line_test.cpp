// Lines, rectangle fills, pixel writes and pixel values.
#include "softgpu_fixture.h"

#include <cmath>
#include <limits>
#include <set>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Channels are not masked, so each must be 0 to 255; a larger one would spill into its neighbour.
// Alpha is forced to full.
uint32_t rgbOf(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The stepping rule written out literally, as the device halves describe it.
Pixels referenceSteps(int x0, int y0, int x1, int y1, int w, int h) {
    Pixels out;
    // Clips each pixel on its own, so the walk may run far outside the w by h area. The arguments
    // stay long until the check passes, which keeps the narrowing to int in range.
    auto plot = [&](long x, long y) {
        if (x >= 0 && y >= 0 && x < w && y < h) out.insert({int(x), int(y)});
    };
    if (y0 == y1) {
        for (long x = std::min(x0, x1); x <= std::max(x0, x1); ++x) plot(x, y0);
        return out;
    }
    // Widened before subtracting, so ends far apart do not overflow int.
    long dx = std::labs(long(x1) - x0), dy = std::labs(long(y1) - y0);
    long sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    long x = x0, y = y0;
    plot(x, y);
    bool xMajor = dy <= dx;
    long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // The minor axis steps once d rises above 0; a tie at 0 stays put. From (1,2) to (22,3), major
    // is 21 and minor 1, so d starts at -19 and gains 2 a step. It reaches 1 at i = 10, so x 1 to
    // 11 lie on row 2 and x 12 to 22 on row 3. Ties make the pixels depend on direction: (0,0) to
    // (2,1) passes (1,0), the reverse passes (1,1).
    long d = 2 * minor - major;
    // With the pixel plotted before the loop this makes major + 1 pixels, both ends included.
    for (long i = 0; i < major; ++i) {
        if (d > 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            d -= 2 * major;
        }
        d += 2 * minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
        plot(x, y);
    }
    return out;
}

// Finds pixels by their value, so one written in the background colour is missed, and one written
// twice counts once. Tests must draw in a value other than the background.
Pixels drawn(const Canvas& c, uint32_t background) {
    Pixels out;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) != background) out.insert({x, y});
    return out;
}

} // namespace

TEST(SoftgpuLines, SteppedLinesFollowTheSteppingRule) {
    struct L {
        int x0, y0, x1, y1;
    };
    // The reference walks every step, so lengths stay in the thousands here. The last line lies
    // wholly to the right of the 24 by 20 target and must leave it empty.
    const L lines[] = {
        {2, 3, 20, 3},     {20, 5, 2, 5},         {4, 1, 4, 19},
        {4, 19, 4, 1},     {1, 1, 17, 17},        {17, 1, 1, 17},
        {0, 0, 23, 7},     {23, 7, 0, 0},         {3, 20, 9, 0},
        {9, 0, 3, 20},     {0, 11, 23, 12},       {5, 5, 5, 5},
        {6, 2, 7, 3},      {1, 2, 22, 3},         {-10, -3, 30, 25},
        {-500, 7, 600, 9}, {12, -3000, 14, 3000}, {-3000, -2000, 3000, 2500},
        {30, 5, 40, 9},
    };
    for (SgFormat f : {SgFormat::Index8, SgFormat::Rgb565})
        for (const L& l : lines) {
            Canvas c(24, 20, f);
            // 0x5A fits an 8-bit pixel as well as a 16-bit one, so one expected value serves both
            // formats.
            sgStepLine(c.target(), l.x0, l.y0, l.x1, l.y1, 0x5A);
            EXPECT_EQ(drawn(c, 0), referenceSteps(l.x0, l.y0, l.x1, l.y1, 24, 20))
                << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
            EXPECT_TRUE(c.guardIntact());
            for (auto [x, y] : drawn(c, 0)) EXPECT_EQ(c.at(x, y), 0x5Au);
        }
}

TEST(SoftgpuLines, SteppedLinesOfExtremeLengthOnlyVisitTheTarget) {
    Canvas c(24, 20);
    SgTarget t = c.target();
    // Each line gets its own value and later ones overwrite earlier ones. This one covers row 10
    // for x from 0 up, as it only moves to row 11 at x = -1; the diagonal then takes (10,10) from
    // it.
    sgStepLine(t, INT32_MAX, 10, INT32_MIN, 11, 2);
    sgStepLine(t, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1);
    sgStepLine(t, 5, INT32_MIN, 6, INT32_MAX, 3);
    sgStepLine(t, INT32_MIN, 4, INT32_MAX, 4, 4);
    EXPECT_TRUE(c.guardIntact());
    EXPECT_EQ(c.at(10, 10), 1u); // the diagonal through the origin
    EXPECT_EQ(c.at(3, 4), 4u);   // the horizontal one crosses everything
    // By the stepping rule the four lines cover 24 + 20 + 20 + 24 pixels less 5 crossings, 83 in
    // all, well above this bound.
    EXPECT_GT(c.countNot(0), 40);
}

TEST(SoftgpuLines, PlainLinesCoverCentresFromTheFirstEndToBeforeTheSecond) {
    struct Case {
        float x0, y0, x1, y1;
        Pixels expect;
    };
    // In the tie case the slope is one half: at the centre x = 1.5 the line is at y = 1.0, midway
    // between the centres of rows 0 and 1, and takes row 1. Swapping the ends of the first case
    // moves the span from columns 0 to 4 to columns 1 to 5, since the first end counts and the
    // second does not.
    const Case cases[] = {
        {0.5f, 2.5f, 5.5f, 2.5f, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {5.5f, 2.5f, 0.5f, 2.5f, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {3.2f, 0.5f, 3.2f, 3.5f, {{3, 0}, {3, 1}, {3, 2}}},
        {0.5f, 0.5f, 4.5f, 4.5f, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0.5f, 0.5f, 6.5f, 3.5f, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}}, // ties go down
        {1.2f, 1.2f, 1.4f, 1.3f, {}}, // holds no pixel centre
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        // A line that covers no pixel centre still answers true; drawing nothing is not a refusal.
        ASSERT_TRUE(sgLine(c.target(), k.x0, k.y0, k.x1, k.y1, 0xFFFFFFFF, SgLineMode::Plain));
        EXPECT_EQ(drawn(c, 0), k.expect) << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1;
        for (auto [x, y] : k.expect) EXPECT_EQ(c.at(x, y), 0xFFFFu);
    }
    // The colour's alpha blends the line.
    Canvas c(8, 1);
    ASSERT_TRUE(sgLine(c.target(), 0, 0.5f, 8, 0.5f, 0x80FFFFFF, SgLineMode::Plain));
    // Half-alpha white over black gives 128 a channel. Counting pixels that differ from it also
    // proves that all eight columns were drawn.
    EXPECT_EQ(c.countNot(static_cast<uint16_t>(sgPack(SgFormat::Rgb565, 0xFF808080))), 0);
}

TEST(SoftgpuLines, AntiAliasedLinesShareCoverageBetweenTwoPixels) {
    // On a row centre the line lies in one row; halfway between two rows both get half.
    Canvas on(8, 5), between(8, 5);
    ASSERT_TRUE(sgLine(on.target(), 0, 2.5f, 8, 2.5f, 0xFFFFFFFF, SgLineMode::AntiAliased));
    ASSERT_TRUE(sgLine(between.target(), 0, 3.0f, 8, 3.0f, 0xFFFFFFFF, SgLineMode::AntiAliased));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(on.color(x, 2), 0xFFFFFFFFu);
        EXPECT_EQ(on.at(x, 1) | on.at(x, 3), 0u);
        uint32_t half = between.color(x, 2) >> 16 & 255, other = between.color(x, 3) >> 16 & 255;
        // Five bits of red move in steps of about 8, so 128 reads back as 132; the tolerance
        // allows for that.
        EXPECT_NEAR(half, 128, 8);
        EXPECT_NEAR(other, 128, 8);
    }
    // A sloped line: per column the two shares add up to the full colour.
    Canvas s(32, 16);
    ASSERT_TRUE(sgLine(s.target(), 0.5f, 1.3f, 31.5f, 12.9f, 0xFFFFFFFF, SgLineMode::AntiAliased));
    // Column 31 is left out because the line ends on its centre, 31.5, and the second end is not
    // covered.
    for (int x = 0; x < 31; ++x) {
        int sum = 0;
        for (int y = 0; y < 16; ++y) sum += s.color(x, y) >> 8 & 255;
        EXPECT_NEAR(sum, 255, 12) << x;
    }
    EXPECT_TRUE(s.guardIntact());
}

TEST(SoftgpuLines, BadAndFarLinesAreHandled) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (SgLineMode m : {SgLineMode::Plain, SgLineMode::AntiAliased}) {
        Canvas c(16, 16);
        EXPECT_FALSE(sgLine(c.target(), nan, 0, 5, 5, ~0u, m));
        EXPECT_FALSE(sgLine(c.target(), 0, 0, 5, inf, ~0u, m));
        // Wholly left of the target: accepted, but nothing is drawn. The count below must come
        // before the next lines, which do leave pixels.
        EXPECT_TRUE(sgLine(c.target(), -50, -50, -20, 60, ~0u, m));
        EXPECT_EQ(c.countNot(0), 0);
        EXPECT_TRUE(sgLine(c.target(), -1e30f, 8.5f, 1e30f, 8.5f, ~0u, m));
        EXPECT_TRUE(sgLine(c.target(), -3e9f, -3e9f, 3e9f, 3e9f, ~0u, m));
        EXPECT_TRUE(c.guardIntact());
        EXPECT_EQ(c.at(7, 8), 0xFFFFu);
        EXPECT_EQ(c.at(3, 3), 0xFFFFu);
        // Row 8 and the diagonal have 16 pixels each and share (8,8), hence 31. In the
        // anti-aliased mode both run through pixel centres, so any coverage spilt into a neighbour
        // would raise the count.
        EXPECT_EQ(c.countNot(0), 31);
    }
    // Unlike sgStepLine and sgFillRect, sgLine refuses a palette-index target.
    Canvas idx(4, 4, SgFormat::Index8);
    EXPECT_FALSE(sgLine(idx.target(), 0, 0, 3, 3, ~0u, SgLineMode::Plain));
}

TEST(SoftgpuPixels, FillsAndSpanWritesAreClipped) {
    for (SgFormat f : {SgFormat::Index8, SgFormat::Rgb565}) {
        Canvas c(10, 8, f);
        SgTarget t = c.target();
        // Right and bottom are exclusive: columns 1 to 8 and rows 1 to 6 may change. The first
        // fill is thus cut to columns 1 to 3 and rows 1 to 2.
        t.clip = {1, 1, 9, 7};
        sgFillRect(t, {-5, -5, 4, 3}, 0x77);
        sgFillRect(t, {6, 5, 60, 60}, 0x33);
        sgFillRect(t, {5, 5, 5, 9}, 0x11); // empty
        EXPECT_TRUE(c.guardIntact());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                uint32_t expect = 0;
                if (x >= 1 && x < 4 && y >= 1 && y < 3) expect = 0x77;
                if (x >= 6 && x < 9 && y >= 5 && y < 7) expect = 0x33;
                EXPECT_EQ(c.at(x, y), expect) << int(f) << " " << x << "," << y;
            }
    }
    Canvas c(6, 2, SgFormat::Rgb565, 8,
             static_cast<uint16_t>(sgPack(SgFormat::Rgb565, 0xFF0000FF)));
    const uint32_t colors[8] = {0xFFFF0000, 0xFFFF0000, 0x80FF0000, 0x00FF0000,
                                0xFF00FF00, 0x80FFFFFF, 0xFF00FF00, 0xFF00FF00};
    // Starting at x = -2 drops the first two colours, so column 0 takes colors[2] and column 5
    // takes colors[7].
    sgWriteSpan(c.target(), -2, 1, colors, 8, SgBlend::SrcAlpha);
    // Only the first two colours fit, in columns 4 and 5; the other six fall off the right edge.
    sgWriteSpan(c.target(), 4, 0, colors, 8, SgBlend::Opaque);
    EXPECT_TRUE(c.guardIntact());
    // Worked over the blue background: half-alpha red leaves 255 * 127 / 255 = 127 of the blue,
    // alpha 0 leaves the pixel as it was, and half-alpha white brings blue back to 128 + 127 =
    // 255.
    const uint32_t row1[6] = {rgbOf(128, 0, 127),   0xFF0000FF, 0xFF00FF00,
                              rgbOf(128, 128, 255), 0xFF00FF00, 0xFF00FF00};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(c.at(x, 1), sgPack(SgFormat::Rgb565, row1[x])) << x;
    EXPECT_EQ(c.at(4, 0), sgPack(SgFormat::Rgb565, 0xFFFF0000));
    EXPECT_EQ(c.at(5, 0), sgPack(SgFormat::Rgb565, 0xFFFF0000));
    EXPECT_EQ(c.at(3, 0), sgPack(SgFormat::Rgb565, 0xFF0000FF));
}

TEST(SoftgpuPixels, PackAndUnpackFollowTheLayouts) {
    struct Case {
        SgFormat f;
        uint32_t color, pixel, back;
    };
    // 0x12345678 in 565 keeps red 0x34 >> 3 = 6, green 0x56 >> 2 = 21 and blue 0x78 >> 3 = 15,
    // which pack to 0x32AF. Unpacking repeats the top bits below, so red is 6 << 3 | 6 >> 2 =
    // 0x31, and alpha comes back full. Index8 keeps the low byte and returns it unchanged.
    const Case cases[] = {
        {SgFormat::Rgb565, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
        {SgFormat::Rgb565, 0x00FF0000, 0xF800, 0xFFFF0000},
        {SgFormat::Rgb565, 0x12345678, 0x32AF, 0xFF31557B},
        {SgFormat::Rgb555, 0xFFFFFFFF, 0x7FFF, 0xFFFFFFFF},
        {SgFormat::Rgb555, 0x0000FF00, 0x03E0, 0xFF00FF00},
        {SgFormat::Index8, 0x12345678, 0x78, 0x78},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(sgPack(k.f, k.color), k.pixel) << std::hex << k.color;
        // Unpacks the table's pixel, not the result of sgPack, so an error in one direction cannot
        // hide one in the other.
        EXPECT_EQ(sgUnpack(k.f, k.pixel), k.back) << std::hex << k.pixel;
    }
}
