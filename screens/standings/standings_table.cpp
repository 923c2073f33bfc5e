// The standings table: one row per car copied from the race state (or from a season race's
// record), and the texts of its columns.
#include "screens/standings/standings_local.h"

#include <stdio.h>
#include <algorithm>
#include <string.h>

#include "net/net.h"

// Copies cars into a fixed array of rows, then turns single rows into column texts, so the text
// code reads the rows and not the cars. standingsClear has to run before a fill: the fills write
// just the rows they have a car for, and set only some fields of those. The live fills go through
// the running order or the qualifying table; with standingsSeasonView set, qualifying, race end
// and the analysis read g_raceStats instead.
StandingsRow standingsRows[STANDINGS_ROWS];
int32_t standingsRowCount = 0;
uint8_t standingsKind = STANDINGS_NONE;
bool standingsSeasonView = false;
std::atomic<bool> standingsLeaveRequested{false};
int32_t standingsLeaderLap = 0;

namespace {

enum { OUT_TEXTS = 24, OUT_FIRST_MESSAGE = 714 };

// Clamps to what the 16-bit row fields can hold: -5 becomes 0 and 40000 becomes 32767 instead of
// wrapping.
int16_t nonNegative(int32_t v) {
    return (int16_t)(v < 0 ? 0 : v > 32767 ? 32767 : v);
}

// The target must hold STANDINGS_NAME bytes; longer text is cut and still terminated, and null
// gives an empty name.
void copyName(char* out, const char* text) {
    snprintf(out, STANDINGS_NAME, "%s", text ? text : "");
}

// The cars of the running order, leader first; the pace car takes no place. A client shows
// the host's places as they came.
template <class F> void walkRunningOrder(F each) {
    RaceCar* cars[RACE_CAR_SLOTS];
    // The smaller of the two sizes is the limit, so a place fits both this local array and
    // standingsRows, which the callbacks index without a check of their own.
    const int32_t n = raceResultOrder(cars, std::min<int32_t>(STANDINGS_ROWS, RACE_CAR_SLOTS));
    for (int32_t place = 0; place < n; ++place) each(place, cars[place], raceCarSlot(cars[place]));
}

// The leader as this machine's standings show it.
const RaceCar* standingsLeader() {
    RaceCar* leader = nullptr;
    return raceResultOrder(&leader, 1) == 1 ? leader : nullptr;
}

void fillIdentity(StandingsRow& r, int32_t slot, bool fullName) {
    r.slot = (uint8_t)slot;
    r.carNumber = rosterCarNumber(slot);
    if (fullName) {
        copyName(r.name, rosterDriverName(slot));
    } else {
        char name[64] = "";
        rosterAbbreviatedName(slot, name);
        copyName(r.name, name);
    }
}

} // namespace

// Returns a place counted from 1, or 0 when the slot is not in the running order. The walk goes on
// after a match because the count has to cover the whole field.
int32_t standingsRunningPlace(int32_t slot, int32_t* fieldSize) {
    int32_t place = 0, count = 0;
    walkRunningOrder([&](int32_t at, RaceCar*, int32_t s) {
        ++count;
        if (s == slot) place = at + 1;
    });
    if (fieldSize) *fieldSize = count;
    return place;
}

const char* standingsOutText(int32_t code) {
    // The message texts run from "Running" to "Gasket", then "DQ" and "DNS": a car that
    // withdrew (21) has no text of its own there.
    if (code < 0 || code >= OUT_TEXTS) return "";
    if (code < 21) return msgText(OUT_FIRST_MESSAGE + code);
    if (code == 21) return "DNF";
    // Code 21 uses up no message, so later codes move down by one: 20 reads message 734 and 22
    // reads 735.
    return msgText(OUT_FIRST_MESSAGE + code - 1);
}

void standingsAfterEventsText(char* out, size_t size, int32_t done) {
    // Message 610 is itself the format string and receives the count as its one integer argument,
    // so its text has to suit that.
    if (done == 1)
        snprintf(out, size, "Current after 1 event");
    else
        snprintf(out, size, msgText(610), done);
}

void standingsClear(int32_t count) {
    standingsRowCount = count < 0 ? 0 : count > STANDINGS_ROWS ? STANDINGS_ROWS : count;
    // Every row is reset, not just the first count, because the running-order fills are not
    // bounded by standingsRowCount.
    for (StandingsRow& r : standingsRows) {
        memset(&r, 0, sizeof r);
        // Slot 0 is a valid car, so the zeroed row needs this marker to read as empty; the times
        // likewise need an explicit "no time".
        r.slot = STANDINGS_EMPTY_SLOT;
        r.gapMs = RACE_NO_TIME;
        r.timeMs = RACE_NO_TIME;
    }
}

void standingsFillPractice(void) {
    walkRunningOrder([](int32_t place, RaceCar* car, int32_t slot) {
        StandingsRow& r = standingsRows[place];
        fillIdentity(r, slot, false);
        r.position = (uint8_t)(place + 1);
        // In practice this field holds the laps a car has left, not the laps it has run.
        r.laps = nonNegative(rulesLapsLeft(car));
        r.timeMs = carBestLapTime(car);
    });
}

