// The race status texts: car numbers and names, ordinals, lap times and speeds, gaps and the
// winning margin.
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "core/core_options.h"
#include "core/core_session.h"
#include "core/core_text.h"
#include "sim/data/data.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// The texts of the status are short: every buffer the screens pass holds at least this many
// bytes, and a long prefix is cut rather than written past it.
constexpr size_t TEXT_BYTES = 32;

// Used by leaderMarginText when the caller passes no buffer. It is shared, so the next such call
// overwrites the text an earlier one returned.
char s_marginText[TEXT_BYTES];

// Accepts 0 to 0xFFFFFF ms, which is 16777215 ms or a little over 279 minutes. The callers leave
// their text empty for a time outside that range.
bool timeShowable(int32_t ms) {
    return ms >= 0 && ms <= 0xFFFFFF;
}

const char* orEmpty(const char* s) {
    return s ? s : "";
}

} // namespace

char* carNumberTextHash(char* buffer, int32_t slot) {
    if (!buffer) return buffer;
    const int32_t number = carNumberOf(slot);
    char digits[4];
    carNumberText(digits, number);
    // The limit of 5 is '#', three digits and the terminator, so the caller needs only five bytes
    // here. A number of 110 or more goes without the '#', and empty digits give an empty text.
    snprintf(buffer, 5, "%s%s", digits[0] && number < 110 ? "#" : "", digits);
    return buffer;
}

char* carDriverNameText(char* buffer, int32_t slot) {
    if (!buffer) return buffer;
    buffer[0] = 0;
    // The buffer is emptied first, so a slot outside the field gives an empty name and not the
    // buffer's old contents.
    if (slot >= 0 && slot < RACE_CAR_SLOTS) rosterAbbreviatedName(slot, buffer);
    return buffer;
}

char* carMakeNameText(char* buffer, int32_t slot) {
    if (!buffer) return buffer;
    buffer[0] = 0;
    if (slot >= 0 && slot < RACE_CAR_SLOTS) rosterMakeShortName(slot, buffer);
    return buffer;
}

const char* ordinalSuffix(int32_t n) {
    // 11, 12 and 13 are kept out of the switch because their last digit would pick the wrong
    // suffix: 21 takes text 361, but 11 takes 364. Numbers below 1 or above 93 take 364 as well.
    if (n >= 1 && n <= 93 && (n < 11 || n > 13)) {
        switch (n % 10) {
        case 1: return msgText(361);
        case 2: return msgText(362);
        case 3: return msgText(363);
        default: break;
        }
    }
    return msgText(364);
}

void lapTimeText(char* buffer, const char* prefix, int32_t ms, bool withUnit) {
    if (!buffer) return;
    buffer[0] = 0;
    if (!timeShowable(ms)) return;
    // 83456 ms splits into 1, 23 and 456 and shows as 1:23.456. Below a minute the seconds lose
    // their leading zero, and only that form can carry the unit text.
    const int32_t minutes = ms / 60000, seconds = ms / 1000 % 60, milli = ms % 1000;
    if (minutes > 0)
        snprintf(buffer, TEXT_BYTES, "%s%d:%02d.%03d", orEmpty(prefix), minutes, seconds, milli);
    else
        snprintf(buffer, TEXT_BYTES, "%s%d.%03d%s", orEmpty(prefix), seconds, milli,
                 withUnit ? msgText(366) : "");
}

void lapSpeedText(char* buffer, const char* prefix, int32_t ms, bool withUnit) {
    if (!buffer) return;
    buffer[0] = 0;
    // Times under a second are refused along with the unshowable ones, which also keeps a zero out
    // of the division below.
    if (!timeShowable(ms) || ms < 1000) return;
    // Thousandths of a mile per hour; the product does not fit 32 bits.
    const int64_t speed = static_cast<int64_t>(trackDesc().lengthThousandths) * 3600000 / ms;
    // The speed must fit 32 bits before it is split and narrowed. A length of 2500 thousandths
    // lapped in 45000 ms gives 200000, shown as 200.000.
    if (speed <= 0 || speed > INT32_MAX) return;
    snprintf(buffer, TEXT_BYTES, "%s%d.%03d%s", orEmpty(prefix), static_cast<int32_t>(speed / 1000),
             static_cast<int32_t>(speed % 1000), withUnit ? msgText(365) : "");
}

void lapTimeOrSpeedText(char* buffer, const char* prefix, int32_t ms, bool withUnit) {
    if (g_gameOptions.lapDisplay != 0)
        lapTimeText(buffer, prefix, ms, withUnit);
    else
        lapSpeedText(buffer, prefix, ms, withUnit);
}

void gapText(char* buffer, const char* lapPrefix, int32_t laps, const char* timePrefix,
             int32_t ms) {
    if (!buffer) return;
    buffer[0] = 0;
    // Whole laps take precedence over the time: with laps above zero, ms is not looked at. A
    // negative lap count leaves the text empty.
    if (laps > 0) {
        snprintf(buffer, TEXT_BYTES, "%s%dL", orEmpty(lapPrefix), laps);
        return;
    }
    if (laps < 0 || !timeShowable(ms) || ms > 0xFFFFFF - 50) return;
    // Half a tenth is added before the split so that rounding carries into seconds and minutes:
    // 59960 becomes 60010 and shows as 1:00.0, not 59.10. The check above keeps the sum within the
    // showable range.
    const int32_t t = ms + 50;
    const int32_t minutes = t / 60000, seconds = t / 1000 % 60, tenths = t % 1000 / 100;
    if (minutes > 0)
        snprintf(buffer, TEXT_BYTES, "%s%d:%02d.%1d", orEmpty(timePrefix), minutes, seconds,
                 tenths);
    else
        snprintf(buffer, TEXT_BYTES, "%s%d.%1d", orEmpty(timePrefix), seconds, tenths);
}

char* leaderMarginText(char* buffer) {
    char* out = buffer ? buffer : s_marginText;
    out[0] = 0;
    RaceCar* top[2] = {};
    // With fewer than two cars in the result order there is no margin, and the text stays empty.
    if (raceResultOrder(top, 2) < 2) return out;
    const RaceCar *leader = top[0], *second = top[1];
    // A client counts the laps down as the host counted them.
    const int32_t laps =
        netRole() == NET_SLAVE ? carLapsBehindLeader(second) : carLapsBehind(leader, second);
    if (laps > 0) {
        snprintf(out, TEXT_BYTES, "%d%c", laps, 'L');
        return out;
    }
    const int32_t ms = leaderMarginMs();
    if (!timeShowable(ms)) return out;
    const int32_t minutes = ms / 60000, seconds = ms / 1000 % 60, milli = ms % 1000;
    if (minutes > 0)
        snprintf(out, TEXT_BYTES, "%s%d:%02d.%03d", "", minutes, seconds, milli);
    else
        snprintf(out, TEXT_BYTES, "%s%d.%03d%s", "", seconds, milli, msgText(366));
    return out;
}
