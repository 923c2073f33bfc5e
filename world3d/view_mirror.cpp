// The rear-view mirrors of the cockpit view: the cars the main view's draw queue hands over,
// drawn over a two-colour background from each mirror's own camera, either in three flat
// mirrors or in one wide mirror with its frame.
#include "world3d/world3d_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

// Cars gather in one shared list through mirrorListAdd, and mirrorListDraw turns that list into a
// picture and then empties it. The views under it install a projection frame of their own, push
// the mirror's camera on top and draw the cars farthest first, so that nearer ones paint over
// them. The strips come from mirrorListLayout, which has to run before the three-mirror form is
// drawn. The wide mirror's frame is computed once and kept until the size or the layout changes.
constexpr int32_t FRAME_COLOUR = 31;
constexpr int32_t MIRROR_REACH = 3600000;
constexpr int32_t FOOT_LENGTH = 45000, FOOT_WIDTH = 18750;
// Binary angles count 2^32 to the full turn, so one radian is 2^32 / (2 * pi) units.
constexpr int32_t ONE_RADIAN = 683565275;

// The item is a borrowed pointer and must stay valid until mirrorListDraw has run. The key is a
// view depth or a squared distance; the latter needs the 64 bits.
struct Entry {
    int32_t x, y, z;
    BinaryAngle heading;
    const DrawItem* item;
    int64_t key;
};

struct FramePoint {
    int32_t forward, lateral, up;
};

// Points 2..29 of the wide mirror's frame in the car's coordinates; each pair mirrors the
// first point's lateral.
const FramePoint kFramePairs[14] = {
    {4410, 13110, 9000},   {11390, 14720, 1500},  {-8600, 12390, 8530},  {-8600, 14720, 2320},
    {-9450, 12390, 8530},  {-9450, 14720, 2320},  {-12350, 13150, 8530}, {-25890, 14720, 2760},
    {-23000, 11500, 7500}, {-31040, 14720, 3080}, {-23000, 7400, 7160},  {-33230, 7400, 3130},
    {-23000, 6800, 7160},  {-33230, 6800, 3130}};

// The numbers index s.frame: 0 and 1 are the middle of the top and bottom edges, the rest come
// from kFramePairs. Point 7 is i = 5 in computeFrame: pair 2 with its lateral negated, {-8600,
// -12390, 8530}.
struct FramePolygon {
    int32_t count;
    int8_t points[9];
};
const FramePolygon kFramePolygons[16] = {{3, {0, 3, 7}},
                                         {3, {0, 6, 2}},
                                         {4, {0, 7, 11, 15}},
                                         {4, {0, 14, 10, 6}},
                                         {9, {0, 15, 19, 23, 27, 26, 22, 18, 14}},
                                         {3, {1, 9, 5}},
                                         {3, {1, 4, 8}},
                                         {4, {1, 17, 13, 9}},
                                         {4, {1, 8, 12, 16}},
                                         {9, {1, 16, 20, 24, 28, 29, 25, 21, 17}},
                                         {4, {6, 10, 12, 8}},
                                         {4, {7, 9, 13, 11}},
                                         {4, {14, 18, 20, 16}},
                                         {4, {15, 17, 21, 19}},
                                         {4, {22, 26, 28, 24}},
                                         {4, {23, 25, 29, 27}}};

// The rectangles are in screen coordinates, in the order left, centre, right. The frame points are
// Fixed16 pixels valid for frameW by frameH while frameDone is set.
struct Mirrors {
    int32_t gap = 0;
    int32_t rect[3][4] = {};
    bool frameDone = false;
    int32_t frameW = 0, frameH = 0;
    Fixed16 frame[30][2] = {};
    Entry entries[MIRROR_CARS];
    int32_t count = 0;
    bool active = false;
} s;

struct Camera {
    int32_t x, y, z;
    BinaryAngle heading;
    int32_t distance;
};

Camera camera(void) {
    Camera c{};
    drawQueueCamera(&c.x, &c.y, &c.z, &c.heading, &c.distance);
    return c;
}

// Value k of mirror m (0 left, 1 centre, 2 right, 3 wide) of the block in use.
int32_t value(int32_t k, int32_t m) {
    // By k: 0 to 2 the mirror's offset from the camera, 3 its turn against straight back, 5 the
    // vertical and 6 the depth scale. Value 4 is a lateral scale in the flat mirrors, but in the
    // wide one the angle from its middle to its edge.
    return trackDesc().mirrorWork[k][m];
}

