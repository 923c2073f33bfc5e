// The paint shop's pixel work: the blend table, the blended pixel, brush footprints, lines,
// sprays, shapes and the flood fill. Every write goes over paintable pixels only, so the
// texture's fixed colours survive any painting.
#include "screens/paint/paint_local.h"

#include <stdlib.h>

#include <utility>

#include "core/core_math.h"

// Does the pixel work on the car's paletted bitmaps under the settings held in g_paint. Brush,
// eraser, line, spray and shape calls all end in paintPixel, which reads the pixel underneath,
// leaves it alone unless it is paintable, applies the blend mode and hands the result to
// paintWrite. The flood fill checks its seed colour once and then writes directly, and
// paintCopyPicture copies whole bitmaps with no such check. Blend modes 1 and 2 need the table
// from paintBlendLoad; until it is there paintBlend answers PAINT_FIRST.
PaintSettings g_paint;

bool paintBlendRead(file_tag* f) {
    std::vector<uint8_t> table(PAINT_BLEND_BYTES);
    // The file must be exactly the table: a short or a longer file is not ours.
    uint32_t got = 0;
    uint8_t extra = 0;
    if (!libfileReadExact(f, table.data(), PAINT_BLEND_BYTES) ||
        (libfileReadAtMost(&got, f, &extra, 1) && got != 0)) {
        _Error("blend.tbl is not %d bytes\n", PAINT_BLEND_BYTES);
        return false;
    }
    // Moved in only after both checks, so a failed read leaves the table already in use untouched.
    g_paint.blend = std::move(table);
    return true;
}

bool paintBlendLoad(void) {
    // Starting from homedir makes the path independent of the current directory, which is left at
    // LAYOUT afterwards.
    if (!libfileChDir(homedir) || !libfileChDir("LAYOUT")) {
        _Error("Unable to change to layout directory\n");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "blend.tbl")) {
        _Error("Unable to open blend.tbl\n");
        return false;
    }
    const bool ok = paintBlendRead(f);
    libfileClose(f);
    return ok;
}

void paintBlendFree(void) {
    g_paint.blend.clear();
    // clear() alone keeps the vector's capacity; the empty size is what sends paintBlend back to
    // its fallback.
    g_paint.blend.shrink_to_fit();
}

uint32_t paintBlend(uint32_t a, uint32_t b) {
    uint32_t c = PAINT_FIRST;
    // One row of 256 per value of b: a = 70 and b = 80 read entry 70 + 256 * 80 = 20550.
    if (g_paint.blend.size() == PAINT_BLEND_BYTES) c = g_paint.blend[(a & 255) + 256 * (b & 255)];
    if (!paintIsPaintable(c)) {
        _Error("Bad blend color: %u\n", c);
        c = PAINT_FIRST;
    }
    return c;
}

uint32_t paintRead(Bitmap* b, int32_t x, int32_t y) {
    if (!b || x < 0 || y < 0 || x >= bitmapWidth(b) || y >= bitmapHeight(b)) return 0;
    return readPixel(b, x, y) & 255;
}

// Checks the bounds but not whether the pixel may be painted; that test is the caller's. A
// footprint hanging over the edge is clipped here.
void paintWrite(Bitmap* b, int32_t x, int32_t y, uint32_t c) {
    if (!b || x < 0 || y < 0 || x >= bitmapWidth(b) || y >= bitmapHeight(b)) return;
    drawPixel(b, c, x, y);
}

void paintPixel(Bitmap* b, int32_t x, int32_t y, uint32_t c) {
    const uint32_t here = paintRead(b, x, y);
    if (!paintIsPaintable(here)) return;
    switch (g_paint.blendMode) {
    case 1: c = paintBlend(here, c); break;
    // The colour passed in is ignored: left is blended with right, above with below, those two
    // together, and the pixel with the result. The bitmap changes in place, so later pixels of a
    // footprint read neighbours that are already blended.
    case 2: {
        const uint32_t h = paintBlend(paintRead(b, x - 1, y), paintRead(b, x + 1, y));
        const uint32_t v = paintBlend(paintRead(b, x, y - 1), paintRead(b, x, y + 1));
        c = paintBlend(here, paintBlend(h, v));
        break;
    }
    default: break;
    }
    paintWrite(b, x, y, c);
}

