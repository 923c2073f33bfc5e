// Shared inside the spotter: the voice clips' table and its parametrised loaders (in the
// sound module's core, with the sample layer), the message slots, the race as the checks
// see it, and each group of checks' state (kept in structs of 32-bit words so that the
// game-state save writes them as they stand).
#ifndef SOUND_SPOTTER_SPOTTER_LOCAL_H
#define SOUND_SPOTTER_SPOTTER_LOCAL_H

#include "sound/sound.h"
#include "sound/spotter/spotter.h"

#include <stdint.h>

struct RaceCar;

// ---------------------------------------------------------------------------------------
// Voice clips (spcc_*.cpp: no race or track code, so the sound module's tests load them)
// ---------------------------------------------------------------------------------------

struct SpccClipEntry {
    SpccClip clip;
    bool standIn; // "TEST.WAV" (or "ONTRACK.WAV", "N5500.WAV") in place of a missing file
};
extern SpccClipEntry g_spccClips[SPCC_CLIP_COUNT];

// The base set's file names (clips 0 to 194; 121 is the pit-road RPM clip's default).
const char* spccBaseFileName(SpotterClipId clip);
// The track set's file names on ovals or road courses (195 to 212, 215 to 261; null for 213
// and 214, whose names depend on the pit speed limit).
const char* spccTrackFileName(SpotterClipId clip, bool roadCourse, bool pitSideNonNegative);
// The car number's file name; null outside 0 to 150.
const char* spccCarFileName(int32_t number);
// The message-table number of a clip's subtitle text, -1 when it has none.
int32_t spccClipMessage(SpotterClipId clip, bool roadCourse, bool pitSideNonNegative);

// What the track set needs of the loaded track.
struct SpccTrackSet {
    bool roadCourse;
    bool pitSideNonNegative;
    int32_t pitSpeedMph;
    int32_t placeCount;
    const int32_t* placeId; // placeCount + 1 place numbers (the last the pits)
};
bool spccLoadTrackClipsFor(const SpccTrackSet& track);
// Loads the clip of each number (0 to 150); a number met twice is loaded once.
bool spccLoadCarNumberClipsFor(const int32_t* numbers, int32_t count);
bool spccLoadPitRpmClipFor(int32_t rpm);
// The pit-road RPM from the first-gear ratio (hundredths) and the pit speed limit (mph).
int32_t pitRoadRpmFor(int32_t firstGearRatio, int32_t pitSpeedMph);
// The clips that speak a lap time in hundredths (below 12000); returns their count (at most
// 10).
int32_t spccNumberToClips(SpotterClipId* list, int32_t value);
// True when every clip a message names has data of its own (not a stand-in), so that the
// voice says what the subtitle would show.
bool spccMessageSpeakable(SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value);
// The function the voice sample calls when a sequence has ended.
void spccSetEndFunction(SosEndFunction function);

// ---------------------------------------------------------------------------------------
// Message slots and the scheduler
// ---------------------------------------------------------------------------------------

enum SpotterSlotId : int32_t {
    SLOT_FAILURE = 0,
    SLOT_ACCIDENT = 1,
    SLOT_ALONGSIDE = 3,
    SLOT_LAPPED = 4,
    SLOT_FLAG = 5,
    SLOT_PENALTY = 6,
    SLOT_PACE = 7,
    SLOT_CAUTION_PASS = 8,
    SLOT_PIT_ROAD = 9,
    SLOT_CONFIRM = 10,
    SLOT_LAP_TIME = 11,
    SLOT_POSITION = 12,
    SLOT_LAPS_TO_GO = 13,
    SLOT_FUEL = 14,
    SLOT_TYRES = 15,
    SLOT_ENGINE = 16,
    SLOT_DAMAGE = 17,
    SLOT_LEADER_PIT = 18,
    SLOT_REQUEST = 19,
    SLOT_FINISH = 21,
    SLOT_TOW = 22,
    SLOT_WAITING = 23,
    SLOT_PIT_GO = 24,
    SLOT_REMARK = 25,
    SLOT_QUALIFYING = 26,
    SPOTTER_SLOTS = 28,
};

// One topic's message (32 bytes in the save).
struct SpotterMessageSlot {
    int32_t priority; // 0 empty; plays at 1000 or more; 1000000 or more without the pause
    int32_t notBefore;
    int32_t pending; // the topic has more to say: the radio stays open
    int32_t value;   // spoken with SPCC_LAP_TIME
    SpotterClipId clip[3];
    int32_t spare;
};
static_assert(sizeof(SpotterMessageSlot) == 32);
extern SpotterMessageSlot g_spotterSlots[SPOTTER_SLOTS];

struct SpotterSchedulerState {
    int32_t pauseEnd;
    int32_t playing;
    int32_t ticksPlaying;
    int32_t radioOpen;
    int32_t lastWasClick;
    int32_t checkTick; // 1 to 5
    int32_t lastSlot;  // the slot of the message under way, -1 none
};
extern SpotterSchedulerState g_spotterSched;

void spotterQueueClips(int32_t slot, int32_t priority, SpotterClipId a, SpotterClipId b,
                       SpotterClipId c);
