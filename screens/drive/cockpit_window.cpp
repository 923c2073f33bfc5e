// The cockpit part of the driving screen: the five round gauges with their needles (four-point
// polygons worked out on the tick thread, published to the drawing once per frame), the fuel
// and oil-pressure lamps, and the panels that sit over the temperature gauges.
#include "screens/drive/drive_local.h"

namespace {

// Turns the latched gauge values into needle polygons and blinks the cockpit lamps. Load binds
// each needle to its widget and writes the dial's limits into the working copy of the cockpit
// state. The tick refreshes that working copy, then works out each needle's angle in the drawn
// copy, eases it against the first display buffer's angle, builds the polygon and hides or trims
// it where a panel covers it. UpdateLamps publishes the finished polygons into separate arrays,
// and Draw fills only those. A needle draws nothing until its widget has a size and a polygon has
// been published.
constexpr int32_t DEFAULT_NEEDLE_COLOUR = 88;
constexpr uint32_t SHADOW_COLOUR = 0x80010101u;
// Jumps of 45 degrees or more move a third of the way per frame.
constexpr int32_t DAMP_LIMIT = 720;
constexpr int32_t NEEDLE_LINE = 200;

// The remainder keeps the sign of its operand, so a negative angle gets one turn added to land in
// 0 to FULL_TURN - 1.
int32_t wrapTurn(int64_t a) {
    a %= FULL_TURN;
    return int32_t(a < 0 ? a + FULL_TURN : a);
}

// A full turn is 2^32, so 3600 tenths wrap to 0; the product needs 64 bits.
BinaryAngle tenthsOfDegree(int32_t tenths) {
    return BinaryAngle(int64_t(tenths) * 0x100000000LL / 3600);
}

// The needle angle (1/16 degree) of a value between min and max on a dial from the start to
// the end angle (degrees, clockwise from straight down).
int32_t needleAngle(int32_t value, int32_t min, int32_t max, int32_t start, int32_t end) {
    int64_t v = int64_t(value < max ? value : max) - min;
    if (v < 0) v = 0;
    // An end angle at or before the start means the dial runs through straight down. From 315 to
    // 45 the difference is -4320 sixteenths, and one turn added gives 1440, a sweep of 90 degrees.
    int64_t span = (int64_t(end) - start) * 16;
    if (span <= 0) span += FULL_TURN;
    const int64_t range = int64_t(max) - min;
    // A dial without a range shows its start.
    const int64_t a = range > 0 ? v * span / range : 0;
    // Value 50 on a dial of 0 to 100 from 45 to 315 degrees: 50 * 4320 / 100 = 2160, plus 720 for
    // the start, gives 2880, which is 180 degrees or straight up.
    return wrapTurn(a + int64_t(start) * 16);
}

bool inside(const Rect& r, Fixed16 x, Fixed16 y) {
    return x >= int64_t(r.x0) << 16 && x < int64_t(r.x1) << 16 && y >= int64_t(r.y0) << 16 &&
           y < int64_t(r.y1) << 16;
}

// Linear interpolation of the other coordinate where the edge reaches "at"; an edge with no extent
// in this direction returns its starting point instead of dividing by zero.
Fixed16 along(Fixed16 from, Fixed16 to, Fixed16 at, Fixed16 fromOther, Fixed16 toOther) {
    const int32_t d = to - from;
    return d == 0 ? fromOther : fromOther + fixMulDiv(toOther - fromOther, at - from, d);
}

} // namespace

int32_t gaugeNeedleAngle(int32_t value, int32_t min, int32_t max, int32_t start, int32_t end) {
    return needleAngle(value, min, max, start, end);
}

// ---- the needle ----

