// The joystick port: one numbering of the axes and buttons of every attached device, a
// calibrated response per axis, button edge events and the calibration steps.
#include "platform/input/joyport_local.h"

#include "platform/os/os.h"

#include <math.h>

// Turns raw device readings into calibrated axis values and button edges, all kept in this one
// shared state. joyportBegin opens the devices and gives a row to each axis that has a reading;
// joyportPoll then refreshes the raw values, the row values and the button bits, and the getters
// only return what the last refresh left. Calibration changes a row's minimum, rest and maximum,
// and each change refits the response curve through rowRecompute.
JoyPort g_joy = {};

namespace {

bool validRow(int32_t row) {
    return g_joy.open && row >= 0 && row < g_joy.cal.rowCount && row < JOY_ROWS;
}

int32_t percent2(int64_t span) {
    // Two percent of the span, rounded to the nearest: 1000 gives 20, and a span of 2 gives 0.
    return static_cast<int32_t>(llround(0.02 * static_cast<double>(span)));
}

void rowRecompute(int32_t row) {
    JoyCalibration& c = g_joy.cal;
    JoyRowFit f = joyRowFit(c.minimum[row], c.rest[row], c.maximum[row]);
    c.lowEdge[row] = f.lowEdge;
    c.highEdge[row] = f.highEdge;
    c.a[row] = f.a;
    c.b[row] = f.b;
    c.c[row] = f.c;
    if (f.linear)
        c.linearMask |= 1u << row;
    else
        c.linearMask &= ~(1u << row);
    // The stored value follows the new fit at once, without waiting for the next poll.
    g_joy.rowValue[row] = joyRowEval(c, row, g_joy.raw[g_joy.rowAxis[row]]);
}

int32_t rowRaw(int32_t row) {
    int32_t axis = g_joy.rowAxis[row];
    return axis >= 0 && axis < JOY_ROWS ? g_joy.raw[axis] : -1;
}

void readAllAxes(void) {
    joyDevicesRead();
    joyAxesFromStates(0xFFFF);
}

} // namespace

JoyRowFit joyRowFit(int32_t minimum, int32_t rest, int32_t maximum) {
    // Taken in 64 bits, since the distance between two int32_t values can overflow 32.
    int64_t span = static_cast<int64_t>(maximum) - minimum;
    JoyRowFit f{};
    f.lowEdge = static_cast<int32_t>(minimum + static_cast<int64_t>(percent2(span)));
    f.highEdge = static_cast<int32_t>(maximum - static_cast<int64_t>(percent2(span)));
    double u = f.lowEdge, o = rest, v = f.highEdge;
    // The parabola a*x*x + b*x + c through (low edge, -1), (rest, 0) and (high edge, 1). The
    // divisor is zero when two of the points coincide. For 0, 500, 1000 the edges are 20 and 980,
    // a is 0 and b is 1/480, so 980 reads 1 and 20 reads -1.
    double d = (o - u) * (u - v) * (o - v);
    if (d != 0.0) {
        double a = (2 * o - u - v) / d;
        double b = (v * v + u * u - 2 * o * o) / d;
        double c = o * (o * (u + v) - u * u - v * v) / d;
        // The slope of a parabola changes linearly, so a slope that is not negative at both edges
        // is not negative anywhere between them, and the axis cannot turn back.
        if (2 * a * u + b >= 0 && 2 * a * v + b >= 0) {
            f.a = static_cast<float>(a);
            f.b = static_cast<float>(b);
            f.c = static_cast<float>(c);
            return f;
        }
    }
    // A rest at an edge (a pedal) has no rising curve through the three points: linear from
    // the edge the rest lies away from, with a small dead zone at the rest.
    f.linear = true;
    // Example with minimum 0, rest 0, maximum 1000: the rest is farther from the high edge, so the
    // low edge becomes 20 and the high edge stays 980. The line then runs from 0 at 20 to 1 at
    // 980.
    if ((o - v) * (o - v) > (o - u) * (o - u))
        f.lowEdge = static_cast<int32_t>(
            rest + static_cast<int64_t>(percent2(static_cast<int64_t>(maximum) - rest)));
    else
        f.highEdge = static_cast<int32_t>(
            rest - static_cast<int64_t>(percent2(static_cast<int64_t>(rest) - minimum)));
    f.a = 0.0f;
    double width = static_cast<double>(f.highEdge) - f.lowEdge;
    // Edges that meet leave nothing to measure.
    f.b = width != 0.0 ? static_cast<float>(1.0 / width) : 0.0f;
    f.c = static_cast<float>(-static_cast<double>(f.lowEdge) * f.b);
    return f;
}