void spotterSetPriority(int32_t slot, int32_t priority);
int32_t spotterPriority(int32_t slot);
void spotterAddPriority(int32_t slot, int32_t amount);
void spotterSetClips(int32_t slot, SpotterClipId a, SpotterClipId b, SpotterClipId c);
void spotterSetClip(int32_t slot, SpotterClipId a);
SpotterClipId spotterClip(int32_t slot);
void spotterDelay(int32_t slot, int32_t ms);
void spotterSetPending(int32_t slot);
void spotterClearPending(int32_t slot);
void spotterSetValue(int32_t slot, int32_t value);
void spotterEmpty(int32_t slot);
// The most urgent due slot, -1 when none is due.
int32_t spotterChooseSlot();
// The end function of a clip or a subtitle: the pause before the next message.
void spotterSchedule(_SOS_SAMPLE* sample);

// ---------------------------------------------------------------------------------------
// Subtitles
// ---------------------------------------------------------------------------------------

void spotterShowSubtitle(SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value);
void spotterSubtitleStep();
void spotterSubtitleSetEnd(void (*function)());
void spotterSubtitleClear();
// The text piece of one clip as the subtitle shows it (at most 62 characters); first tells
// whether it opens the line's sequence.
void spotterSubtitlePiece(char* out, SpotterClipId clip, int32_t value, bool first);

// ---------------------------------------------------------------------------------------
// The race as the checks see it (spotter_race.cpp)
// ---------------------------------------------------------------------------------------

// Verbosity 0 (says the most) to 4 (nothing) from the options record.
int32_t spotterVerbosity();
RaceCar* spotterPlayerCar();
int32_t spotterNow();
bool spotterIsRace();
bool spotterIsQualifying();
bool spotterCaution();
// The player's car has not finished, the race is not over and the car is not disqualified.
bool spotterMayTalk();
// The engine runs and no tow has started.
bool spotterRunning();
// The player points away from the track, is slow, or has just had a contact.
bool spotterHeld();
bool spotterContactHold();
// The distance covered in 10 s at the track's reference lap.
int32_t spotterRange();
bool spotterOnPitRoad(const RaceCar* car);
bool spotterInPitZone(const RaceCar* car);
bool spotterInCautionLine(const RaceCar* car);
// The player's forward distance past its pit reference point.
int32_t spotterPastPitReference();
// The player's pit reference point.
int32_t spotterPitReference();
// r(n): (random >> 8) modulo n; a chance of percent in a thousand parts: r(100000) < p.
int32_t spotterRandom(int32_t n);
bool spotterChance(int32_t percent);
bool spotterChanceMilli(int32_t thousandths);
// The forward gap from a to b along the track.
int32_t spotterGapAhead(const RaceCar* a, const RaceCar* b);
// Both on pit road or both not.
bool spotterSameRoad(const RaceCar* a, const RaceCar* b);
// The nearest car ahead of car within R on the same road, not parked and not the pace car.
RaceCar* spotterNextAheadSameRoad(const RaceCar* from, const RaceCar* car);
bool spotterIsPaceCar(const RaceCar* car);
bool spotterCarParked(const RaceCar* car);
// The player-physics status bits: wheels destroyed, engine failed or stopped.
uint32_t spotterPlayerStatus();

// ---------------------------------------------------------------------------------------
// The checks' state and entry points
// ---------------------------------------------------------------------------------------

// Flags, race progress, penalties and incidents (spotter_flags.cpp).
struct SpotterFlagState {
    int32_t greenSaid;
    int32_t cautionMarked;
    int32_t cautionSlowSaid;
    int32_t cautionPosition;
    int32_t restartComing;
    int32_t restartStage;
    int32_t lapsStage;
    int32_t waitingSaid;
    int32_t backwardsCount;
    int32_t penaltyCooldown;
    int32_t cooldownDivider;
    int32_t passTime;
    int32_t passCar;
    int32_t passCount;
    int32_t passLastKind;
    int32_t pitsWereClosed;
    int32_t pitClosedSaid;
    int32_t paceCallTime;
    int32_t pacePlace;
    int32_t leaderPitTime;
    int32_t leaderPitSaid;
    int32_t qualStage;
    int32_t lapTimesOn;
    int32_t lastLapCount;
    int32_t skipLap;
    int32_t contactTime;
};
extern SpotterFlagState g_spotFlags;
void spotterFlagsReset();
void spotterBackwardsCheck();
void spotterGreenCautionCheck();
void spotterCautionPassCheck();
void spotterQualifyingCheck();
void spotterLapsToGoCheck();
void spotterPitRoadCheck();
void spotterPaceCarCheck();
void spotterLeaderPitCheck();
void spotterLapTimeCheck();
void spotterLapsToGoPlayed();
void spotterCooldownStep();

