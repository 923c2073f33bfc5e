// The spotter and crew chief: voice clips, the message scheduler and its checks, the
// cars-alongside and accident calls and the subtitle line. This header is what the rest of
// the sound module, the driving frame, the network, the shell and the data kit use of it; the
// race reaches it only through its events (spotter_race_events.cpp).
#ifndef SOUND_SPOTTER_SPOTTER_H
#define SOUND_SPOTTER_SPOTTER_H

#include <stdint.h>

#include <vector>

// ---------------------------------------------------------------------------------------
// Voice clips
// ---------------------------------------------------------------------------------------

// A voice clip's number: 0 to 194 the base set, 195 to 261 the track set, 262 + n car
// number n; SPCC_LAP_TIME as a message's first clip speaks its value as a lap time.
typedef int32_t SpotterClipId;
enum : int32_t {
    SPCC_CLIP_COUNT = 417,
    SPCC_BASE_COUNT = 195,
    SPCC_TRACK_FIRST = 195,
    SPCC_TRACK_LAST = 261,
    SPCC_PLACE_BASE = 215, // + a place number 0 to 46
    SPCC_CAR_FIRST = 262,  // + a car number 0 to 150
    SPCC_RPM_CLIP = 121,
    SPCC_LAP_TIME = 61441,
    SPCC_NONE = 0xFFFF,
};

// The one voice sample the clips stream through; made and freed with the car sounds.
bool spccSampleCreate();
void spccSampleFree();
// The base set, loaded with the car sounds and again before a race.
bool spccLoadBaseClips();
bool spccReloadBaseClips();
void spccFreeBaseClips();
// The track set of the loaded track (loaded on the race's event once the track is in, when
// sound is on).
bool spccLoadTrackClips();
void spccFreeTrackClips();
// The car numbers of the session's field.
bool spccLoadCarNumberClips();
void spccFreeCarNumberClips();
// The pit-road engine speed of the session (clip 121).
bool spccLoadPitRpmClip();
void spccFreePitRpmClip();
// Speaks A, then B and C unless they are SPCC_NONE; A of SPCC_LAP_TIME speaks value as a lap
// time in hundredths of a second.
void spccPlaySequence(SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value);
void spccStopVoice();
// The engine speed the player should hold on pit road (2000 to 8000, a multiple of 500).
int32_t pitRoadRpm();
// 262 + the car's racing number.
SpotterClipId spotterCarClip(int32_t slot);

// What the data kit speaks: the voice files every clip names, with the words of each.
int32_t spccVoiceFileCount();
// File i (0 to count - 1): its name in the "SOUND" folder and the text spoken; false outside.
bool spccVoiceFile(int32_t i, const char** file, const char** text);

// ---------------------------------------------------------------------------------------
// The scheduler: 28 message slots, one per topic
// ---------------------------------------------------------------------------------------

// Clears the subtitle, stops a playing clip and empties the 28 message slots.
void spotterInit();
// Resets the checks' per-session call state for the configured verbosity (a car put back
// in its stall, a new session).
void spotterReset();
// Sets message slot n to a priority and one clip; priority 0 cancels the slot.
void spotterQueueClip(int32_t slot, int32_t priority, int32_t clip);
// Once per simulation step, between two steps: one group of the checks, then the next due
// message is played.
void spotterChecks();
void spotterPlayNext();
// The subtitle being shown ("" when none); read by the driving screen.
const char* spotterSubtitleLine();

// ---------------------------------------------------------------------------------------
// Calls made on the race's events, and by the driving frame and the network
// ---------------------------------------------------------------------------------------

struct RaceCar;
// A failure of the player's car: 0 tyre blown, 1 wheel damage, 2 big trouble, 3 engine
// blown, 4 engine lost, 5 engine loose, 6 cannot be fixed.
void spotterFailureCall(int32_t kind);
// Penalty calls: 0 black flag, 1 pit-road speeding, 2 passed under caution, 3 pits closed
// when entered, 5 final warning, 6 disqualified.
void spotterBlackFlagCall(int32_t kind);
// Under caution: kind 0 stay behind that car (slot), kind 1 pass it.
void spotterCautionPassCall(int32_t kind, int32_t slot);
void spotterCollisionRemark();
// At the finish: 0 the player won, 1 race over.
void spotterFinishCall(int32_t kind);
void spotterGreenFlagCall();
void spotterGreenNextLapCall();
void spotterNoFinishUnderCautionCall();
void spotterGreenWhiteCheckeredCall();
// Quiet until 2000 ms after a contact.
void spotterHoldAfterContact();
// A car moved on after a timed stop: its present trouble class is taken as known. Returns
// that class.
int32_t spotterNoteCarTrouble(RaceCar* car);
void spotterPitGoCall();
// 0 a tow is on its way, 1 and 2 a tow already coming.
void spotterTowCall(int32_t kind);
// 0 queues the waiting-for-the-field message once, 6 cancels it.
void spotterWaitingForFieldCall(int32_t kind);
// An accident as the 3-byte descriptor (byte 0 + byte 1 x 256 + byte 2 x 65536): a client
// calls it for each one its host sends.
void spotterAccidentCall(int32_t descriptor);
// The in-car keys: the player's position asked for, the lap-time calls switched.
void spotterRequestPosition();
void spotterToggleLapTimes();

// The crew chief: the damage classes noted at the end of a stop; the fuel figures
// (mileage in hundredths of a mile per gallon, laps the fuel on board lasts); the fuel call
// of the fuel page, the watch armed when it opens; the pit requests taken note of.
void crewChiefCheckCarDamage();
int32_t crewChiefFuelMileage();
int32_t crewChiefFuelLapsLeft();
void crewChiefFuelCall();
void crewChiefFuelWatchStart();
void crewChiefNotePitRequests();
void crewChiefNoteRepairRequest();
void crewChiefNoteTireRequest();

// The spotter's and its messages' modules of the game-state save.
int32_t spotterStateIO(int32_t direction, int32_t version);
int32_t spotterMessagesStateIO(int32_t direction, int32_t version);

// What the spotter does on the race's spotter events (the shell subscribes it at start-up).
struct RaceEvents;
RaceEvents* spotterRaceEvents();

// Where a host's spotter sends each accident it finds for its clients (the shell points it
// at the network); none: the accident is only called here.
typedef void (*SpotterAccidentSink)(int32_t descriptor);
void spotterSetAccidentSink(SpotterAccidentSink sink);

// ---------------------------------------------------------------------------------------
// Recording, for tests: every message handed to the voice or the subtitle
// ---------------------------------------------------------------------------------------

struct SpotterSpoken {
    int32_t time; // race clock, ms
    int32_t slot;
    SpotterClipId clip[3];
    int32_t value;
    bool voice; // spoken, else shown as a subtitle
};
void spotterRecordBegin();
// Ends recording and hands over what was recorded.
std::vector<SpotterSpoken> spotterRecordEnd();

#endif