float joyRowEval(const JoyCalibration& cal, int32_t row, int32_t raw) {
    // -1 marks an axis without a reading; joyAxesFromStates turns a real reading of -1 into 0 to
    // keep the mark unambiguous.
    if (raw == -1 || row < 0 || row >= JOY_ROWS) return 0.0f;
    double range = static_cast<double>(cal.maximum[row]) - cal.minimum[row];
    double rest = cal.rest[row] == 0 ? 1.0 : cal.rest[row];
    // A row that has hardly been moved reads 0. A new row resting at 1000 has a range of 2, and 2
    // / 1000 is far below 0.2.
    if (range / rest < 0.2) return 0.0f;
    double x = raw;
    if (x < cal.lowEdge[row]) x = cal.lowEdge[row];
    if (x > cal.highEdge[row]) x = cal.highEdge[row];
    double value = cal.c[row] + x * (cal.b[row] + cal.a[row] * x);
    bool linear = (cal.linearMask >> row) & 1;
    // With the rest nearer the maximum the line would give 1 at rest, so it is turned over and the
    // resting pedal reads 0.
    if (linear && static_cast<int64_t>(cal.maximum[row]) - cal.rest[row] <
                      static_cast<int64_t>(cal.rest[row]) - cal.minimum[row])
        value = 1.0 - value;
    // Whatever a calibration holds, the readers get a value in range.
    if (!(value == value)) return 0.0f;
    return static_cast<float>(value < -1.0 ? -1.0 : (value > 1.0 ? 1.0 : value));
}

bool joyportBegin(int32_t useDirectInput) {
    if (g_joy.open) joyportEnd();
    // The force switch is set apart from opening, so it has to survive the reset of the whole
    // state.
    bool forceEnabled = g_joy.forceEnabled;
    g_joy = JoyPort{};
    g_joy.forceEnabled = forceEnabled;
    g_joy.ownDriver = useDirectInput != 1;
    if (g_joy.ownDriver) {
        // The maker's own driver does not exist here: its open fails as with no driver.
        int platform = 0; // 1: Windows 95
        osGetVersion(&platform, nullptr, nullptr);
        _Error(platform == 1 ? "bRet = pDevice.CreateFile(\"dave\")\n"
                             : "bRet = pDevice.CreateFile(\"ZADAZOZ\")\n");
    } else {
        joyDevicesOpen();
    }
    // Set before joyportClearEvents below, which does nothing on a closed port.
    g_joy.open = true;

    for (int32_t& r : g_joy.raw) r = -1;
    readAllAxes();
    JoyCalibration& c = g_joy.cal;
    for (int32_t i = 0; i < JOY_ROWS; i++) {
        // Only axes with a reading get a row, so rows are dense while axis numbers may have gaps;
        // rowAxis leads back from row to axis.
        if (g_joy.raw[i] == -1) continue;
        int32_t r = c.rowCount++;
        g_joy.rowAxis[r] = i;
        c.rest[r] = g_joy.raw[i];
        c.minimum[r] = g_joy.raw[i] - 1;
        c.maximum[r] = g_joy.raw[i] + 1;
        rowRecompute(r);
        c.deviceAxisMask |= 1u << i;
    }
    c.linearMask = 0;
    joyportClearEvents();
    return true;
}

void joyportEnd(void) {
    if (!g_joy.open) return;
    g_joy.open = false;
    joyDevicesClose();
}

int32_t joyportAxisCount(void) {
    return g_joy.open ? g_joy.cal.rowCount : 0;
}

