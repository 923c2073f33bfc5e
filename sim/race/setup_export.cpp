// The setup sheet: the current setup written as text for the player to read or print.
#include "sim/race/race_local.h"

#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Prints the car's setup as a text sheet, one line at a time. The car is first read into
// g_setupData, then each value is split into whole and fractional parts to suit the message texts
// that serve as formats. Every write goes through one helper, and the first failure ends the
// export with false, leaving the lines already written in the file. The player's comment comes
// last, wrapped to a fixed width.
constexpr int kCommentWidth = 50;

// One formatted line; false (with the failure text, when there is one) when it was not written.
bool line(file_tag* f, const char* failure, const char* format, ...) {
    // Text that would not fit counts as a failure, so a cut line is not written. The format often
    // comes from msgText, so argument order and types must match those texts.
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof text) ||
        !libfileWrite(f, text, static_cast<uint32_t>(n))) {
        if (failure) _Error("%s\n", failure);
        return false;
    }
    return true;
}

// The sign is printed apart from the digits because -50 splits into 0 and 50, and the zero cannot
// carry the minus.
char signOf(int32_t v) {
    return v < 0 ? '-' : '+';
}

// Gives tenths of a percent: 1600 becomes 457, which the caller prints as 45 and 7.
int32_t percentOf3500(int32_t weight) {
    return weight * 1000 / 3500;
}

// Each pass prints one row and moves on by at least one character, so the loop ends. Spaces at the
// start of a row are dropped, while an empty line still prints as an empty row.
bool commentLines(file_tag* f, const char* text) {
    const char* p = text;
    for (;;) {
        while (*p == ' ') p++;
        if (!*p) return true;
        int len = 0, lastBlank = -1;
        while (p[len] && p[len] != '\n' && len < kCommentWidth) {
            if (p[len] == ' ' || p[len] == '\t') lastBlank = len;
            len++;
        }
        int next = len;
        if (p[len] == '\n') {
            next = len + 1;
        } else if (p[len] && len == kCommentWidth) {
            // The row is full and a blank follows, so the text ends neatly at the limit and that
            // blank is swallowed.
            if (p[len] == ' ' || p[len] == '\t') {
                next = len + 1;
            } else if (lastBlank > 0) {
                // The limit falls inside a word, so the row goes back to the last blank and the
                // word moves down. A word longer than the whole row has no blank to go back to and
                // is cut at the limit.
                len = lastBlank;
                next = lastBlank + 1;
            }
        }
        int shown = len;
        while (shown > 0 && p[shown - 1] == '\r') shown--;
        if (!line(f, "Couldn't write comment line.", "\t    %.*s \r\n", shown, p)) return false;
        p += next;
    }
}

const char* const kSwaySizes[6] = {"2 3/4", "3 inches", "3 1/4", "3 1/2", "3 3/4", "4 inches"};

} // namespace

const char* setupSwayBarText(int32_t rear, int32_t value) {
    // The front bar uses the first four sizes, the rear all six. Value 50 gives 51 * 3 / 100 = 1,
    // "3 inches", in front and 51 * 5 / 100 = 2, "3 1/4", at the rear.
    int32_t i = (value + 1) * (rear ? 5 : 3) / 100;
    if (i < 0) i = 0;
    if (i > (rear ? 5 : 3)) i = rear ? 5 : 3;
    return kSwaySizes[i];
}

bool setupExportText(file_tag* f) {
    if (!f) return false;
    setupFromCar();
    const SetupData& d = g_setupData;
    // Rows 0..3 are RF, RR, LR, LF; the sheet prints LF, LR, RR, RF.
    const int32_t* pr = d.pressure;
    const int32_t* sh = d.shock;
    int32_t lf = d.camber[3], rf = d.camber[0];
    int32_t rear = d.rearWeight, left = d.leftWeight, cross = d.crossWeight;
    // Cross weight is an offset from half of 3500: 0 gives 500, shown as 50.0, and 150 gives 542,
    // shown as 54.2.
    int32_t crossPct = (cross * 1000 + 1750000) / 3500;
    if (!line(f, "Couldn't write heading.", "%s", msgText(507))) return false;
    if (!line(f, "Couldn't write track name.", "\t%s\r\n", trackDesc().fullName)) return false;
    if (!line(f, "Couldn't write setup name.", msgText(508), setupName())) return false;
    if (!line(f, "Couldn't write tire designations.", "%s", msgText(509))) return false;
    if (!line(f, "Couldn't write tire pressures.", msgText(510), pr[3], pr[2], pr[1], pr[0]))
        return false;
    if (!line(f, "Couldn't write tire cambers.", msgText(511), signOf(lf), iabs(lf) / 100,
              iabs(lf) % 100, signOf(rf), iabs(rf) / 100, iabs(rf) % 100))
        return false;
    if (!line(f, "Couldn't write shock settings.", msgText(512), sh[3], sh[2], sh[1], sh[0]))
        return false;
    if (!line(f, "Couldn't write gear designations.", "%s", msgText(513))) return false;
    if (!line(f, "Couldn't write gear ratios.", msgText(514), d.gear[0] / 100, d.gear[0] % 100,
              d.gear[1] / 100, d.gear[1] % 100, d.gear[2] / 100, d.gear[2] % 100, d.gear[3] / 100,
              d.gear[3] % 100))
        return false;
    if (!line(f, "Couldn't write steering lock.", msgText(515), d.steeringLock)) return false;
    if (!line(f, "Couldn't write rear spoiler.", msgText(516), d.aero[1] / 100)) return false;
    if (!line(f, "Couldn't write weight jack heading.", "%s", msgText(517))) return false;
    if (!line(f, "Couldn't write rear weight jack.", msgText(518), rear, percentOf3500(rear) / 10,
              percentOf3500(rear) % 10))
        return false;
    if (!line(f, "Couldn't write left weight jack.", msgText(519), left, percentOf3500(left) / 10,
              percentOf3500(left) % 10))
        return false;
    if (!line(f, "Couldn't write cross weight jack.", msgText(520), cross, crossPct / 10,
              crossPct % 10))
        return false;
    if (!line(f, nullptr, msgText(523), d.grilleTape)) return false;
    if (!line(f, nullptr, msgText(522), setupSwayBarText(0, d.swayBar[0]),
              setupSwayBarText(1, d.swayBar[1])))
        return false;
    const char* comment = setupComment();
    if (comment && *comment) {
        if (!line(f, "Couldn't write comment header.", "%s", msgText(521))) return false;
        if (!commentLines(f, comment)) return false;
    }
    return true;
}