namespace {

void square(Bitmap* b, int32_t x, int32_t y, uint32_t c, int32_t half) {
    for (int32_t j = -half; j <= half; ++j)
        for (int32_t i = -half; i <= half; ++i) paintPixel(b, x + i, y + j, c);
}

} // namespace

void paintFootprint(Bitmap* b, int32_t x, int32_t y, uint32_t c, int32_t size) {
    // Sizes 2 and 1 give squares of 5 by 5 and 3 by 3; other sizes give a single pixel.
    square(b, x, y, c, size == 2 ? 2 : size == 1 ? 1 : 0);
}

void paintEraser(Bitmap* b, int32_t x, int32_t y, uint32_t c) {
    square(b, x, y, c, 2);
}

// Bresenham's line with a footprint at each step along the longer axis; error collects the shorter
// one. From (0,0) to (4,2) it visits (0,0), (1,1), (2,1), (3,2) and (4,2). When both ends
// coincide, one footprint is painted.
void paintThickLine(Bitmap* b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                    int32_t size) {
    const int32_t dx = abs(x1 - x0), dy = abs(y1 - y0);
    const int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const bool alongX = dx >= dy;
    const int32_t longer = alongX ? dx : dy, shorter = alongX ? dy : dx;
    int32_t error = longer / 2;
    int32_t x = x0, y = y0;
    for (int32_t i = 0; i <= longer; ++i) {
        paintFootprint(b, x, y, c, size);
        error += shorter;
        if (error >= longer && longer > 0) {
            error -= longer;
            if (alongX)
                y += sy;
            else
                x += sx;
        }
        if (alongX)
            x += sx;
        else
            y += sy;
    }
}

void paintSpray(Bitmap* b, int32_t x, int32_t y, uint32_t c, int32_t size) {
    int32_t dots = 3, radius = 2;
    if (size == 1) dots = 14, radius = g_paint.wide ? 6 : 5;
    if (size == 2) dots = 36, radius = g_paint.wide ? 11 : 9;
    for (int32_t i = 0; i < dots; ++i) {
        // The distance runs from 0 to radius - 1 and is drawn evenly by length, not by area, so
        // the dots gather towards the centre.
        const int32_t d = rand() % radius;
        // The shift puts the low 14 bits of rand() at the top of the 32-bit angle, enough to cover
        // the whole circle even where rand() gives only 15 bits.
        const BinaryAngle a = BinaryAngle(uint32_t(rand()) << 18);
        // Fixed30 cosines times a whole distance, truncated.
        const int64_t cx = (int64_t(d) * fixCos(a)) >> 30;
        // A quarter turn further, the cosine is minus the sine, which serves as well for a random
        // angle.
        const int64_t cy = (int64_t(d) * fixCos(BinaryAngle(uint32_t(a) + 0x40000000u))) >> 30;
        paintPixel(b, x + int32_t(cx), y + int32_t(cy), c);
    }
}

namespace {

// The midpoint ellipse: plot(x, y) for each point of the first quadrant relative to the
// centre, in both regions.
template <typename Plot> void ellipsePoints(int32_t a, int32_t b, Plot plot) {
    // Squares are kept in 64 bits: with both radii 256, a2 * b2 is already 2^32.
    const int64_t a2 = int64_t(a) * a, b2 = int64_t(b) * b;
    int64_t x = 0, y = b;
    int64_t d = b2 - a2 * b + a2 / 4;
    while (b2 * x <= a2 * y) {
        plot(int32_t(x), int32_t(y));
        if (d < 0) {
            d += b2 * (2 * x + 3);
        } else {
            d += b2 * (2 * x + 3) + a2 * (2 - 2 * y);
            --y;
        }
        ++x;
    }
    // The curve is now steep, so the decision value is set up anew for steps in y. Radius 4 both
    // ways gives (0,4), (1,4), (2,3), (3,3), then (4,2), (4,1), (4,0).
    d = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
    while (y >= 0) {
        plot(int32_t(x), int32_t(y));
        if (d > 0) {
            d += a2 * (3 - 2 * y);
        } else {
            d += b2 * (2 * x + 2) + a2 * (3 - 2 * y);
            ++x;
        }
        --y;
    }
}

} // namespace