void joyportPoll(void) {
    if (!g_joy.open) return;
    joyDevicesRead();
    joyAxesFromStates(g_joy.cal.deviceAxisMask);
    for (int32_t r = 0; r < g_joy.cal.rowCount; r++)
        g_joy.rowValue[r] = joyRowEval(g_joy.cal, r, rowRaw(r));
    uint32_t b = joyButtonsFromStates();
    uint32_t wasDown = g_joy.down;
    // A button counts only once it has differed from the baseline. One held down during
    // joyportClearEvents therefore gives no press or release when let go, and its next press is
    // the first event.
    g_joy.moved |= b ^ g_joy.baseline;
    g_joy.down = b & g_joy.moved;
    // Edges pile up over several polls until they are taken, so a short press is not lost to a
    // caller that looks less often.
    g_joy.pressed |= g_joy.down & ~wasDown;
    g_joy.released |= wasDown & ~g_joy.down;
}

void joyportClearEvents(void) {
    if (!g_joy.open) return;
    g_joy.moved = 0;
    // The baseline comes from the states last read; no device is read here.
    g_joy.baseline = joyButtonsFromStates();
    g_joy.down = g_joy.pressed = g_joy.released = 0;
}

float joyportAxis(int32_t row) {
    return validRow(row) ? g_joy.rowValue[row] : 0.0f;
}

bool joyportButtonDown(int32_t n) {
    return g_joy.open && n >= 0 && n < JOY_BUTTONS && ((g_joy.down >> n) & 1);
}

namespace {
bool takeEvent(uint32_t& set, int32_t n) {
    if (!g_joy.open || n < 0 || n >= JOY_BUTTONS) return false;
    bool on = (set >> n) & 1;
    // Asking uses the event up, and several presses before one call count as a single press.
    set &= ~(1u << n);
    return on;
}
} // namespace

bool joyportButtonPressed(int32_t n) {
    return takeEvent(g_joy.pressed, n);
}

bool joyportButtonReleased(int32_t n) {
    return takeEvent(g_joy.released, n);
}

int32_t joyportRawAxis(int32_t row) {
    return validRow(row) ? rowRaw(row) : 0;
}

int32_t joyportAxisMin(int32_t row) {
    // Without a valid row the minimum, centre and maximum read 1, 2 and 3, which keeps them in
    // order with a range that is not zero.
    return validRow(row) ? g_joy.cal.minimum[row] : 1;
}

int32_t joyportAxisMax(int32_t row) {
    return validRow(row) ? g_joy.cal.maximum[row] : 3;
}

int32_t joyportAxisCenter(int32_t row) {
    return validRow(row) ? g_joy.cal.rest[row] : 2;
}

void joyportCalibStart(int32_t row) {
    if (!validRow(row)) return;
    readAllAxes();
    JoyCalibration& c = g_joy.cal;
    c.rest[row] = rowRaw(row);
    // The range starts one step either side of the rest, so that joyportCalibExtend can widen it
    // from there.
    c.minimum[row] = c.rest[row] - 1;
    c.maximum[row] = c.rest[row] + 1;
    rowRecompute(row);
}

void joyportCalibExtend(int32_t row) {
    if (!validRow(row)) return;
    JoyCalibration& c = g_joy.cal;
    // Works on the last reading, so the port has to be polled between calls. From a start at 500,
    // readings of 100 and 900 widen 499..501 to 100..900.
    int32_t raw = rowRaw(row);
    if (raw == -1) {
        // With its bit cleared, joyportPoll no longer refreshes this axis.
        c.deviceAxisMask &= ~(1u << g_joy.rowAxis[row]);
        return;
    }
    if (raw < c.minimum[row]) {
        c.minimum[row] = raw;
        rowRecompute(row);
    }
    if (raw > c.maximum[row]) {
        c.maximum[row] = raw;
        rowRecompute(row);
    }
}

void joyportCalibSetCenter(int32_t row) {
    if (!validRow(row)) return;
    g_joy.cal.rest[row] = rowRaw(row);
    rowRecompute(row);
}
