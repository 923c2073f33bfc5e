// "WCALIB.VAL": the calibration record as it lies, checked against the attached axes.
#include "platform/input/joyport_local.h"

#include <bit>
#include <math.h>
#include <string.h>

static_assert(std::endian::native == std::endian::little, "the record is stored as it lies");

namespace {

bool writeRecord(file_tag* f, void* record) {
    return libfileWrite(f, record, sizeof(JoyCalibration));
}

bool finiteCoefficients(const JoyCalibration& c) {
    for (int32_t r = 0; r < JOY_ROWS; r++)
        if (!isfinite(c.a[r]) || !isfinite(c.b[r]) || !isfinite(c.c[r])) return false;
    return true;
}

} // namespace

bool joyportWriteCalibration(const char* fileName) {
    if (!g_joy.open) return false;
    g_joy.cal.magic = JOY_CALIBRATION_MAGIC;
    g_joy.cal.version = JOY_CALIBRATION_VERSION;
    // Through a temporary file, so that a failed save leaves the old calibration.
    if (!libfileSave(fileName, writeRecord, &g_joy.cal, false)) {
        DebugPrintf("couldn't write %s out\n", fileName);
        _Error("Unable to write calibration file\n");
        return false;
    }
    return true;
}

bool joyportReadCalibration(const char* fileName) {
    if (!g_joy.open) return false;
    // The port is opened again on every activation of the window: a missing file is told
    // once, not on each of them, until one is there again.
    static bool missingTold = false;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        if (!missingTold) _Error("Unable to open calibration file\n");
        missingTold = true;
        return false;
    }
    missingTold = false;
    JoyCalibration read;
    bool ok = libfileReadExact(f, &read, sizeof read);
    libfileClose(f);
    if (!ok) {
        _Error("Unable to read calibration file\n");
        return false;
    }
    // A coefficient that is not a number would reach every reading of the axis.
    if (read.magic != JOY_CALIBRATION_MAGIC || read.version != JOY_CALIBRATION_VERSION ||
        !finiteCoefficients(read)) {
        _Error("Invalid calibration file\n");
        return false;
    }
    if (read.deviceAxisMask != g_joy.cal.deviceAxisMask || read.rowCount != g_joy.cal.rowCount) {
        _Error("Devices don't match\n");
        return false;
    }
    g_joy.cal = read;
    for (int32_t r = 0; r < g_joy.cal.rowCount; r++)
        g_joy.rowValue[r] = joyRowEval(g_joy.cal, r, g_joy.raw[g_joy.rowAxis[r]]);
    return true;
}