void standingsFillQualifying(void) {
    if (!standingsSeasonView) {
        // The loop ends at standingsRowCount, so the count must be set before this fill.
        for (int32_t i = 0; i < standingsRowCount; ++i) {
            const int32_t slot = qualTableSlotAt(i);
            // A place without a valid slot leaves its row as it was cleared; later cars do not
            // move up.
            if (slot < 0 || slot >= STANDINGS_EMPTY_SLOT) continue;
            StandingsRow& r = standingsRows[i];
            fillIdentity(r, slot, false);
            r.position = (uint8_t)(i + 1);
            r.timeMs = qualTableTimeAt(i);
        }
        return;
    }
    const int32_t stored = seasonCarSlots() - 1;
    for (int32_t i = 0; i < stored && i < STANDINGS_ROWS; ++i) {
        const RaceStatsRow& s = g_raceStats.cars[i];
        if (s.slot >= STANDINGS_EMPTY_SLOT) continue;
        // The stored place comes from a file: a place beyond the table keeps the row's own.
        const int32_t place = s.qualPosition;
        // A stored place of 5 goes to row 4; a place of 0 in record 7 falls back to row 7, shown
        // as position 8. If two records reach the same row, the later one replaces the earlier.
        const int32_t at = place >= 1 && place <= STANDINGS_ROWS ? place - 1 : i;
        StandingsRow& r = standingsRows[at];
        fillIdentity(r, s.slot, false);
        r.position = (uint8_t)(place >= 1 && place <= STANDINGS_ROWS ? place : i + 1);
        r.timeMs = s.qualTime;
    }
}

void standingsFillRace(void) {
    RaceCar* leader = nullptr;
    walkRunningOrder([&](int32_t place, RaceCar* car, int32_t slot) {
        // The walk starts with the leader, so the first car seen is the one kept.
        if (!leader) leader = car;
        StandingsRow& r = standingsRows[place];
        fillIdentity(r, slot, false);
        r.position = (uint8_t)(place + 1);
        r.outCode = (uint8_t)carOutCode(car);
        r.laps = nonNegative(carRaceLaps(car));
        // A car that is out keeps the cleared values: no laps down and no gap.
        if (r.outCode == 0) {
            r.lapsDown = (int16_t)carLapsBehindLeader(car);
            // A time gap is stored only for cars not lapped; for the others the laps down stand in
            // its place.
            r.gapMs = r.lapsDown > 0 ? RACE_NO_TIME : carGapToLeader(car);
        }
        r.inPits = carPitStopState(car) != 0 ? 1 : 0;
    });
    if (leader) {
        standingsRows[0].lapsDown = 0;
        // In row 0 this field carries the leader's average lap time, since the leader has no gap
        // to itself. It must be told apart by row, as statusText does.
        standingsRows[0].gapMs = carAvgLapTime(leader);
        standingsLeaderLap = carLapsToGo(leader);
    }
}

// Full points need 394 miles; from 250 miles two thirds are given, below that one third. 200
// points become 133 or 66, as the division drops the fraction. Negative points count as 0.
int32_t standingsScalePoints(int32_t points, int64_t distanceMiles) {
    const uint32_t p = (uint32_t)(points < 0 ? 0 : points);
    if (distanceMiles < 250) return (int32_t)(p / 3);
    if (distanceMiles < 394) return (int32_t)(2 * p / 3);
    return (int32_t)p;
}

void standingsFillRaceEnd(void) {
    const bool client = netRole() == NET_SLAVE;
    if (standingsSeasonView) {
        const int32_t stored = seasonCarSlots() - 1;
        for (int32_t i = 0; i < stored && i < STANDINGS_ROWS; ++i) {
            const RaceStatsRow& s = g_raceStats.cars[i];
            if (s.slot >= STANDINGS_EMPTY_SLOT) continue;
            StandingsRow& r = standingsRows[i];
            fillIdentity(r, s.slot, true);
            r.startPosition = s.qualPosition;
            r.position = (uint8_t)(i + 1);
            r.timeMs = s.qualTime;
            r.laps = nonNegative(s.laps);
            r.lapsLed = nonNegative(s.lapsLed);
            r.outCode = s.outCode;
            // Stored points are copied unchanged; only the live branch below scales by distance.
            r.points = s.points;
            copyName(r.owner, client ? "" : rosterOwnerName(s.slot));
        }
        return;
    }
    const TrackDescription& t = trackDesc();
    // The cast comes first so that the product is 64 bits wide. Fractions of a mile are dropped:
    // 167 laps of 1500 thousandths give 250, while 166 laps give 249 and fall into the lower
    // points step.
    const int64_t distance = (int64_t)t.raceLaps * t.lengthThousandths / 1000;
    walkRunningOrder([&](int32_t place, RaceCar* car, int32_t slot) {
        StandingsRow& r = standingsRows[place];
        fillIdentity(r, slot, true);
        r.position = (uint8_t)(place + 1);
        r.startPosition = (uint8_t)carStartPosition(car);
        r.timeMs = qualTableTimeOf(slot);
        r.laps = nonNegative(carRaceLaps(car));
        r.lapsLed = nonNegative(carLapsLed(car));
        r.outCode = (uint8_t)carOutCode(car);
        // Only disqualification takes the points away; a car out for another reason still scores
        // for its place.
        r.points = r.outCode == CAR_DISQUALIFIED
                       ? 0
                       : standingsScalePoints(seasonPointsForPosition(slot, place), distance);
        copyName(r.owner, client ? "" : rosterOwnerName(slot));
    });
}

