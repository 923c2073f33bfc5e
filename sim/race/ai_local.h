// The computer drivers inside the simulation: the vehicle model and the field pass, lane
// choice and line following, caution, pace laps and pit road.
#ifndef SIM_RACE_AI_LOCAL_H
#define SIM_RACE_AI_LOCAL_H

#include "sim/race/race.h"

// Driver flag bits of the car record.
enum : uint32_t {
    AIF_CAUTION_PLACE = 1u << 15,
    AIF_LINE_CHANGE = 1u << 16,
    AIF_LANE_HOLD = 1u << 17,
    AIF_STALL_APPROACH = 1u << 18,
    AIF_PAST_TURN_IN = 1u << 19,
    AIF_LINE_INDEX_SHIFT = 20, // two bits: caution line index, the grid column
    AIF_LINE_INDEX_MASK = 3u << 20,
    AIF_RACING_GAPS = 1u << 22,
    AIF_PIT_APPROACH = 1u << 23,
    AIF_CATCH_UP = 1u << 24,
    AIF_MISTAKE = 1u << 25,
    AIF_OFF_GROOVE = 1u << 26,
    AIF_CAUTION_REJOIN = 1u << 27,
    AIF_CAUTION_REJOINED = 1u << 28,
    AIF_ALONGSIDE_A = 1u << 30,
    AIF_ALONGSIDE_B = 1u << 31,
    AIF_UNUSED_LOW = 0x1FFFu, // bits 0..12: cleared by every session's driver reset
};

// Units of the model: 853 is one g; factors in 4096ths.
enum : int32_t {
    AI_ONE_G = 853,
    AI_NO_CAP = -1,
    AI_TOTAL_SPEED_MAX = 146500,
    AI_SECTIONS_MAX = 256,
    AI_PACING_SEGMENTS = 32,
};

// The computer drivers' globals, one set for the program.
struct AiWorld {
    // Per track: the turn of each section, the wind and the effective opponent strength.
    int32_t sectionCount;
    int32_t turnRadius[AI_SECTIONS_MAX];
    int32_t turnSign[AI_SECTIONS_MAX];
    BinaryAngle windAngle;
    int32_t windSpeed;
    int32_t strength;       // percent
    int32_t brakeFactor[2]; // general and pit-entry braking, 4096ths
    // The words the game-state save carries: the set-up counter that staggers the cars'
    // every-15-steps checks, and at a race start the start given and the racing gaps given.
    int32_t words[3];
    // The draft pass's first car and the last car that drafted.
    RaceCar* draft[2];
    // The arcade pacing's speed record per car and lap segment.
    int32_t pacingSpeed[RACE_CAR_SLOTS][AI_PACING_SEGMENTS];
    // The pace car's acceleration ramp when the track gives no PACCEL distance.
    int32_t paceRamp;
};
enum { AI_WORD_PHASE = 0, AI_WORD_START = 1, AI_WORD_GAPS = 2 };
extern AiWorld g_ai;

// A distance wrapped into [0, track length).
int32_t aiWrap(int64_t distance);
// The car's section index.
int32_t aiSectionOf(RaceCar* car);
// The first draw of a rating range in [low, high), low when the range is empty.
int32_t aiUniformDraw(int32_t low, int32_t high);

// ---- set-up ----
void aiCarSetup(RaceCar* car);
void aiCarSetupPractice(RaceCar* car);
void aiCarSetupRace(RaceCar* car);
void aiTrackSetup(void);
// The field's wind from the weather: again whenever the weather changes or is restored.
void aiWindSet(void);
void trackTurnRadiiInit(void);
void pitBrakeFactorsSet(int32_t first, int32_t second);
// The race rules' per-session reset (start flags and the low driver flags) and the other
// rules' reset (the low driver flags only).
void aiSessionReset(void);
void aiDriverFlagsClear(void);

// ---- the field pass and movement ----
void aiFieldPass(void);
void aiForces(RaceCar* car);
// The drive a car's engine gives at its total speed (the engine curve).
void driveSet(RaceCar* car);
void draftPass(void);
void draftApply(RaceCar* follower, RaceCar* leader, int32_t lateralDifference, int32_t gap);
void aiArcadePacing(void);
// The arcade pacing's lap segment (7920 progress units) of a car's progress, at most the
// table's last.
int32_t aiPacingSegment(int32_t progress, int32_t units);
int32_t aiAdvance(RaceCar* car);
int32_t carPathAdvance(const RaceCar* car);
// Race progress: distance left to the finish in units of 500.
int32_t aiRaceProgress(const RaceCar* car);

// ---- per lap and per stint ----
void aiTyreWearUpdate(RaceCar* car);
void aiFuelPowerUpdate(RaceCar* car, int32_t w);
void aiStintReset(RaceCar* car);
// The warm-up handicap of fresh tyres starts again from here.
void aiWarmUpRestart(RaceCar* car);
void aiDamagePenaltyUpdate(RaceCar* car);
// The laps a tank lasts (the strategy's pit interval), 20 when the track gives none.
int32_t aiLapsPerTank(void);
int32_t aiSkillSum(const RaceCar* car);
void aiSkillAdjust(RaceCar* car, int32_t delta);
int32_t aiRatingFactor(int32_t low, int32_t high);
// A car's line speed scaled by its strength and handicaps.
int32_t aiTargetSpeed(const RaceCar* car, int32_t lineSpeed);