// Deepest first, by a key per entry.
void sortDeepestFirst(void) {
    // A bubble sort: after pass i the i + 1 smallest keys stand at the end. Keys 5, 9, 7 become 9,
    // 7, 5 in the first pass. Equal keys keep their order.
    for (int32_t i = 0; i + 1 < s.count; ++i)
        for (int32_t j = 0; j + 1 < s.count - i; ++j)
            if (s.entries[j].key < s.entries[j + 1].key) {
                const Entry t = s.entries[j];
                s.entries[j] = s.entries[j + 1];
                s.entries[j + 1] = t;
            }
}

// The depth is measured in whatever view is current, so a mirror's camera must be pushed before
// this is called for it.
void keyByDepth(void) {
    for (int32_t i = 0; i < s.count; ++i) {
        Entry& e = s.entries[i];
        SourceVertex v{nullptr, e.x, e.y, e.z};
        Fixed16 d, x, y;
        viewTransformPoint(&v, &d, &x, &y);
        e.key = d;
    }
}

// Whether any part of the car's footprint may lie in the view: not all four corners beyond
// one plane of it.
bool footprintVisible(const Entry& e) {
    // A refused push still needs its pop, which the view stack absorbs; without it later pops
    // would be out of step.
    if (!viewPushObject(e.x, e.y, e.z, e.heading, 0, 0, 0x10000)) {
        viewPopMatrix();
        return false;
    }
    // A bit survives the AND when the four corners share it. Outcodes 2, 2, 3, 2 leave 2 and the
    // car is skipped; 2, 2, 8, 8 leave 0 and it is drawn, since it may span the view.
    uint16_t all = 0xFFFF;
    for (int32_t f : {FOOT_LENGTH, -FOOT_LENGTH})
        for (int32_t l : {FOOT_WIDTH, -FOOT_WIDTH}) {
            SourceVertex v{nullptr, f, l, 0};
            Fixed16 d, x, y;
            viewTransformPoint(&v, &d, &x, &y);
            all &= clipOutcode(d, x, y);
        }
    viewPopMatrix();
    return all == 0;
}

// The car is drawn level, with zero wheel heights, and with the details switched off and the body
// on. An entry without a car or a roster driver draws nothing.
void drawEntry(const Entry& e) {
    const CarPoseEntry* r = e.item ? e.item->car : nullptr;
    if (!r) return;
    const int32_t pose[6] = {e.x, e.y, e.z, int32_t(e.heading), 0, 0};
    const int32_t flat[4] = {0, 0, 0, 0};
    if (CDriver* d = rosterDriver(r->slot))
        carDriverDraw(d, r->damage, pose, r->wheelSpeed, r->wheelSpin, r->wheelAngle, 0, 0, flat, 0,
                      1);
}

// A frame of its own for a mirror: the projection diagonal, no translation.
bool mirrorFrame(ViewFrame** out, Fixed16 depth, Fixed16 lateral, Fixed16 vertical) {
    // On success the caller owns the frame and must give it back with viewFree; on failure the
    // mirror is left with its background.
    if (!viewAlloc(out)) return false;
    ViewFrame* f = *out;
    fixMatIdentity(&f->matrix);
    f->matrix.m[0] = depth;
    f->matrix.m[4] = lateral;
    f->matrix.m[8] = vertical;
    for (FixVec& v : f->vectors) v = FixVec{0, 0, 0};
    for (int32_t& w : f->words) w = 0;
    f->next = nullptr;
    return true;
}

// This makes two pushes, so callers pop twice. The second moves the origin from the camera to the
// mirror. The camera goes in at height 0 because the entries are stored at height 0 too.
void pushMirrorCamera(const Camera& c, BinaryAngle heading, int32_t m) {
    viewPushMatrix(c.x, c.y, 0, heading, 0, 0);
    viewPushObject(-value(0, m), -value(1, m), -value(2, m), 0, 0, 0, 0x10000);
}

void flatView(Clipper* k, int32_t m, const Camera& c) {
    const int32_t w = k->width, h = k->height > 0 ? k->height : 1;
    ViewFrame* saved = g_view.frame;
    ViewFrame* f = nullptr;
    // The minus sign swaps left and right as a mirror does. The factor w / h fits the scale to the
    // strip: 200 by 100 pixels doubles value 4.
    if (!mirrorFrame(&f, value(6, m), -fixMulDiv(value(4, m), w, h), value(5, m))) return;
    viewSetCurrent(f);
    // 0x80000000 is half a turn, which makes the camera look backwards.
    pushMirrorCamera(c, c.heading + BinaryAngle(value(3, m)) - 0x80000000u, m);
    // Depths differ from mirror to mirror, so the list is keyed and sorted again under this
    // camera.
    keyByDepth();
    sortDeepestFirst();
    for (int32_t i = 0; i < s.count; ++i)
        if (footprintVisible(s.entries[i])) drawEntry(s.entries[i]);
    viewPopMatrix();
    viewPopMatrix();
    // The earlier frame becomes current again before this one returns to the free list.
    viewSetCurrent(saved);
    viewFree(f);
}