// ---- the texts of the columns ----

namespace {

// The first state that applies wins: out, in the pits, laps down, then time gap. Some paths write
// nothing, so the caller must have emptied the 64-byte buffer.
void statusText(const StandingsRow& r, int32_t row, char* out) {
    if (r.outCode != 0) {
        snprintf(out, 64, "%s", standingsOutText(r.outCode));
        return;
    }
    if (r.inPits) {
        snprintf(out, 64, "Pit");
        return;
    }
    if (r.lapsDown > 0) {
        snprintf(out, 64, "-%d%c", r.lapsDown, 'L');
        return;
    }
    if (r.lapsDown < 0 || r.gapMs < 0 || r.gapMs > 0xFFFFFF) return;
    if (row == 0) {
        // The leader gets a bare dash, and only once a lap has been counted.
        if (r.laps > 0) snprintf(out, 64, "-");
        return;
    }
    // Adding 50 ms before the split rounds to the nearest tenth and lets it carry: 59960 ms
    // becomes 60010 and prints as "-1:00.0", not as 60 seconds.
    const int32_t s = (r.gapMs + 50) / 1000;
    const int32_t tenths = (r.gapMs + 50) % 1000 / 100;
    const int32_t minutes = s / 60;
    if (minutes > 0)
        snprintf(out, 64, "-%d:%02d.%1d", minutes, s % 60, tenths);
    else
        snprintf(out, 64, "-%d.%1d", s, tenths);
}

} // namespace

void standingsCellText(int32_t row, int32_t column, char* out) {
    // Emptied first, so a row outside the table, an unknown column or a time out of range yields
    // blank text. The buffer needs at least 64 bytes.
    out[0] = 0;
    if (row < 0 || row >= STANDINGS_ROWS) return;
    const StandingsRow& r = standingsRows[row];
    switch (column) {
    case COL_START: snprintf(out, 64, "%d", r.startPosition); break;
    case COL_POSITION: snprintf(out, 64, "%d", r.position); break;
    case COL_LAPS: snprintf(out, 64, "%d", r.laps); break;
    case COL_LED: snprintf(out, 64, "%d", r.lapsLed); break;
    case COL_STATUS: statusText(r, row, out); break;
    case COL_TIME:
        // Times under one second or above 0xFFFFFF ms leave the cell blank.
        if (r.timeMs >= 1000 && r.timeMs <= 0xFFFFFF) lapTimeOrSpeedText(out, "", r.timeMs, false);
        break;
    case COL_POINTS: snprintf(out, 64, "%d", r.points); break;
    case COL_OUT: snprintf(out, 64, "%s", standingsOutText(r.outCode)); break;
    case COL_NAME: snprintf(out, 64, "%s", r.name); break;
    case COL_OWNER: snprintf(out, 64, "   %s", r.owner); break;
    case COL_NUMBER: carNumberText(out, r.carNumber); break;
    default: break;
    }
}

// ---- the race analysis ----

void standingsAnalysisCompute(RaceAnalysis* out) {
    memset(out, 0, sizeof *out);
    if (standingsSeasonView) {
        const RaceStatsHeader& h = g_raceStats.header;
        lapTimeText(out->raceTime, "", h.raceTime, true);
        lapSpeedText(out->avgSpeed, "", h.avgLapTime, true);
        // The precision stops the read at the end of the header's array, even if the stored text
        // fills it without a terminator.
        snprintf(out->margin, sizeof out->margin, "%.*s", (int)sizeof h.margin, h.margin);
        snprintf(out->cautions, sizeof out->cautions, "%d", h.cautions);
        snprintf(out->leadChanges, sizeof out->leadChanges, "%d", h.leadChanges);
        snprintf(out->weather, sizeof out->weather, "%.*s", (int)sizeof h.weather, h.weather);
        return;
    }
    lapTimeText(out->raceTime, "", leaderLapStamp(), true);
    const RaceCar* leader = standingsLeader();
    // With no car in the order, the "no time" value is passed on in place of an average.
    lapSpeedText(out->avgSpeed, "", leader ? carAvgLapTime(leader) : RACE_NO_TIME, true);
    char margin[64] = "";
    leaderMarginText(margin);
    // The text is built in a larger local buffer and at most 31 characters of it are kept.
    snprintf(out->margin, sizeof out->margin, "%.31s", margin);
    snprintf(out->cautions, sizeof out->cautions, "%d", raceCautionCount());
    snprintf(out->leadChanges, sizeof out->leadChanges, "%d", raceLeadChanges());
    char weather[128] = "";
    weatherText(weather);
    snprintf(out->weather, sizeof out->weather, "%.63s", weather);
}