bool paintShape(Bitmap* b, int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                int32_t size) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Halves round down: x0 = 2 and x1 = 7 give cx = 4 and ra = 2.
    const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const int32_t ra = (x1 - x0) / 2, rb = (y1 - y0) / 2;
    switch (kind) {
    // Neighbouring sides share a corner, which a blend mode therefore blends more than once.
    case 0:
        paintThickLine(b, x0, y0, x1, y0, c, size);
        paintThickLine(b, x1, y0, x1, y1, c, size);
        paintThickLine(b, x1, y1, x0, y1, c, size);
        paintThickLine(b, x0, y1, x0, y0, c, size);
        return true;
    case 1:
        ellipsePoints(ra, rb, [&](int32_t x, int32_t y) {
            paintFootprint(b, cx + x, cy + y, c, size);
            paintFootprint(b, cx - x, cy + y, c, size);
            paintFootprint(b, cx + x, cy - y, c, size);
            paintFootprint(b, cx - x, cy - y, c, size);
        });
        return true;
    case 2:
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) paintPixel(b, x, y, c);
        return true;
    case 3: {
        // Each row's widest reach, so every pixel of the span is painted once.
        std::vector<int32_t> reach;
        try {
            // -1 marks a row that no ellipse point has reached.
            reach.assign(size_t(rb) + 1, -1);
        } catch (...) {
            _Error("Couldn't alloc left_edges\n");
            return false;
        }
        ellipsePoints(ra, rb, [&](int32_t x, int32_t y) {
            // A flat stretch plots several x for one y, and the largest is kept: at radius 4, row
            // 3 gets 2 and then 3.
            if (y >= 0 && y <= rb && x > reach[size_t(y)]) reach[size_t(y)] = x;
        });
        for (int32_t y = 0; y <= rb; ++y) {
            const int32_t r = reach[size_t(y)];
            if (r < 0) continue;
            for (int32_t x = cx - r; x <= cx + r; ++x) {
                paintPixel(b, x, cy + y, c);
                // Row 0 is its own mirror; painting it again would blend it twice.
                if (y) paintPixel(b, x, cy - y, c);
            }
        }
        return true;
    }
    default: _Error("Unknown shape mode\n"); return false;
    }
}

void paintFloodFill(Bitmap* b, int32_t x, int32_t y, uint32_t c) {
    const uint32_t seed = paintRead(b, x, y);
    // Filling with the seed's own colour must stop here: filled pixels would still match and the
    // loop would never run dry.
    if (!b || seed == c || !paintIsPaintable(seed)) return;
    if (x < 0 || y < 0 || x >= bitmapWidth(b) || y >= bitmapHeight(b)) return;
    const int32_t w = bitmapWidth(b), h = bitmapHeight(b);
    // A scan-line fill over an explicit stack of seeds: a big area costs memory, not stack.
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.emplace_back(x, y);
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        // Another run may have filled this seed since it was pushed.
        if (paintRead(b, sx, sy) != seed) continue;
        int32_t left = sx, right = sx;
        while (left > 0 && paintRead(b, left - 1, sy) == seed) --left;
        while (right < w - 1 && paintRead(b, right + 1, sy) == seed) ++right;
        for (int32_t i = left; i <= right; ++i) paintWrite(b, i, sy, c);
        for (int32_t ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= h) continue;
            bool inRun = false;
            for (int32_t i = left; i <= right; ++i) {
                const bool match = paintRead(b, i, ny) == seed;
                // One seed for each run of matching pixels: matches at 3, 4, 5 and 8 push 3 and 8.
                // The run is widened to its full length when popped.
                if (match && !inRun) stack.emplace_back(i, ny);
                inRun = match;
            }
        }
    }
}

void paintCopyPicture(Bitmap* dest, Bitmap* source) {
    if (dest && source && dest != source) bitmapCopy(dest, 0, 0, source);
}