void CGaugeNeedle::Init(int32_t gauge, Widget* widget) {
    m_initialised = m_hidden = 0;
    m_widget = widget;
    m_gauge = gauge;
    TrackArtEx* art = dynamic_cast<TrackArtEx*>(widget);
    const int32_t* params = art ? art->params : nullptr;
    const int32_t colour = params && params[0] ? params[0] : DEFAULT_NEEDLE_COLOUR;
    if (art && art->sprite) art->View()->SetCallback(this, colour);
    const int64_t unit = gaugeUnit(gauge);
    // The dial limits are given in dial units and scaled to the raw units of the gauge: an oil
    // pressure limit of 80 becomes 1280. The default maximum overflows 32 bits for the larger
    // units, hence the clamp.
    auto scaled = [&](int32_t factor) {
        const int64_t v = unit * factor;
        return int32_t(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    };
    m_min = scaled(params ? params[3] : 0);
    m_max = scaled(params ? params[4] : 0x7FFF0000);
    m_startAngle = params ? params[1] : 0;
    m_endAngle = params ? params[2] : 0;
    m_tipWidth = params ? params[5] : 20;
    m_tailWidth = params ? params[6] : 150;
    m_count = m_drawnCount = m_shadowCount = 0;
    GaugeRecord& g = cockpitCopy(COCKPIT_WORKING).gauge[gauge];
    // An angle of -1 marks "no position yet". It reaches the display buffers through the latch and
    // the rotation, and Damp then leaves the needle undamped.
    g.value = g.shown = g.angle = -1;
    g.min = m_min;
    g.max = m_max;
    g.step = int32_t(unit);
}

Rect CGaugeNeedle::GetRect() {
    return m_widget && m_widget->sprite ? m_widget->sprite->GetRect() : Rect();
}

void CGaugeNeedle::ComputeAngle(GaugeRecord* r) {
    r->angle = needleAngle(r->value, m_min, m_max, m_startAngle, m_endAngle);
}

// Limits large needle jumps, using the angle last handed to the first display buffer as the
// starting point. Smaller moves are taken at once: from 1000 to 2200 the needle stops at 1400,
// while from 1000 to 1500 it goes all the way.
void CGaugeNeedle::Damp(GaugeRecord* drawn, const GaugeRecord* buffer) {
    const int32_t old = buffer->angle;
    if (old == -1) return;
    int32_t d = drawn->angle - old;
    const int32_t stop = wrapTurn(int64_t(m_endAngle) * 16);
    // Never across the dial's stop: the long way round.
    if ((old > stop && stop >= drawn->angle) || (old <= stop && stop < drawn->angle))
        d = d < 0 ? d + FULL_TURN : d - FULL_TURN;
    // With the stop at 720, going from 600 to 1000 would cross it, so d becomes 400 - 5760 =
    // -5360. A third of that is -1786, and 600 - 1786 wraps to 4574.
    if (d >= DAMP_LIMIT || d <= -DAMP_LIMIT) drawn->angle = wrapTurn(int64_t(old) + d / 3);
}

void CGaugeNeedle::BuildPolygon(int32_t a) {
    // Dial angles run clockwise from straight down, the trigonometry counter-clockwise from the
    // right, hence the negation and the quarter turn. Angle 0 points down and 1440 points left,
    // since y is subtracted in put.
    const BinaryAngle t =
        BinaryAngle(-(int64_t(a) * 0x100000000LL / FULL_TURN)) - 0x40000000u - 192u;
    const BinaryAngle p = tenthsOfDegree(m_tipWidth), q = tenthsOfDegree(m_tailWidth);
    auto put = [&](int32_t i, Fixed16 r, BinaryAngle u) {
        m_poly[i][0] = m_cx + fixMulShift(r, fixCos(u), 30);
        m_poly[i][1] = m_cy - fixMulShift(r, fixSin(u), 30);
    };
    // The corners go round the outline: one tip corner, the tail corner on the same side, then the
    // other side back to the tip. Another order would make the edges cross. Draw also relies on
    // point 0 being a tip corner.
    put(0, m_radius, t + p);
    put(1, m_tail, t + 0x80000000u - q);
    put(2, m_tail, t + 0x80000000u + q);
    put(3, m_radius, t - p);
    m_count = NEEDLE_POINTS;
    m_angle = a;
}

void CGaugeNeedle::TestBlocked() {
    m_hidden = 0;
    const Rect& b = m_blocked;
    // A rectangle without width or height means that no panel covers the gauge.
    if (b.x0 == b.x1 || b.y0 == b.y1 || m_count == 0) return;
    Fixed16 x0 = m_poly[0][0], x1 = x0, y0 = m_poly[0][1], y1 = y0;
    for (int32_t i = 1; i < m_count; ++i) {
        x0 = m_poly[i][0] < x0 ? m_poly[i][0] : x0;
        x1 = m_poly[i][0] > x1 ? m_poly[i][0] : x1;
        y0 = m_poly[i][1] < y0 ? m_poly[i][1] : y0;
        y1 = m_poly[i][1] > y1 ? m_poly[i][1] : y1;
    }
    // The box is widened by a pixel on each side, and its right and bottom edges are exclusive, so
    // a needle counts as fully covered only with that margin to spare.
    const Rect box((x0 >> 16) - 1, (y0 >> 16) - 1, (x1 >> 16) + 2, (y1 >> 16) + 2);
    if (b.Contains(box))
        m_hidden = 1;
    else if (b.Intersects(box))
        ClipToBlocked(b);
}

// Pulls covered corners back along their incoming edge to just outside the rectangle. Corners are
// changed in place and in order, so a later corner is tested against a predecessor that may
// already have moved.
void CGaugeNeedle::ClipToBlocked(const Rect& r) {
    const Fixed16 L = r.x0 << 16, R = r.x1 << 16, T = r.y0 << 16, B = r.y1 << 16;
    const Fixed16 one = 0x10000;
    for (int32_t i = 0; i < m_count; ++i) {
        Fixed16* pt = m_poly[i];
        if (!inside(r, pt[0], pt[1])) continue;
        const Fixed16* from = m_poly[(i + m_count - 1) % m_count];
        if (inside(r, from[0], from[1])) continue;
        // The side the edge crosses: a vertical one within the rectangle's rows, else the top
        // or the bottom.
        Fixed16 sx = from[0] < L ? L - one : (from[0] >= R ? R : pt[0]);
        if (sx != pt[0]) {
            const Fixed16 sy = along(from[0], pt[0], sx, from[1], pt[1]);
            if (sy >= T && sy < B) {
                pt[0] = sx;
                pt[1] = sy;
                continue;
            }
        }
        // Rows and columns at T and L belong to the rectangle, so the outside is one pixel before
        // them; B and R are already outside.
        const Fixed16 sy = from[1] < T ? T - one : B;
        pt[0] = along(from[1], pt[1], sy, from[0], pt[0]);
        pt[1] = sy;
    }
}

void CGaugeNeedle::Tick() {
    GaugeRecord& drawn = cockpitCopy(COCKPIT_DRAWN).gauge[m_gauge];
    if (!m_initialised) {
        const Rect r = GetRect();
        // The layout waits for a widget with a size; until then each tick tries again.
        if (r.Width() <= 0 || r.Height() <= 0) return;
        // The centre and radius are 16.16 pixels, worked out once and kept until Init runs again.
        // Edges 100 and 181 give a centre of 141.5 and a radius of 39, with the tail an eighth of
        // that.
        m_cx = (r.x0 + (r.x1 - r.x0 + 1) / 2) * 0x10000 + 0x8000;
        m_cy = (r.y0 + (r.y1 - r.y0 + 1) / 2) * 0x10000 + 0x8000;
        m_radius = ((r.x1 - r.x0) / 2 - 1) * 0x10000;
        m_tail = m_radius / 8;
        ComputeAngle(&drawn);
        BuildPolygon(drawn.angle);
        TestBlocked();
        m_initialised = 1;
        return;
    }
    ComputeAngle(&drawn);
    // Damping must follow ComputeAngle, because it replaces the fresh angle in the drawn copy. The
    // rotation then carries the damped angle to the first buffer, where the next step starts from
    // it.
    Damp(&drawn, &cockpitCopy(COCKPIT_BUFFER1).gauge[m_gauge]);
    BuildPolygon(drawn.angle);
    TestBlocked();
}

// Copies the polygon so that the next tick can rebuild m_poly without changing what Draw reads.
// The shadow, made only on an accelerated screen, lies 1.5 pixels right and 2.5 down.
void CGaugeNeedle::Publish() {
    for (int32_t i = 0; i < m_count; ++i) {
        m_drawn[i][0] = m_poly[i][0];
        m_drawn[i][1] = m_poly[i][1];
    }
    m_drawnCount = m_count;
    m_drawnHidden = m_hidden;
    m_shadowCount = 0;
    if (screenIsAccelerated()) {
        for (int32_t i = 0; i < m_count; ++i) {
            m_shadow[i][0] = m_poly[i][0] + 0x18000;
            m_shadow[i][1] = m_poly[i][1] + 0x28000;
        }
        m_shadowCount = m_count;
    }
    if (m_initialised) RedrawWidget();
}

void CGaugeNeedle::RedrawWidget() {
    if (m_widget) m_widget->Redraw();
}

void CGaugeNeedle::Draw(int32_t colour) {
    if (!m_initialised || m_drawnCount == 0 || m_drawnHidden) return;
    Bitmap* back = screenGetBackBuffer();
    const int32_t lines = back ? bitmapHeight(back) : 0;
    const Fixed16 y = m_drawn[0][1];
    if (lines > NEEDLE_LINE ? y <= NEEDLE_LINE << 16 : y >= NEEDLE_LINE << 16) return;
    if (m_shadowCount > 2) {
        // The fill colour is a global read by the polygon fill, so it is set before each call; the
        // shadow goes first so the needle covers it.
        polyFillColour = SHADOW_COLOUR;
        const FillPolygon shadow{m_shadowCount, m_shadow};
        polyFillDraw(&shadow, nullptr);
    }
    polyFillColour = uint32_t(colour);
    const FillPolygon needle{m_drawnCount, m_drawn};
    polyFillDraw(&needle, nullptr);
}

// ---- the cockpit part ----

bool CCockpitSimWindow::Load(Workspace* workspace) {
    m_pWorkspace = workspace;
    static const struct {
        const char* name;
        int32_t gauge;
        const char* lamp;
    } kGauges[GAUGE_COUNT] = {{"gfxRpms", GAUGE_RPM, nullptr},
                              {"gfxFuel", GAUGE_FUEL, "FuelOn"},
                              {"gfxOilPress", GAUGE_OIL_PRESSURE, "OilPressOn"},
                              {"gfxOilTemp", GAUGE_OIL_TEMP, nullptr},
                              {"gfxWaterTemp", GAUGE_WATER_TEMP, nullptr}};
    for (const auto& g : kGauges) {
        Widget*& w = m_pGauges[g.gauge];
        if (!workspace->GetTrackArtEx(&w, g.name) || !w->sprite) {
            _Error("Find(%s) failed in CCockpitSimWindow::Load()\n", g.name);
            return false;
        }
        // The parameters have to be loaded before Init, which reads the dial's angles, limits and
        // widths from them.
        TrackArtEx::LoadParams(w);
        m_needles[g.gauge].Init(g.gauge, w);
        if (!g.lamp) continue;
        Widget*& lamp = g.gauge == GAUGE_FUEL ? m_pFuelOn : m_pOilPressOn;
        if (!workspace->GetStampArt(&lamp, g.lamp)) {
            _Error("Find(%s) failed in CCockpitSimWindow::Load()\n", g.lamp);
            return false;
        }
        lamp->Hide();
    }
    for (int32_t& b : m_blink) b = 0;
    if (!blackboxLoadAll()) {
        _Error("m_BlackboxGroup.LoadAll() failed in CCockpitSimWindow::Load()\n");
        return false;
    }
    Refresh();
    m_fActive = 1;
    return true;
}

int32_t CCockpitSimWindow::Unload() {
    blackboxUnloadAll();
    m_fActive = 0;
    for (Widget*& w : m_pGauges) {
        // Detaches the needle from the view before the widget pointer is dropped.
        if (w && w->sprite) static_cast<TrackArt*>(w)->View()->SetCallback(nullptr, 0);
        w = nullptr;
    }
    m_pFuelOn = m_pOilPressOn = nullptr;
    return 1;
}

void CCockpitSimWindow::Tick() {
    // While any of these holds, the working copy and the needles keep their last state.
    if (driveLeaveRequested() || accelTimeActive() || driveIsReplayMode()) return;
    cockpitGaugesUpdate();
    StepNeedles();
}

void CCockpitSimWindow::StepNeedles() {
    if (!driveViewIsCockpit()) return;
    for (CGaugeNeedle& n : m_needles)
        if (n.m_widget) n.Tick();
}

void CCockpitSimWindow::ShowGauges() {
    for (Widget* w : m_pGauges)
        if (w) w->Show();
}

void CCockpitSimWindow::HideGauges() {
    for (Widget* w : m_pGauges)
        if (w) w->Hide();
}

void CCockpitSimWindow::ShowTempGauges() {
    for (int32_t g : {GAUGE_OIL_TEMP, GAUGE_WATER_TEMP})
        if (m_pGauges[g]) m_pGauges[g]->Show();
}

void CCockpitSimWindow::HideTempGauges() {
    for (int32_t g : {GAUGE_OIL_TEMP, GAUGE_WATER_TEMP})
        if (m_pGauges[g]) m_pGauges[g]->Hide();
}

// Takes effect at the next needle step, where TestBlocked reads it; an empty rectangle uncovers
// both gauges.
void CCockpitSimWindow::SetPanelRect(const Rect& r) {
    m_needles[GAUGE_OIL_TEMP].m_blocked = r;
    m_needles[GAUGE_WATER_TEMP].m_blocked = r;
}

namespace {

// A lamp that blinks while its condition holds: off for the first half of each period, on
// for the second.
void blink(Widget* lamp, bool on, int32_t& counter, int32_t period) {
    if (!lamp) return;
    if (!on) {
        // Restarting the count makes the next warning begin with the dark half.
        counter = 0;
        lamp->Hide();
        return;
    }
    // With a period of 14, counts 1 to 7 are dark and 8 to 14 lit; the fifteenth call starts again
    // at 1.
    if (++counter > period) {
        counter = 1;
        lamp->Hide();
    } else if (counter > period / 2) {
        lamp->Show();
    } else {
        lamp->Hide();
    }
}

} // namespace

void CCockpitSimWindow::UpdateLamps() {
    if (!driveViewIsCockpit()) return;
    for (CGaugeNeedle& n : m_needles)
        if (n.m_widget) n.Publish();
    // The lamps read the latched copy, the same one the needles take their values from.
    const CockpitState& d = cockpitCopy(COCKPIT_DRAWN);
    blink(m_pFuelOn, d.fuelLow != 0, m_blink[0], 16);
    blink(m_pOilPressOn, d.engineWarning != 0, m_blink[1], 14);
}
