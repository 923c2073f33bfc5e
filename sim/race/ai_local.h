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

// ---- set-up ----
void aiCarSetup(RaceCar* car);
void aiCarSetupPractice(RaceCar* car);
void aiCarSetupRace(RaceCar* car);
void aiTrackSetup(void);
void trackTurnRadiiInit(void);
void pitBrakeFactorsSet(int32_t first, int32_t second);
// The race rules' per-session reset (start flags and the low driver flags) and the other
// rules' reset (the low driver flags only).
void aiSessionReset(void);
void aiDriverFlagsClear(void);

// ---- the field pass and movement ----
void aiFieldPass(void);
void aiForces(RaceCar* car);
void draftPass(void);
void draftApply(RaceCar* follower, RaceCar* leader, int32_t lateralDifference, int32_t gap);
void aiArcadePacing(void);
int32_t aiAdvance(RaceCar* car);
int32_t carPathAdvance(const RaceCar* car);
// Race progress: distance left to the finish in units of 500.
int32_t aiRaceProgress(const RaceCar* car);

// ---- per lap and per stint ----
void aiTyreWearUpdate(RaceCar* car);
void aiFuelPowerUpdate(RaceCar* car, int32_t w);
void aiStintReset(RaceCar* car);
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
enum { AI_LANE_HERE = 10, AI_LANES_MAX = 5 };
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