// Position, position requests and the cars around (spotter_field.cpp).
enum { SPOTTER_LAPPED_HISTORY = 4 };
struct SpotterFieldState {
    int32_t positionKnown;
    int32_t position;
    int32_t positionClass;
    int32_t positionPending; // the position that becomes known once the call has played
    int32_t classSaid[8];
    int32_t requestState;
    int32_t lappedCar[SPOTTER_LAPPED_HISTORY];
    int32_t lappedDiff[SPOTTER_LAPPED_HISTORY];
    int32_t lappedNext;
    int32_t lappedPendingCar, lappedPendingDiff;
};
extern SpotterFieldState g_spotField;
void spotterFieldReset();
void spotterPositionCheck();
void spotterPositionRequestCheck();
void spotterLappedCheck();
void spotterPositionPlayed();
void spotterRequestPlayed();
void spotterLappedPlayed();

// The crew chief: failures, fuel, tyres, engine, damage and pit requests (spotter_crew.cpp).
enum { SPOTTER_FUEL_HISTORY = 5, SPOTTER_REQUEST_KINDS = 18 };
struct SpotterCrewState {
    int32_t failureKind; // -1 none under way
    int32_t failureStage;
    int32_t bigTroubleSaid;
    int32_t fuelOutSaid;
    int32_t fuelHistory[SPOTTER_FUEL_HISTORY];
    int32_t fuelHistoryCount;
    int32_t fuelPrevious; // -1 before the first measurement
    int32_t fuelStage;
    int32_t fuelWindow;
    int32_t mileage;
    int32_t tyreThreshold;
    int32_t tyreSaid;
    int32_t tyreWindow;
    int32_t engineUpper, engineLower;
    int32_t engineUpperSaid, engineLowerSaid;
    int32_t damageReported; // bits: 1 left front, 2 right front, 4 rear
    int32_t damageNew;
    int32_t damageWindow;
    int32_t watchArmed;
    int32_t heldClip;
    int32_t announced[SPOTTER_REQUEST_KINDS]; // the request value last confirmed, per kind
    int32_t seen[SPOTTER_REQUEST_KINDS];      // the request value last seen, per kind
    int32_t seenTime;
};
extern SpotterCrewState g_spotCrew;
void spotterCrewReset();
void spotterFuelCheck();
void spotterEngineCheck();
void spotterTyreCheck();
void spotterDamageCheck();
void spotterConfirmationCheck();
void spotterFailurePlayed();
void spotterConfirmationPlayed();
void spotterDamagePlayed();

// Cars alongside (spotter_alongside.cpp).
struct SpotterAlongsideState {
    int32_t state; // modHiLoState, 0 to 15
    int32_t episodeStart;
    int32_t lastPlay;
    int32_t side;
    int32_t searchIndex;
    int32_t delay;
    int32_t threeWide;
    int32_t lastClip;
    int32_t alongside;
};
extern SpotterAlongsideState g_spotAlongside;
void spotterAlongsideReset();
void spotterAlongsideCheck();
void spotterAlongsidePlayed();
// The clips of the present state.
void setSoundClips(SpotterClipId* a, SpotterClipId* b, SpotterClipId* c);
// The first car alongside c on the low or the high side, null when none.
RaceCar* carAlongsideLow(RaceCar* c);
RaceCar* carAlongsideHigh(RaceCar* c);

// Accidents, slow cars and lanes (spotter_accident.cpp, spotter_lanes.cpp).
struct SpotterAccidentRecord {
    int32_t place, lane, sum, count, largest;
};
struct SpotterAccidentState {
    int32_t phase;
    int32_t sumAtCall;
    int32_t lastClip;
    int32_t nextSlowTime;
    int32_t ownClass;
    SpotterAccidentRecord current;
    int32_t currentCountdown, currentReported;
    SpotterAccidentRecord called;
    int32_t calledHold;
    SpotterAccidentRecord ahead;
    int32_t aheadHold;
    uint8_t knownAnywhere[44];
    uint8_t knownAhead[44];
};
extern SpotterAccidentState g_spotAccident;
void spotterAccidentReset();
void spotterAccidentCheck();
void spotterAccidentPlayed();
int32_t accidentDescription(int32_t sum, int32_t largest, int32_t slowCount, int32_t lane);
SpotterClipId spotAcc(int32_t advice);
// The place of a car: N on pit road, else the first section ending beyond it.
int32_t carPlace(const RaceCar* car);
// The place number (0 to 46) of place i.
int32_t spotterPlaceNumber(int32_t place);
int32_t carHazard(const RaceCar* car);
// Lane 1 low, 2 middle, 3 high of a lateral offset at a distance; the band position 0 (high
// edge) to 3000 (low edge) when inside, -1 outside.
int32_t trackLane(int32_t distance, int32_t lateral, int32_t* bandPosition);
// False when no advice: *advice 0 to 3.
bool spotterSafeLane(int32_t* advice);
// The accident descriptor's 3 bytes as one number, and back (false when the place or the
// lane is not one the track has).
int32_t accidentDescriptorPack(const SpotterAccidentRecord& r);
bool accidentDescriptorUnpack(int32_t descriptor, SpotterAccidentRecord* r);

// Recording (the tests' view of what was said).
void spotterRecordMessage(int32_t slot, const SpotterMessageSlot& m, bool voice);

#endif