// A panorama: the camera is turned straight at one car after another, and the car's bearing is
// then put back as a sideways shift. Equal angles thus take equal widths across the mirror.
void wideView(const Camera& c) {
    const int32_t m4 = value(4, 3), m6 = value(6, 3);
    if (!m4 || !m6) return;
    ViewFrame* saved = g_view.frame;
    ViewFrame* f = nullptr;
    // The lateral scale matches the panorama's: with value 4 at one radian it is -1.0, at half a
    // radian about -2.0.
    if (!mirrorFrame(&f, m6, -fixMulDiv(0x10000, ONE_RADIAN, m4), value(5, 3))) return;
    for (int32_t i = 0; i < s.count; ++i) {
        // The differences are widened before squaring, which would overflow 32 bits. Squares sort
        // like the distances themselves, so no root is needed.
        const int64_t dx = s.entries[i].x - int64_t(c.x), dy = s.entries[i].y - int64_t(c.y);
        s.entries[i].key = dx * dx + dy * dy;
    }
    sortDeepestFirst();
    for (int32_t i = 0; i < s.count; ++i) {
        const Entry& e = s.entries[i];
        const BinaryAngle b = fixAtan2(e.x - c.x, e.y - c.y);
        // The signed cast wraps the offset into half a turn either way. A car straight behind
        // gives 0 when value 3 is 0.
        const int32_t off = int32_t(b - c.heading - BinaryAngle(value(3, 3)) - 0x80000000u);
        // Element 3 adds a share of the depth to the lateral, so the shift on the screen does not
        // depend on distance. An offset equal to m4 gives a ratio of -1.0, the right edge. It has
        // to be set before the camera is pushed on this frame.
        f->matrix.m[3] = fixMul(fixMulDiv(off, -0x10000, m4), m6);
        viewSetCurrent(f);
        pushMirrorCamera(c, b, 3);
        if (footprintVisible(e)) drawEntry(e);
        viewPopMatrix();
        viewPopMatrix();
    }
    viewSetCurrent(saved);
    viewFree(f);
}

int32_t clamp(int64_t v, int64_t lo, int64_t hi) {
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// The points go through the same bearing-to-width mapping as the cars in wideView, so frame and
// cars line up.
void computeFrame(int32_t w, int32_t h) {
    const int32_t m0 = value(0, 3), m1 = value(1, 3), m2 = value(2, 3);
    const int32_t m3 = value(3, 3), m4 = value(4, 3), m5 = value(5, 3), m6 = value(6, 3);
    // A shift by 15 is half the size in Fixed16: a width of 600 gives 300.0.
    s.frame[0][0] = w << 15, s.frame[0][1] = 0;
    s.frame[1][0] = w << 15, s.frame[1][1] = (h << 16) - 1;
    const int32_t vs = m6 ? fixMulDiv(h << 15, m5, m6) : 0;
    for (int32_t i = 0; i < 28; ++i) {
        const FramePoint& fp = kFramePairs[i / 2];
        const int32_t lateral = i & 1 ? -fp.lateral : fp.lateral;
        const int32_t df = fp.forward - m0, dl = lateral - m1;
        const int32_t bearing = int32_t(fixAtan2(df, dl) - BinaryAngle(m3) - 0x80000000u);
        // A bearing of 0 lands in the middle, m4 at the right edge and -m4 at the left. The sum is
        // 64-bit because far bearings can leave the 32-bit range before the clamp.
        const int64_t x = int64_t(w << 15) + (m4 ? fixMulDiv(bearing, w << 15, m4) : 0);
        const int32_t dist = int32_t(fixHypot(df, dl));
        const int64_t y = int64_t(h << 15) - (dist ? fixMulDiv(fp.up - m2, vs, dist) : 0);
        // The largest x stays just below w - 1, so a width of 600 allows up to about 598.99998; y
        // may go up to just below h.
        s.frame[2 + i][0] = clamp(x, 0, (int64_t(w) << 16) - 65537);
        s.frame[2 + i][1] = clamp(y, 0, (int64_t(h) << 16) - 1);
    }
    // The first pair is pulled to the top edge and the second to the bottom edge, leaving no gap
    // between frame and border.
    s.frame[2][1] = s.frame[3][1] = 0;
    s.frame[4][1] = s.frame[5][1] = (h << 16) - 1;
    s.frameDone = true;
    s.frameW = w, s.frameH = h;
}

void drawFrame(Bitmap* target, int32_t w, int32_t h) {
    if (!s.frameDone || s.frameW != w || s.frameH != h) computeFrame(w, h);
    polyFillColour = FRAME_COLOUR;
    for (const FramePolygon& p : kFramePolygons) {
        Fixed16 pts[9][2];
        for (int32_t i = 0; i < p.count; ++i) {
            pts[i][0] = s.frame[p.points[i]][0];
            pts[i][1] = s.frame[p.points[i]][1];
        }
        const FillPolygon poly{p.count, pts};
        polyFillDraw(&poly, target);
    }
}

} // namespace

