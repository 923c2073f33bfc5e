// Session modes, session rules, race rules and race status inside the simulation.
#ifndef SIM_RACE_RULES_LOCAL_H
#define SIM_RACE_RULES_LOCAL_H

#include "sim/race/race.h"

// The current session step's kind (0 pre-session .. 5 race, 6 end), the copy the rest of
// the simulation reads.
extern int32_t g_sessionKind;
inline bool sessionIsRace(void) {
    return g_sessionKind == 5;
}

// Forwarders to the current session rules object.
void rulesLapUndone(RaceCar* car);
void rulesCarJoins(RaceCar* car);
int32_t rulesTotalLaps(void);
bool rulesTakeBestLap(RaceCar* car);
bool rulesTakeQualTime(RaceCar* car);
// The running session's type: 0 none, 1 practice, 2..4 qualifying, 5 race.
int32_t rulesSessionType(void);

// Counts one caution of the race (the world step's delayed yellow).
void raceCautionCounted(void);
// The race laps (total and remaining) of the race rules.
void raceLapsSet(int32_t laps);
int32_t raceLaps(void);
// The rules' eight words of the race world's save block: caution count, lead-change count,
// race laps, the halftime state and four race-status values.
int32_t* rulesSaveWords(void);
// Forgets the host's race figures a client took (a new race).
void raceHostStatusClear(void);
constexpr int32_t RULES_SAVE_WORDS = 8;
// The words in their order: the last leader's slot (-1 none), the field's fastest lap, the
// fastest car's slot with the race-end state, flag-display-on and last-lap-noted flags above
// it (bits 8..15, 16, 17), and the race-end time (0 not set).
enum RaceWord : int32_t {
    RW_CAUTIONS,
    RW_LEAD_CHANGES,
    RW_LAPS,
    RW_HALFTIME,
    RW_LAST_LEADER,
    RW_FASTEST_LAP,
    RW_STATUS,
    RW_END_TIME,
};
// Clears the race's flag-display-on flag (a new track is loaded).
void raceFlagDisplayOnClear(void);

// ---- the qualifying table ----

struct QualEntry {
    int32_t slot;
    int32_t time;        // ms, RACE_NO_TIME none
    int32_t inOrder;     // listed in the order
    int32_t placeholder; // entered without a time
    int32_t runComplete;
};

struct QualTable {
    int32_t carCount; // the roster's count at the last engage
    QualEntry entries[RACE_CAR_SLOTS];
    int32_t dirty;
    int32_t orderCount;
    QualEntry* order[RACE_CAR_SLOTS];
};

// Empties the table for the roster's cars (a mode is engaged).
void qualTableEngage(void);

// ---- session modes ----

struct SessionStep {
    int32_t kind; // 0 pre-session .. 6 end of schedule
    int32_t nameIndex;
    int32_t duration; // ms, -1 none
};

struct SessionSchedule {
    SessionStep* steps;  // ends with a kind-6 step
    int32_t* countCache; // -1 until counted
};

class SessionMode {
public:
    virtual ~SessionMode() = default;
    virtual void Engage();
    // The step record of step i, i clamped to the step count.
    virtual const SessionStep* Step(int32_t i);
    virtual int32_t StepCount();
    virtual int32_t CurKind();
    virtual int32_t CurIndex();
    virtual int32_t NextIndex();
    virtual void AnnounceAndGo(int32_t i);
    virtual const char* StepName();
    virtual int32_t CurDuration();
    virtual void SetStepDuration(int32_t i, int32_t ms);
    virtual bool IsKind(int32_t kind);
    virtual bool IsLast();
    virtual bool IsFinished();
    virtual void GoToStep(int32_t i);
    virtual SessionSchedule Schedule() = 0;

    int32_t current = 0;
};

// The mode of a mode number; null for a number no mode has.
SessionMode* sessionModeObject(int32_t mode);

// The step names: name index 0..11 to its text.
const char* sessionStepNameOf(int32_t nameIndex);

// ---- session rules ----