// ---- geometry ----
void turnRatioAt(int32_t lateral, int32_t lateralSpeed, int32_t radius, int32_t sign,
                 int32_t* ratio, int32_t* scale, int32_t* drift);
int32_t stepsToReach(int32_t from, int32_t speed, int32_t accelerating, int32_t ratio,
                     int32_t drift, int32_t to);
int32_t aiTurnAccel(int32_t distance, int32_t lateral, int32_t speed, int32_t lateralSpeed,
                    int32_t section, int32_t ratio, int32_t drift, int32_t fraction);
int32_t trackLengthAtOffset(int32_t lateral);

// The draft logic's two car pointers of the race world's save block.
RaceCar** aiSavePointers(void);
constexpr int32_t AI_SAVE_POINTERS = 2;

// ---- lanes and line following ----
// A lane is a racing line 0..9 with an offset, or AI_LANE_HERE: the car's own lateral plus
// an offset.
enum { AI_LANE_HERE = 10, AI_LANES_MAX = 5, AI_LANE_BLOCKS = 4 };
enum : int32_t { AI_NO_TRAFFIC_LIMIT = 85300, AI_AUTOMATIC = -1 };

// A car ahead that blocks a lane.
struct LaneBlock {
    RaceCar* car;
    int32_t closing;        // its speed less the car's
    int32_t distance;       // ahead, true length
    int32_t wantedGap;      // the gap kept behind it
    int32_t lateralClosing; // positive while the lateral gap closes
    int32_t miss;           // its lateral less the lane's
    int32_t follow;         // the acceleration that keeps the wanted gap
};
// One lane under evaluation.
struct LaneCandidate {
    int32_t blocking;     // 0..4
    int32_t trafficLimit; // the lowest follow acceleration of the blocking cars
    RaceCar* limitCar;
    int32_t lateral; // the lane's lateral at the car (the car's own for AI_LANE_HERE)
    int32_t offset;
    int32_t speed; // the line's speed at the car
    int32_t draftTerm;
    int32_t lateralCost;
    int32_t score;
    LaneBlock block[AI_LANE_BLOCKS];
};
// The lateral bounds of the car being evaluated: the static pair, pair A narrowed by the
// cars ahead and alongside, pair B by the cars behind, and the cars that set them.
struct LaneBounds {
    int32_t staticMin, staticMax;
    int32_t aMin, aMax, bMin, bMax;
    RaceCar *aMinCar, *aMaxCar, *bMinCar, *bMaxCar;
};
// The acceleration that brings a car to a gap behind a car ahead of it.
int32_t aiFollowAccel(const RaceCar* car, const RaceCar* ahead, int32_t wantedGap);
// The candidates and bounds of the car last evaluated.
LaneCandidate* aiLane(int32_t i);
LaneBounds* aiBounds(void);
void aiRacingTick(RaceCar* car);
void aiBoundsSet(RaceCar* car, int32_t min, int32_t max);
void aiLanesClear(RaceCar* car, int32_t first, int32_t end);
void aiLanesEvaluate(RaceCar* car, int32_t first, int32_t end, const int32_t* lanes,
                     const int32_t* offsets);
int32_t aiLaneScore(RaceCar* car, int32_t i);
int32_t aiLaneBest(RaceCar* car, bool useBounds, int32_t count, const int32_t* lanes);
void aiLanesSortByLateral(int32_t count, int32_t* lanes, int32_t* offsets);
void aiLaneApply(RaceCar* car, int32_t count, const int32_t* lanes, const int32_t* offsets,
                 int32_t choice);
void aiLaneFallback(RaceCar* car, int32_t count, const int32_t* lanes, const int32_t* offsets);
// steps -1: chosen from the distance to the new line.
void aiLineChange(RaceCar* car, int32_t line, int32_t laneLateral, int32_t offset, int32_t steps);
void aiLineTarget(RaceCar* car, int32_t steps, int32_t* lateral, int32_t* lateralSpeed,
                  int32_t* speed);
void aiLateralLimits(RaceCar* car, int32_t* min, int32_t* max);
void aiDrive(RaceCar* car);

// ---- caution, pace laps and pit road ----
void aiPaceTick(RaceCar* car);
void aiCautionGapsSet(RaceCar* car);
void aiPaceExit(RaceCar* car);
void aiCautionEnter(RaceCar* car);
void aiCautionTick(RaceCar* car);
void aiCautionExit(RaceCar* car);
void aiPitRoadTick(RaceCar* car);
void aiLeavePitEnter(RaceCar* car);
void aiLeavePitTick(RaceCar* car);
void aiLeavePitExit(RaceCar* car);
// The racing gaps by the driver's aggression (follow gap, rear look, side clearance and
// margin).
void aiRacingGapsSet(RaceCar* car);
int32_t aiPitEntryPoint(RaceCar* car);
int32_t aiPitEntryLead(RaceCar* car);
void aiPitLaneBounds(RaceCar* car, int32_t* offset, int32_t* min, int32_t* max);
RaceCar* carAheadInBand(RaceCar* car);
bool cautionLineAheadBy(const RaceCar* a, const RaceCar* b);
// The caution speed at the car: min(PACEA speed, 3/4 of the pace line's speed).
int32_t aiCautionSpeed(const RaceCar* car);
// Stopping distance from speed v at deceleration h.
int32_t aiStopDistance(int32_t v, int32_t h);

#endif
