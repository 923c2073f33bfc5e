// The caution line: the chain of cars behind the pace car, in one line or two (the lapped
// cars in the second), its pace leaders and the caution order; and the car numbers the host
// announces for the spotter.
#include "sim/race/pit_local.h"

#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pace_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"

#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

namespace {

enum { LINES = 3 };

struct CautionLine {
    // The head, then the first car of each line: the race world's save carries them.
    RaceCar* pointers[1 + LINES];
    // Zero keeps a car out of the order test: carIsAhead answers false against it and
    // AddToCautionLine walks past it.
    uint8_t eligible[RACE_CAR_SLOTS];
    bool twoLines;
    int32_t noticeSent[RACE_CAR_SLOTS];  // car notice 37
    int32_t inFrontSent[RACE_CAR_SLOTS]; // car notice 41
    // Index 0 is filled by car event 37 and index 1 by event 41. netUsed holds the number last
    // taken, so an unchanged netNumber is not handed out again.
    int32_t netNumber[2], netUsed[2];    // a client's announced numbers
};
CautionLine s_line = {{}, {}, false, {}, {}, {-1, -1}, {-1, -1}};

RaceCar*& head(void) {
    return s_line.pointers[0];
}

// Clamps the index, so a bad line number reaches the nearest real line; cautionPaceLeader returns
// null for the same input. The result is a reference, and assigning to it changes s_line.
RaceCar*& leader(int32_t line) {
    return s_line.pointers[1 + (line < 0 ? 0 : (line >= LINES ? LINES - 1 : line))];
}

void linksClear(RaceCar* car) {
    car->cautionAhead = car->cautionBehind = CAR_NONE;
}

const char* nameOf(const RaceCar* car) {
    return car ? rosterDriverName(linkOf(car)) : "NULL";
}

RaceCar* lastFrom(RaceCar* car) {
    // The count bounds the walk, so links that form a loop cannot hang it.
    for (int n = 0; car && car->cautionBehind != CAR_NONE && n < RACE_CAR_SLOTS; ++n)
        car = carLink(car->cautionBehind);
    return car;
}

// Links the car in behind another.
void linkBehind(RaceCar* car, RaceCar* ahead) {
    // Pass the last car of a line here, or the head when a line starts: the car's own behind link
    // is cleared, so followers of the car ahead are not carried over.
    car->cautionAhead = linkOf(ahead);
    car->cautionBehind = CAR_NONE;
    if (ahead) ahead->cautionBehind = linkOf(car);
    car->cautionValue = 0;
}

// Takes a car in the line out of it, closing the gap.
void unlink(RaceCar* car) {
    RaceCar* ahead = carLink(car->cautionAhead);
    RaceCar* behind = carLink(car->cautionBehind);
    // A line led by this car passes to the car behind it, or becomes empty when there is none.
    for (int i = 0; i < LINES; ++i)
        if (leader(i) == car) leader(i) = behind;
    if (head() == car) {
        head() = behind;
        if (behind) behind->cautionAhead = CAR_NONE;
    } else {
        // Two lines can both have the head in front of their first car, but the head has only one
        // behind link. It is changed only if it really points at this car; otherwise the other
        // line would be cut off.
        if (ahead && ahead->cautionBehind == linkOf(car)) ahead->cautionBehind = linkOf(behind);
        if (behind) behind->cautionAhead = linkOf(ahead);
    }
    linksClear(car);
}

void lineIndexSet(RaceCar* car, int32_t index) {
    // Only two bits are stored, so an index of 5 would be kept as 1. The other driver flags stay
    // as they are.
    car->driverFlags = (car->driverFlags & ~AIF_LINE_INDEX_MASK) |
                       (static_cast<uint32_t>(index & 3) << AIF_LINE_INDEX_SHIFT);
}

bool lapMatchPending(const RaceCar* car) {
    // While this holds, AddToCautionLine does not use the car as an insertion point.
    return netRole() == NET_MASTER && carCategoryIs(car, CAT_REMOTE) && raceNetCarInWarpGrace(car);
}

bool humanSlot(int32_t slot) {
    // Network seats start at slot 2: seat 0 drives slot 2, seat 3 drives slot 5.
    return slot == g_world.playerSlot || (slot >= 2 && sessionSeatActive(slot - 2));
}

} // namespace

RaceCar* cautionLineHead(void) {
    return head();
}

RaceCar* cautionPaceLeader(int32_t line) {
    return line >= 0 && line < LINES ? leader(line) : nullptr;
}

// Gives out the live array, head first and then the line leaders. Writing through it changes the
// line at once, without touching the cars' links.
RaceCar** cautionLineSavePointers(void) {
    return s_line.pointers;
}