void mirrorListLayout(const int32_t left[4], const int32_t centre[4], const int32_t right[4]) {
    for (int32_t i = 0; i < 4; ++i) {
        s.rect[0][i] = left[i];
        s.rect[1][i] = centre[i];
        s.rect[2][i] = right[i];
    }
    // One width serves both dividers: gaps of 10 and 14 pixels give 12.
    s.gap = ((centre[0] - left[2]) + (right[0] - centre[2])) / 2;
    // The cached frame also depends on the track's mirror values, and the size test in drawFrame
    // cannot notice a change in those.
    s.frameDone = false;
}

void mirrorsSetActive(bool on) {
    s.active = on;
}

bool mirrorsActive(void) {
    return s.active;
}

int32_t mirrorListCount(void) {
    return s.count;
}

void mirrorListAdd(const DrawItem* item, int32_t x, int32_t y, int32_t, const int32_t angles[3]) {
    const CarPoseEntry* r = item ? item->car : nullptr;
    // The player's own car is left out, and cars beyond the list's capacity are dropped.
    if (!r || s.count >= MIRROR_CARS || r->slot == playerCarSlot()) return;
    const Camera c = camera();
    // With a track length the signed track difference is taken, otherwise the plain one. Cars
    // ahead pass as well as cars behind; footprintVisible sorts them out later.
    const int32_t along =
        trackLength() > 0 ? trackDeltaSigned(c.distance, r->distance) : r->distance - c.distance;
    if (along > MIRROR_REACH || along < -MIRROR_REACH) return;
    s.entries[s.count++] = Entry{x, y, 0, BinaryAngle(angles ? angles[0] : 0), item, 0};
}

void mirrorListDraw(Clipper* k) {
    if (!k || !k->bitmap) {
        // The list is emptied on the early exits too, so that no item pointer is carried into the
        // next picture.
        s.count = 0;
        return;
    }
    Bitmap* target = k->bitmap;
    const int32_t w = k->width, h = k->height;
    keyByDepth();
    sortDeepestFirst();
    if (!s.active) {
        s.count = 0;
        return;
    }
    const Camera c = camera();
    Clipper* drawing = activeClipper;
    // The cars are drawn through the global clipper, so it is switched for the duration and put
    // back at the end.
    activeClipper = k;
    const uint32_t upper = trackDesc().mirrorColour[1], lower = trackDesc().mirrorColour[0];
    Bitmap* inst = nullptr;
    if (!bitmapInstanceAlloc(&inst, target, 0, 0, w, h / 2)) {
        _Error("Out of memory in MirrorList::Draw()\n");
        inst = nullptr;
    } else {
        bitmapFill(inst, upper);
        // The same instance is moved to the lower part. Rounding up covers odd heights: 75 rows
        // split into 37 and 38.
        bitmapInstance(inst, target, 0, h / 2, w, (h + 1) / 2);
        bitmapFill(inst, lower);
        if (g_gameOptions.mirrorMode == 0) {
            // The layout is in screen coordinates; subtracting the left mirror's edge makes it
            // relative to the target bitmap.
            const int32_t x0 = s.rect[0][0];
            fillRect(target, FRAME_COLOUR, s.rect[0][2] - x0, 0, s.gap, h);
            fillRect(target, FRAME_COLOUR, s.rect[1][2] - x0, 0, s.gap, h);
            for (int32_t m = 0; m < 3; ++m) {
                bitmapInstance(inst, target, s.rect[m][0] - x0, 0, s.rect[m][2] - s.rect[m][0], h);
                // Binding the strip gives the clipper its size, which flatView reads and which
                // keeps cars out of the neighbouring mirrors.
                Clipper::SetBitmap(k, inst);
                flatView(k, m, c);
            }
        } else {
            // The cars leave the top row untouched; the frame afterwards gets the full height.
            bitmapInstance(inst, target, 0, 1, w, h - 1);
            Clipper::SetBitmap(k, inst);
            wideView(c);
            bitmapInstance(inst, target, 0, 0, w, h);
            // Anti-aliasing is forced on for the frame's edges, then set back to the player's
            // option.
            setFxAAEnabled(true);
            drawFrame(inst, w, h);
            setFxAAEnabled(g_gameOptions.antialias != 0);
        }
        bitmapInstanceFree(inst);
    }
    // The clipper still points at the freed instance here, so it must be bound to the target again
    // before anything draws.
    Clipper::SetBitmap(k, target);
    activeClipper = drawing;
    s.count = 0;
}
