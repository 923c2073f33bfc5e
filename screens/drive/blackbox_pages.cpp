// The blackbox: the selected page's values worked out on the tick thread and published once
// per drawn frame, and the pit requests the panels' keys edit for the next stop.
#include "screens/drive/drive_local.h"

#include "sim/data/data.h"
#include "sound/spotter/spotter.h"
#include "world3d/world3d.h"

#include <stdlib.h>
#include <string.h>

// Fills one of nine page records for the panel in use and turns key presses into edits of the pit
// requests. blackboxSetPage picks the page, blackboxPageTick fills its working copy, and
// blackboxPagePublish copies that record and its number to the published copy, by which keys are
// then interpreted. The page choice, scroll, selected wheels and title countdown share s_bb, which
// blackboxBegin resets. The requests live outside it, in pitRequests and g_pitRequestExtra, so
// they keep their values until blackboxPitRequestsReset loads them afresh from the car's setup.
PitRequestExtra g_pitRequestExtra = {3, 0};

namespace {

// Windows virtual-key codes, not characters: the comma key is 0xBC here, while the character ','
// is 0x2C.
enum { VK_RETURN = 0x0D, VK_SPACE = 0x20, VK_SHIFT = 0x10, VK_COMMA = 0xBC, VK_PERIOD = 0xBE };
// The values of sessionCurKind() that the pages tell apart. Any other kind gets a standings page
// with just the player's own row.
enum { SESSION_SINGLE = 1, SESSION_PRACTICE = 2, SESSION_QUALIFY = 4, SESSION_RACE = 5 };
// The gap round the player is timed at no less than this speed (track units per step).
constexpr int32_t AROUND_MIN_SPEED = 35160;

// Page type 0 means no page. A scroll of -1 asks the next standings fill to centre on the player.
// The title countdown starts at -1, which the tick leaves alone because it lowers only values
// above 0; the panels test it against 0, so -1 counts as title showing until a page is chosen.
struct Blackbox {
    int32_t workingType = 0, publishedType = 0;
    BlackboxPages working{}, published{};
    int32_t wheelTyres = 0, wheelJacks = 0;
    int32_t standingsMode = 0; // 1 round the player
    int32_t scroll = -1;
    bool scrollNeeded = false;
    int32_t titleCountdown = -1;
    bool compareEarlier = false;
} s_bb;

// The setup functions take screen rows (0..3 are wheels LF, RR, RF, LR).
int32_t rowOf(int32_t wheel) {
    // Wheel index 0 is screen row 2, 1 is row 1, 2 is row 3 and 3 is row 0. The page records and
    // pitRequests are indexed by wheel, so a setup call given the bare index would read another
    // wheel; the mask keeps the index inside the table.
    static const int32_t kRows[4] = {2, 1, 3, 0};
    return kRows[wheel & 3];
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

RaceCar* player(void) {
    return g_playerCar;
}

// ---- page 1: the cars ahead and behind ----

void fillRace(PageRace& p) {
    RaceCar* me = player();
    // The neighbours start as slot -1 with no time, so the early return below leaves a complete
    // record when the session is not a race or there is no player.
    p.session = sessionCurKind();
    p.aheadSlot = p.behindSlot = -1;
    p.aheadLaps = p.behindLaps = 0;
    p.aheadTime = p.behindTime = BB_NO_TIME;
    p.lastLap = carLastLapTime(me);
    p.notAvailable = timeNotAvailable();
    p.lapCount = me ? carCurrentLap(me) : 0;
    p.lapTotal = raceTotalLaps();
    const RaceCar* leader = raceOrderHead();
    p.leaderLaps = leader ? rulesLapsCompleted(leader) : 0;
    p.playerOut = me && carOutCode(me) != 0;
    // Race and qualifying each have their own order; in other sessions, or without a player, the
    // place is 0.
    p.place = !me                            ? 0
              : p.session == SESSION_RACE    ? carRunningPosition(me)
              : p.session == SESSION_QUALIFY ? carQualPosition(me)
                                             : 0;
    if (p.session != SESSION_RACE || !me) return;
    const int32_t* order = runningOrderSlots();
    // Positions count from 1 and the order array from 0. In third place at is 2, so the car ahead
    // is order[1] and the one behind order[3]; the leader has at 0 and nobody ahead. A position of
    // 0 gives -1, which both tests below refuse. Slot 0 in the array stands for no car.
    const int32_t at = carRunningPosition(me) - 1;
    if (at > 0 && order[at - 1] != 0) {
        const RaceCar* a = raceCarAt(order[at - 1]);
        p.aheadSlot = order[at - 1];
        // The car in front is the first argument in both blocks, so the player comes second here
        // and first for the car behind.
        p.aheadLaps = carLapsBehind(a, me);
        p.aheadTime = carGapMs(a, me);
    }
    if (at >= 0 && at + 1 < RACE_CAR_SLOTS && order[at + 1] != 0) {
        const RaceCar* b = raceCarAt(order[at + 1]);
        p.behindSlot = order[at + 1];
        p.behindLaps = carLapsBehind(me, b);
        p.behindTime = carGapMs(me, b);
    }
}

// ---- page 2: the standings ----

void clearRows(PageStandings& p) {
    // All the rows are reset, not just the used ones, so a shorter list leaves no drivers of a
    // longer one behind.
    for (StandingsRow& r : p.rows) r = StandingsRow{BB_NO_DRIVER, 0, 0, 0, BB_NO_TIME, 0, 0};
    p.count = 0;
    p.playerRow = -1;
}

// Appends a row and notes its index if it is the player's. Rows past RACE_CAR_SLOTS are dropped,
// which keeps the write inside the array.
void addRow(PageStandings& p, const StandingsRow& r) {
    if (p.count >= RACE_CAR_SLOTS) return;
    if (r.slot == playerCarSlot()) p.playerRow = p.count;
    p.rows[p.count++] = r;
}

// Lists the cars by where they are on the track, starting with the one ahead of the player and
// stepping back round the ring. The walk ends on returning to the start, on a null neighbour, or
// after RACE_CAR_SLOTS cars, so a ring that never closes cannot hang it.
void fillAround(PageStandings& p, const RaceCar* me) {
    // The floor keeps a stopped or crawling player from causing a division by zero or enormous
    // gaps.
    const int32_t speed = me->speed > AROUND_MIN_SPEED ? me->speed : AROUND_MIN_SPEED;
    const RaceCar* start = carRingAhead(me);
    if (!start) start = me;
    const RaceCar* c = start;
    for (int32_t n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        StandingsRow r{};
        r.slot = raceCarSlot(c);
        r.place = carRunningPosition(c);
        const int64_t gap = trackDeltaSigned(me->distance, c->distance);
        // Distance over speed gives steps, and 15 steps make a second, so the result is in
        // milliseconds: at speed 35160 a gap of 527400 units gives 527400 * 1000 / 527400 = 1000.
        // The product is taken in 64 bits because a gap above about 2.1 million units would
        // overflow 32.
        r.time = int32_t(gap * 1000 / (int64_t(speed) * 15));
        // Set when exactly one of the two cars has a pit stop under way, since the gap between
        // them then says little; two cars both stopping leave it clear.
        r.pit = (carPitStopState(c) != 0) != (carPitStopState(me) != 0);
        r.posDiff = carPositionDiff(c, me);
        addRow(p, r);
        c = carRingBehind(c);
        if (c == start) break;
    }
}

void fillStandings(PageStandings& p) {
    clearRows(p);
    RaceCar* me = player();
    p.session = sessionCurKind();
    const bool shift = kbdIsDown(VK_SHIFT);
    // Shift shows the other mode while it is held and leaves the stored choice as it was.
    const int32_t mode = shift ? 1 - s_bb.standingsMode : s_bb.standingsMode;
    // The ring view needs a player to measure from and is refused in single and qualifying
    // sessions, which fall through to their own lists.
    p.around = mode == 1 && p.session != SESSION_SINGLE && p.session != SESSION_QUALIFY && me;
    if (p.around) {
        fillAround(p, me);
    } else if (p.session == SESSION_QUALIFY) {
        for (int32_t i = 0; i < qualTableCount(); ++i) {
            const int32_t slot = qualTableSlotAt(i);
            addRow(p, StandingsRow{slot, i + 1, 0, 0, qualTableTimeAt(i), 0, 0});
        }
    } else if (p.session == SESSION_PRACTICE || p.session == SESSION_RACE) {
        const int32_t* order = runningOrderSlots();
        // The running order ends at the first slot 0, or at the array's size when it is full.
        for (int32_t i = 0; i < RACE_CAR_SLOTS && order[i] != 0; ++i) {
            const RaceCar* c = raceCarAt(order[i]);
            StandingsRow r{order[i], i + 1, 0, 0, BB_NO_TIME, 0, 0};
            if (p.session == SESSION_PRACTICE) {
                r.time = carBestLapTime(c);
            } else {
                r.outCode = carOutCode(c);
                // An out car gets -1 laps and no time. A lapped car shows its laps in place of a
                // time, so only cars on the leader's lap have a gap.
                r.laps = r.outCode ? -1 : carLapsBehindLeader(c);
                r.time = r.outCode || r.laps > 0 ? BB_NO_TIME : carGapToLeader(c);
                r.pit = c && c->inPitArea;
            }
            addRow(p, r);
        }
    } else if (me) {
        addRow(p, StandingsRow{raceCarSlot(me), 1, 0, 0, carBestLapTime(me), 0, 0});
    }
    // The view keeps the player's row in it.
    const int32_t shown = blackboxRowsShown();
    // The first row of the last full view: 20 rows with 7 shown give 13, and a list that fits
    // gives 0.
    const int32_t last = p.count > shown ? p.count - shown : 0;
    if (s_bb.scroll == -1) {
        // With 20 rows, 7 shown and the player in row 10, the view starts at 10 - 3 = 7. The
        // branch below recentres the same way once the player's row leaves the view, including
        // after a scroll key has moved it out.
        s_bb.scroll = clampInt((p.playerRow < 0 ? 0 : p.playerRow) - shown / 2, 0, last);
    } else if (p.playerRow >= 0 && p.count > shown &&
               (p.playerRow < s_bb.scroll || p.playerRow >= s_bb.scroll + shown)) {
        s_bb.scroll = clampInt(p.playerRow - shown / 2, 0, last);
    }
    // The list may have shrunk since the last tick, so an old scroll is brought back into range
    // even when nothing was recentred.
    s_bb.scroll = clampInt(s_bb.scroll, 0, last);
    p.scroll = s_bb.scroll;
}

// ---- pages 3 to 9: fuel, tyres, weight, jacks, grille, the stop ----

int32_t fillTo(void) {
    // A request of -1 means that none was made, and the default fill stands in for it.
    return pitRequests.fuelToAdd == -1 ? pitRequests.defaultFuel : pitRequests.fuelToAdd;
}

// Fuel is counted in hundredths of a gallon. Tenths are rounded by adding 5 first: 1236 becomes
// 124 and 1234 becomes 123.
void fillFuel(PageFuel& p) {
    p.fuel = setupFuelLevel();
    p.fuelTenths = (p.fuel + 5) / 10;
    p.mileage = crewChiefFuelMileage();
    p.lapsLeft = crewChiefFuelLapsLeft();
    p.suggested = pitRequests.defaultFuel;
    p.request = pitRequests.fuelToAdd;
}

// The page keeps wheel order, so each index goes through rowOf before the temperatures are asked
// for.
void fillTemps(PageTemps& p) {
    for (int32_t w = 0; w < 4; ++w)
        playerTireTemps(rowOf(w), &p.temp[w][0], &p.temp[w][1], &p.temp[w][2]);
}

void fillTyres(PageTyres& p) {
    p.selected = s_bb.wheelTyres;
    p.selection = g_pitRequestExtra.selection;
    for (int32_t w = 0; w < 4; ++w) {
        p.life[w] = tireWearPercent(rowOf(w));
        p.change[w] = pitRequests.changeTyre[w];
        p.pressure[w] = pitRequests.pressure[w];
    }
}

bool carDamaged(void) {
    const RaceCar* me = player();
    return me && carNeedsRepair(me);
}

// Compares the requests with the car's present setup, so the page can point out what the stop
// would alter. One differing wheel is enough to set the pressure or jack flag. The gallons are
// cut, not rounded: 1550 reads 15.
void fillSummary(PageSummary& p) {
    p.fuelGallons = fillTo() / 100;
    p.selection = g_pitRequestExtra.selection;
    p.pressuresDiffer = p.jacksDiffer = 0;
    for (int32_t w = 0; w < 4; ++w) {
        if (pitRequests.pressure[w] != setupTirePressure(rowOf(w))) p.pressuresDiffer = 1;
        if (pitRequests.shock[w] != setupShockShown(rowOf(w))) p.jacksDiffer = 1;
    }
    p.staggerDiffers = pitRequests.stagger != setupStagger();
    p.crossDiffers = pitRequests.crossWeight != setupCrossWeight();
    // A repair time belongs to the stop in progress, so it is dropped once the car is no longer in
    // one. That happens as this page is filled.
    if (!carPitStopState(player())) g_pitRequestExtra.repairTime = 0;
    p.repairTime = g_pitRequestExtra.repairTime;
    p.damaged = carDamaged();
    p.doRepairs = pitRequests.noRepair == 0;
}

// Writes only the record of the given type. Type 0 and unknown types change nothing, so the
// records of other pages keep their last values.
void fillPage(int32_t type, BlackboxPages& p) {
    switch (type) {
    case 1: fillRace(p.race); break;
    case 2: fillStandings(p.standings); break;
    case 3: fillFuel(p.fuel); break;
    case 4: fillTemps(p.temps); break;
    case 5: fillTyres(p.tyres); break;
    case 6:
        p.cross.current = setupCrossWeight();
        p.cross.currentPct = setupCrossWeightPct();
        p.cross.request = pitRequests.crossWeight;
        break;
    case 7:
        p.jacks.selected = s_bb.wheelJacks;
        for (int32_t w = 0; w < 4; ++w) p.jacks.jack[w] = pitRequests.shock[w];
        break;
    case 8:
        p.grille.current = setupGrilleTape();
        p.grille.request = pitRequests.grilleTape;
        break;
    case 9: fillSummary(p.summary); break;
    default: break;
    }
}

// ---- the pit-adjust keys ----

// The change flags follow the selection; a tyre no longer changed keeps its pressure, and
// only a change of all four keeps a stagger request.
void applySelection(void) {
    // Bit 1 of the selection is the left side and bit 2 the right: 0 changes nothing, 1 the left
    // tyres, 2 the right and 3 all four.
    const int32_t sel = g_pitRequestExtra.selection;
    for (int32_t w = 0; w < 4; ++w) {
        const int32_t side = w == WHEEL_RF || w == WHEEL_RR ? 2 : 1;
        const int32_t change = (sel & side) ? 1 : 0;
        if (!change) pitRequests.pressure[w] = setupTirePressure(rowOf(w));
        pitRequests.changeTyre[w] = change;
    }
    if (sel != 3) pitRequests.stagger = setupStagger();
}

// Moves one wheel's pressure within 30 to 60 and books that tyre's change with it, since a tyre
// left on the car keeps its present pressure. The selection gains that wheel's side.
void changePressure(int32_t wheel, int32_t delta) {
    int32_t& p = pitRequests.pressure[wheel];
    p = clampInt(p + delta, 30, 60);
    pitRequests.changeTyre[wheel] = 1;
    g_pitRequestExtra.selection |= wheel == WHEEL_RF || wheel == WHEEL_RR ? 2 : 1;
}

void changeFill(int32_t delta) {
    // Starting from fillTo turns an unset request into an explicit one: a default of 1800 and one
    // step up store 1900. With 1550 in the tank, a step down from 1600 would give 1500, so it is
    // refused and 1600 stays.
    const int32_t next = clampInt(fillTo() + delta, 100, 2200);
    // Less than is already in the tank cannot be asked for.
    if (delta < 0 && next < setupFuelLevel()) return;
    pitRequests.fuelToAdd = next;
}

// Moves by a whole view, using the published row count because that is the list on the screen. A
// scroll still waiting to be centred counts as 0.
void scrollStandings(int32_t direction) {
    const int32_t shown = blackboxRowsShown();
    const int32_t count = s_bb.published.standings.count;
    const int32_t last = count > shown ? count - shown : 0;
    const int32_t from = s_bb.scroll < 0 ? 0 : s_bb.scroll;
    s_bb.scroll = clampInt(from + direction * shown, 0, last);
    s_bb.scrollNeeded = false;
}

// Returns true for each key it knows, even on a page with no use for it, so the key is not offered
// elsewhere. The page number decides what Return, Space, comma and period do.
bool pageKey(int32_t page, int32_t key) {
    switch (key) {
    case VK_RETURN:
        if (page == 2) s_bb.standingsMode = 1 - s_bb.standingsMode;
        if (page == 5) {
            // Cycles 3, 0, 1, 2 and back to 3; applySelection then brings the wheels' change flags
            // into line.
            g_pitRequestExtra.selection = (g_pitRequestExtra.selection + 1) % 4;
            applySelection();
        }
        // Repairs can be switched on or off only while there is damage to repair.
        if (page == 9 && carDamaged()) pitRequests.noRepair = 1 - pitRequests.noRepair;
        return true;
    case VK_SPACE:
        if (page == 5) s_bb.wheelTyres = (s_bb.wheelTyres + 1) % 4;
        if (page == 7) s_bb.wheelJacks = (s_bb.wheelJacks + 1) % 4;
        return true;
    case VK_COMMA:
    case VK_PERIOD: {
        const int32_t d = key == VK_COMMA ? -1 : 1;
        switch (page) {
        case 2: scrollStandings(d); break;
        case 3: changeFill(100 * d); break;
        case 5: changePressure(s_bb.wheelTyres, d); break;
        case 6:
            pitRequests.crossWeight = clampInt(pitRequests.crossWeight + 5 * d, -300, 300);
            break;
        case 7: {
            int32_t& j = pitRequests.shock[s_bb.wheelJacks];
            // Clamping after the step lets a value that is not a multiple of 5 still reach the
            // end: 98 goes to 100.
            j = clampInt(j + 5 * d, 0, 100);
            break;
        }
        case 8: pitRequests.grilleTape = clampInt(pitRequests.grilleTape + 5 * d, 0, 100); break;
        default: break;
        }
        return true;
    }
    default: return false;
    }
}

} // namespace

void blackboxBegin(void) {
    // The reset must come first, as it would wipe the two fields set after it. The selected wheels
    // and standings mode go back to their defaults too.
    s_bb = Blackbox{};
    // The panel a new player sees first is the one shown at start (the laps and times).
    s_bb.workingType = blackboxShownPanel();
    // With more than one offscreen buffer, a panel compares its text with the value from two
    // refreshes ago, so a change is written for both buffers.
    s_bb.compareEarlier = numOffscreenBuffers() > 1;
}

bool blackboxCompareEarlier(void) {
    return s_bb.compareEarlier;
}

void blackboxPageReset(void) {
    s_bb.scroll = -1;
}

// Starts a page with a centred list and a full title countdown. The published type changes only at
// the next blackboxPagePublish, so until then keys still act on the old page.
void blackboxSetPage(int32_t type) {
    s_bb.workingType = type;
    s_bb.scroll = -1;
    s_bb.titleCountdown = BB_TITLE_TICKS;
    if (type == 9) crewChiefNotePitRequests();
    if (type == 3) {
        crewChiefFuelWatchStart();
        crewChiefFuelCall();
    }
}

void blackboxClearPage(void) {
    // The next publish carries the 0 over, after which blackboxHandleKey takes no more keys.
    s_bb.workingType = 0;
}

int32_t blackboxWorkingType(void) {
    return s_bb.workingType;
}

int32_t blackboxPublishedType(void) {
    return s_bb.publishedType;
}

BlackboxPages& blackboxWorking(void) {
    return s_bb.working;
}

const BlackboxPages& blackboxPublished(void) {
    return s_bb.published;
}

int32_t blackboxTitleCountdown(void) {
    return s_bb.titleCountdown;
}

int32_t blackboxRowsShown(void) {
    // Used for both filling and key scrolling, so the two agree on the size of a view.
    return g_gameOptions.screenWidth == 320 ? 5 : 7;
}

void blackboxPageTick(void) {
    // While the driver is leaving or time is accelerated, the page values and the title countdown
    // both stand still.
    if (driveLeaveRequested() || accelTimeActive()) return;
    fillPage(s_bb.workingType, s_bb.working);
    if (s_bb.titleCountdown > 0) --s_bb.titleCountdown;
}

// Copies the type together with its record, so readers do not pair a new page number with the
// previous page's values. Records of the other pages stay as they were last published.
void blackboxPagePublish(void) {
    s_bb.publishedType = s_bb.workingType;
    BlackboxPages& w = s_bb.working;
    BlackboxPages& p = s_bb.published;
    switch (s_bb.publishedType) {
    case 1: p.race = w.race; break;
    case 2: p.standings = w.standings; break;
    case 3: p.fuel = w.fuel; break;
    case 4: p.temps = w.temps; break;
    case 5: p.tyres = w.tyres; break;
    case 6: p.cross = w.cross; break;
    case 7: p.jacks = w.jacks; break;
    case 8: p.grille = w.grille; break;
    case 9: p.summary = w.summary; break;
    default: break;
    }
}

bool blackboxHandleKey(const UiEvent* e) {
    // False leaves the event to others: no event, not a key, or no page on show. The published
    // type is used so that a key edits the page the player sees.
    if (!e || e->Type() != UI_EVENT_KEY || s_bb.publishedType == 0) return false;
    return pageKey(s_bb.publishedType, e->KeyCode());
}

// Starts from a full stop: 22 gallons, all four tyres and repairs allowed. The other values are
// copied from the setup, which must therefore be loaded before this call. The crew chief is told
// last, when the requests are complete.
void blackboxPitRequestsReset(void) {
    pitRequests.fuelToAdd = 2200;
    pitRequests.defaultFuel = 2200;
    for (int32_t w = 0; w < 4; ++w) {
        pitRequests.changeTyre[w] = 1;
        pitRequests.pressure[w] = setupTirePressure(rowOf(w));
        pitRequests.shock[w] = setupShockShown(rowOf(w));
    }
    g_pitRequestExtra.selection = 3;
    pitRequests.stagger = setupStagger();
    pitRequests.crossWeight = setupCrossWeight();
    pitRequests.rearSpoiler = setupAero(1);
    pitRequests.grilleTape = setupGrilleTape();
    pitRequests.noRepair = 0;
    pitRequestSideWord = 3;
    crewChiefNotePitRequests();
}

void blackboxSetRepairTime(int32_t time) {
    // Shown on page 9, whose fill clears it again once the player's car is not in a stop.
    g_pitRequestExtra.repairTime = time;
}