bool cautionTwoLines(void) {
    return s_line.twoLines;
}

void cautionTwoLinesSet(bool on) {
    s_line.twoLines = on;
}

void cautionLineRaceStart(void) {
    // A new race starts in one line, whatever the last caution of the one before was.
    cautionTwoLinesClear();
    for (uint8_t& e : s_line.eligible) e = 1;
    g_ai.words[AI_WORD_START] = g_ai.words[AI_WORD_GAPS] = 0;
    for (int i = 0; i < LINES; ++i) leader(i) = nullptr;
    RaceCar* pace = g_world.paceCar;
    head() = pace;
    if (pace) {
        linksClear(pace);
        // The pace car starts on lap 1 and the other cars on -1, which AddToCautionLine treats as
        // a count still to be filled in.
        pace->lapsCompleted = 1;
    }
    for (int32_t i = 0; i < g_world.carCount; ++i) {
        RaceCar* c = &g_raceCars[i];
        linksClear(c);
        c->cautionValue = 1;
        if (c != pace) c->lapsCompleted = -1;
    }
}

// Empties the chain down to the pace car and lets every slot join again. Lap counts, eligibility
// and the two-line state are kept, unlike at a race start.
void cautionLineReset(void) {
    head() = g_world.paceCar;
    for (int i = 0; i < LINES; ++i) leader(i) = nullptr;
    if (g_world.paceCar) linksClear(g_world.paceCar);
    for (RaceCar& c : g_raceCars) {
        linksClear(&c);
        c.cautionValue = 1;
    }
}

void cautionLineAppend(RaceCar* car, int32_t line) {
    if (!car) return;
    RaceCar*& first = leader(line);
    // The first car of a line links to the head; later ones go behind the last car of that line.
    if (!first) {
        first = car;
        linkBehind(car, head());
    } else {
        linkBehind(car, lastFrom(first));
    }
}

void cautionLineAppendWithLaps(RaceCar* car, int32_t line) {
    cautionLineAppend(car, line);
    const RaceCar* h = head();
    // A car farther round the track than the head must be a lap down to be behind it. With the
    // head on lap 5 at distance 200, a car at 900 gets 4 and a car at 100 gets 5.
    if (car && h) car->lapsCompleted = h->lapsCompleted - (h->distance < car->distance ? 1 : 0);
}

void initCautionLine(void) {
    RaceCar* h = head();
    for (int i = 0; i < LINES; ++i) leader(i) = nullptr;
    g_ai.words[AI_WORD_START] = g_ai.words[AI_WORD_GAPS] = 0;
    for (uint8_t& e : s_line.eligible) e = 1;
    int32_t noted[RACE_CAR_SLOTS];
    // Copied before any count changes: the loop below overwrites lapsCompleted while still needing
    // the old values of the cars ahead.
    for (int i = 0; i < RACE_CAR_SLOTS; ++i) noted[i] = g_raceCars[i].lapsCompleted;
    if (h) h->lapsCompleted = 2;
    RaceCar* first = raceRingHead();
    RaceCar* c = first;
    for (int n = 0; c && n < RACE_CAR_SLOTS; ++n) {
        const int32_t slot = linkOf(c);
        if (c->offTrack && carCategoryIs(c, CAT_REMOTE) && slot >= 2) {
            DebugPrintf("INFO: initCautionLine warping remote %s", nameOf(c));
        } else if (c != h) {
            const RaceCar* ahead = carLink(c->cautionAhead);
            if (ahead && (blackConditionTest(c, BLACK_PENALTY_PACE | BLACK_PENALTY_CAR) != 0)) {
                // Laps the car was short of the car ahead of it, less one. If that car had 10 laps
                // at distance 500 and this one 7 at distance 900, the result is 10 - 1 - 7 - 1 =
                // 1. Negative results become -1.
                const int32_t k = noted[linkOf(ahead)] - (ahead->distance < c->distance ? 1 : 0) -
                                  noted[slot] - 1;
                c->lapsCompleted = k < 0 ? -1 : k;
            } else {
                c->lapsCompleted = -1;
            }
        }
        c = carLink(c->ringNext);
        if (c == first) break;
    }
    // The links are cleared only now because the loop above reads cautionAhead. Value 2 then holds
    // a car back until the head's distance is at least its own.
    for (RaceCar& car : g_raceCars) {
        linksClear(&car);
        car.cautionValue = 2;
    }
}

// Goes to the end of the chain that starts at the head, without making the car a line leader.
void cautionLineMoveToEnd(RaceCar* car) {
    if (!car) return;
    if (car->cautionValue == 0) unlink(car);
    DebugPrintf("Move to end of caution line: %s", nameOf(car));
    linkBehind(car, lastFrom(head()));
}