class SessionRules {
public:
    virtual ~SessionRules() = default;
    virtual int32_t Type();
    virtual RaceCar* CarAt(int32_t place);
    virtual int32_t CarCount();
    virtual void ResetOrder();
    virtual void Begin();
    virtual void Restart();
    virtual void Leave();
    virtual void TakeRecords();
    virtual void CarJoins(RaceCar* car);
    virtual void LapCountInit(RaceCar* car);
    virtual int32_t TotalLaps();
    virtual int32_t LapsCompleted(const RaceCar* car);
    virtual void LapDone(RaceCar* car, int32_t t);
    virtual void LapUndone(RaceCar* car);
    virtual void SetEndTime(int32_t ms);
    virtual int32_t TimeLeft();
    virtual void Regrid();
    virtual void DriverReset();
    virtual void ToStall(RaceCar* car);
    virtual void ComputerToStall(RaceCar* car);
    virtual void RemoteToStall(RaceCar* car);
    virtual void Distribute();
    virtual void Finish();

    bool TakeBestLap(RaceCar* car);
    bool TakeQualTime(RaceCar* car);

    QualTable* table = nullptr;
    int32_t endTime = 0;

protected:
    // The crossing stamps and the lap count of a lap done.
    static void TakeStamps(RaceCar* car, int32_t t);
    // Counts a car sent to the grid or pit lane.
    static void CountPlaced(void);
};

class PracticeRules : public SessionRules {
public:
    int32_t Type() override;
    int32_t CarCount() override;
    void LapDone(RaceCar* car, int32_t t) override;
    void DriverReset() override;
    void ComputerToStall(RaceCar* car) override;
    void RemoteToStall(RaceCar* car) override;
    void Distribute() override;
};

class QualifyingRules : public SessionRules {
public:
    int32_t Type() override;
    int32_t CarCount() override;
    void LapCountInit(RaceCar* car) override;
    int32_t TotalLaps() override;
    void LapDone(RaceCar* car, int32_t t) override;
    void LapUndone(RaceCar* car) override;
    void DriverReset() override;
    void ComputerToStall(RaceCar* car) override;
    void RemoteToStall(RaceCar* car) override;
    void Distribute() override;
    void RunCheck(RaceCar* car);

private:
    void OpenSessionLap(RaceCar* car);
    void TakeAsQualTime(RaceCar* car);
};

class RaceRules : public SessionRules {
public:
    int32_t Type() override;
    RaceCar* CarAt(int32_t place) override;
    int32_t CarCount() override;
    void CarJoins(RaceCar* car) override;
    int32_t TotalLaps() override;
    void LapDone(RaceCar* car, int32_t t) override;
    void LapUndone(RaceCar* car) override;
    void DriverReset() override;
    void Distribute() override;
    void Finish() override;

private:
    void PaceCarLap(void);
    void LeaderLap(RaceCar* car);
    void PlayerLap(RaceCar* car, RaceCar* leader);
};

// The current rules object; null before the first engage.
SessionRules* rulesCurrent(void);
// The running session's type, set by the qualifying distribution from its format.
void rulesSessionTypeSet(int32_t type);
// The session's count of cars placed on the grid or pit lane.
int32_t rulesPlacedCount(void);
// The grid position of place p (1-based) of a race: distance and lateral offset from the
// pace line's lateral there, with the column; the track's PACEA values.
struct GridSpot {
    int32_t distance, offset, column;
};
GridSpot raceGridSpot(int32_t place);
// The same from given PACEA values (cars per row, front-row distance, three column offsets).
GridSpot raceGridSpotFrom(const int32_t pacea[5], int32_t length, int32_t place);
// A computer car's qualifying time from its draws of the Qual, Drag, Short and Power
// ratings, the opponent strength, the field's RELS and the track's BLAP.
int32_t qualTimeFromRatings(int32_t qual, int32_t drag, int32_t shortRating, int32_t power,
                            int32_t strength, int32_t rels, int32_t blap);
// A client told by its host that qualifying is over.
void qualifyingMarkComplete(void);
// The qualifying rules' run-done byte of a slot.
bool qualRunDone(int32_t slot);

// ---- race values ----

// The race's leader of the last lap done, the field's fastest lap and its car, the race-end
// state (0 racing, 2 white flag shown, 3 checkered flag shown).
RaceCar* raceLastLeader(void);
int32_t raceFastestLap(void);
RaceCar* raceFastestCar(void);
int32_t raceEndState(void);
// Set by the white flag's display; the race notes its last lap.
void raceLastLapNotedSet(void);
bool raceLastLapNoted(void);
// Resets the race values at the race's distribution.
void raceValuesReset(void);

// ---- race status ----

// Marks the player's flag display pending (green, white and checkered flags).
void flagStandPendingSet(void);
// The player's car between the flag stand and the line.
bool flagStandPlayerInZone(void);
// The race-end time (race clock ms, 0 not set).
int32_t raceEndTime(void);

#endif