bool carIsAhead(const RaceCar* a, const RaceCar* b) {
    if (!a || !b || !s_line.eligible[linkOf(b)]) return false;
    const int32_t diff = a->lapsCompleted - b->lapsCompleted;
    // Two or more laps apart, the lap count alone decides. Closer than that, distance counts too:
    // one lap up but 400 units less far round still leaves a full track length minus 400, so a is
    // ahead. An exact tie gives false.
    if (diff > 1 || diff < -1) return b->lapsCompleted < a->lapsCompleted;
    return int64_t{diff} * trackLength() + a->distance - b->distance > 0;
}

void AddToCautionLine(RaceCar* car) {
    if (!car || !sessionIsRace() || paceCarPulledOff()) return;
    RaceCar* h = head();
    const bool waiting =
        car->cautionValue == 1 || (car->cautionValue == 2 && h && h->distance >= car->distance);
    if (!h || !waiting || carInPitArea(car)) {
        DebugPrintf("INFO: Add to caution line skip: %s", nameOf(car));
        return;
    }
    const int32_t v = h->lapsCompleted - (h->distance < car->distance ? 1 : 0);
    // A car is only raised to the head's lap, never lowered. A count of -1 becomes exactly v,
    // since v + 1 - 1 = v.
    if (car->lapsCompleted < v)
        car->lapsCompleted = car->lapsCompleted < 0 ? v - car->lapsCompleted - 1 : v;
    // In front of the first car it is ahead of; at the end of the chain otherwise.
    RaceCar* before = h;
    // The search starts behind the head, so a joining car cannot be placed in front of it.
    RaceCar* q = carLink(h->cautionBehind);
    for (int n = 0; q && n < RACE_CAR_SLOTS; ++n) {
        if (q != car && s_line.eligible[linkOf(q)] && !lapMatchPending(q) && carIsAhead(car, q))
            break;
        before = q;
        q = carLink(q->cautionBehind);
    }
    if (before == g_world.paceCar)
        DebugPrintf("Attempted to insert car %s(%d) ahead of pace car in caution line ! EEK!\n",
                    nameOf(car), linkOf(car));
    RaceCar* after = carLink(before->cautionBehind);
    car->cautionAhead = linkOf(before);
    car->cautionBehind = linkOf(after);
    before->cautionBehind = linkOf(car);
    if (after) after->cautionAhead = linkOf(car);
    // Directly behind the head it leads the line it joined.
    if (before == h) {
        bool led = false;
        for (int i = 0; i < LINES; ++i)
            if (after && leader(i) == after) leader(i) = car, led = true;
        if (!led && !leader(0)) leader(0) = car;
    }
    char a[8], b[8];
    DebugPrintf("INFO: Add caution line: car %s:%s y%d,%d behind car %s:%s y%d,%d \n", nameOf(car),
                carNumberText(a, rosterCarNumber(linkOf(car))), car->lapsCompleted,
                car->distance / 90000, nameOf(before),
                carNumberText(b, rosterCarNumber(linkOf(before))), before->lapsCompleted,
                before->distance / 90000);
    car->cautionValue = 0;
}

void RemoveFromCautionLine(RaceCar* car) {
    // The head leads the line whatever its own caution state says.
    if (!car || !sessionIsRace() || (car->cautionValue != 0 && car != head())) return;
    DebugPrintf("Remove from caution line: %s", nameOf(car));
    RaceCar* behind = carLink(car->cautionBehind);
    // This loop only logs. The leaders are replaced in unlink, so the old ones must be read before
    // that call.
    for (int i = 0; i < LINES; ++i) {
        if (leader(i) != car) continue;
        DebugPrintf("RemoveFromCautionLine:  paceLeader[%d] replaced %s(%d) with %s(%d)\n", i,
                    nameOf(car), linkOf(car), nameOf(behind), linkOf(behind));
    }
    if (head() == car) DebugPrintf("RemoveFromCautionLine: Replace paceLeader\n");
    unlink(car);
    // Value 1 lets AddToCautionLine take the car back without the distance wait of value 2.
    car->cautionValue = 1;
}

void cautionTwoLinesClear(void) {
    s_line.twoLines = false;
    // Clearing secondLine lets cautionTwoLinesPlace move the car again; cautionTwoLinesSet leaves
    // these marks alone.
    for (RaceCar& c : g_raceCars) c.secondLine = 0;
}

// Only ever turns two lines on, as soon as one car other than the pace car is a lap or more
// behind. Turning them off is left to cautionTwoLinesClear or cautionTwoLinesSet.
void cautionTwoLinesCheck(void) {
    RaceCar* first = carLink(g_world.trackAnchor);
    RaceCar* c = first;
    for (int n = 0; c && n < g_world.carCount; ++n) {
        if (c->lapsBehind > 0 && c != g_world.paceCar) s_line.twoLines = true;
        c = carLink(c->trackBehind);
        if (c == first) break;
    }
}

void cautionTwoLinesPlace(RaceCar* car) {
    if (!car || car == g_world.paceCar) return;
    const bool leadLap = car->lapsBehind <= 0;
    if (carCategoryIs(car, CAT_COMPUTER) && carStateIs(car, 5)) {
        carSetState(car, CAT_COMPUTER, 1);
        car->currentLine = LINE_PACE;
        lineIndexSet(car, leadLap ? 1 : 0);
    }
    const bool human = humanSlot(linkOf(car)) && car != g_playerCar;
    if (leadLap) {
        if (car == g_playerCar) raceEmit(&RaceEvents::onSpotterClip, 8, 200000, 212);
        // The client answers event 43 with the same clip 212 the local player hears here; 44 and
        // 211 pair up likewise below.
        if (netRole() == NET_MASTER && human) raceEmit(&RaceEvents::onNetCarEvent, car, 43, 0);
        return;
    }
    if (car->secondLine || blackConditionTest(car, BLACK_PASSED_PACE | BLACK_PASSED_CAR) != 0)
        return;
    car->secondLine = 1;
    RemoveFromCautionLine(car);
    cautionLineAppend(car, 1);
    if (carCategoryIs(car, CAT_COMPUTER)) aiCautionGapsSet(car);
    if (car == g_playerCar) raceEmit(&RaceEvents::onSpotterClip, 8, 200000, 211);
    if (netRole() == NET_MASTER && human) raceEmit(&RaceEvents::onNetCarEvent, car, 44, 0);
}

void cautionLineToSecond(RaceCar* car) {
    if (!car) return;
    const bool lapped = car->lapsBehind > 0;
    if (car->cautionValue == 0) unlink(car);
    cautionLineAppend(car, lapped ? 1 : 0);
    carSetState(car, CAT_COMPUTER, 1);
    car->currentLine = LINE_PACE;
    lineIndexSet(car, lapped ? 0 : 1);
}

void cautionLinePlaceByLaps(RaceCar* car) {
    if (!car) return;
    if (car->cautionValue == 0) unlink(car);
    cautionLineAppend(car, car->lapsBehind > 0 ? 1 : 0);
}

// ---- the spotter's car numbers ----

void carNumberNotice(RaceCar* car, int32_t number) {
    if (!car) return;
    int32_t& sent = s_line.noticeSent[linkOf(car)];
    if (sent == number) return;
    sent = number;
    raceEmit(&RaceEvents::onNetCarEvent, car, 37, number);
}

void NotifyInFront(RaceCar* car, int32_t number) {
    if (!car) return;
    const int32_t slot = linkOf(car);
    int32_t& sent = s_line.inFrontSent[slot];
    if (sent == number || (slot >= 2 && sessionSeatActive(slot - 2))) return;
    // A number that is a human's slot is neither sent nor remembered, so a later call with it is
    // judged afresh.
    if (number < 0 || number > g_world.carCount || !humanSlot(number)) {
        sent = number;
        raceEmit(&RaceEvents::onNetCarEvent, car, 41, number);
        DebugPrintf("======> NotifyInFront %d: %d   \n", slot, number);
    }
}

void spotterNetCarsReset(void) {
    // With number and used both at -1, a take returns -1 until a new number is set.
    s_line.netNumber[0] = s_line.netNumber[1] = -1;
    s_line.netUsed[0] = s_line.netUsed[1] = -1;
}

void spotterNetCarASet(int32_t number) {
    s_line.netNumber[0] = number;
}

void spotterNetCarBSet(int32_t number) {
    s_line.netNumber[1] = number;
}

namespace {

// A number the host announced, once.
int32_t take(int kind) {
    const int32_t n = s_line.netNumber[kind];
    // After 7 is set, the first take gives 7 and the next -1. Setting 7 again still gives -1,
    // while 9 is handed out.
    if (n == s_line.netUsed[kind]) return -1;
    s_line.netUsed[kind] = n;
    return n;
}

} // namespace

int32_t spotterNetCarATake(void) {
    return take(0);
}

int32_t spotterNetCarBTake(void) {
    const int32_t n = take(1);
    // Only this number also raises a spotter event; the other is just returned to the caller.
    if (n != -1) raceEmit(&RaceEvents::onSpotterCautionPass, 1, n);
    return n;
}
