// The reliable messages of a session as typed values, each with the one reader and the one
// writer of its bytes. The bytes are what the peers of every build speak: offsets, widths and
// byte order never change. A reader checks the length it is given first and refuses a message
// too short for its fields (false, the value untouched); what the fields then mean (a slot, a
// track name, a count) is for the taker to check.
#ifndef NET_MESSAGES_H
#define NET_MESSAGES_H

#include <stddef.h>
#include <stdint.h>

// The message types.
enum NetMessageType : int32_t {
    MSG_HANDSHAKE = 1,
    MSG_RACE_SETTINGS = 3,
    MSG_RACE_OPTIONS = 4,
    MSG_SESSION_STATE = 8,
    MSG_CAR_EVENT = 9,
    MSG_TRACK_SETTINGS = 12,
    MSG_EXIT = 22,
};

// ---- race settings (type 3): the host's set-up of the weekend ----
enum { MSG_RACE_SETTINGS_BYTES = 98 };
struct RaceSettingsMsg {
    uint8_t full;    // 1: the track's values were sent before it
    uint8_t players; // the field size less one
    uint8_t slot;    // the receiver's car slot
    uint8_t damage, paceLap, yellows;
    uint8_t start;      // 1: the receiver starts the weekend
    uint8_t raceLength; // percent
    uint8_t event[4];   // the set-up screen's event record, its bytes 2 to 5
    uint8_t driveMode, oppStrength;
    char track[10];        // the track's folder name (at most 8 characters on the wire)
    uint8_t eventText[32]; // the event's two texts as they stand in their fields
    uint8_t eventName[32];
    int16_t temperature, windSpeed;
    int32_t windDir;
    uint8_t weather;
    uint8_t flags; // RACE_SETTINGS_* below
};
enum {
    RACE_SETTINGS_DOUBLE_FILE = 2,
    RACE_SETTINGS_ALLOW_AI = 4,
    RACE_SETTINGS_FIXED_SETUP = 8,
    RACE_SETTINGS_BREAKDOWNS = 16,
    RACE_SETTINGS_FORCE_SMOKE = 32,
};
void raceSettingsWrite(const RaceSettingsMsg& in, uint8_t out[MSG_RACE_SETTINGS_BYTES]);
bool raceSettingsRead(const uint8_t* message, int32_t length, RaceSettingsMsg* out);

// ---- race options (type 4) ----
enum { MSG_RACE_OPTIONS_BYTES = 25, MSG_RACE_OPTIONS_MIN = 24 };
struct RaceOptionsMsg {
    int32_t oppStrength, raceLength, paceLap;
    char season[9]; // at most 8 characters
    uint8_t numCars, damage, yellows;
};
void raceOptionsWrite(const RaceOptionsMsg& in, uint8_t out[MSG_RACE_OPTIONS_BYTES]);
bool raceOptionsRead(const uint8_t* message, int32_t length, RaceOptionsMsg* out);

// ---- session state (type 8): a client's question (3 bytes) and the host's answer with the
// starting order and the field size (48 bytes) ----
enum { MSG_SESSION_STATE_ASK_BYTES = 3, MSG_SESSION_STATE_BYTES = 48, MSG_START_ORDER = 45 };
struct SessionStateMsg {
    uint8_t answer;       // 0 a question, 1 the host's answer
    uint8_t step;         // the session step
    uint8_t trackVersion; // the track values' version
    bool full;            // the starting order came with it (a 48-byte answer)
    // The starting order's slots, then the field size at the order's end (entry 40 or 44).
    uint8_t order[MSG_START_ORDER];
};
// The bytes written: 3 for a question, 48 for an answer.
int32_t sessionStateWrite(const SessionStateMsg& in, uint8_t out[MSG_SESSION_STATE_BYTES]);
bool sessionStateRead(const uint8_t* message, int32_t length, SessionStateMsg* out);

// ---- car event (type 9): a code and its value ----
enum { MSG_CAR_EVENT_BYTES = 6 };
struct CarEventMsg {
    int32_t code; // 16 bits on the wire
    int32_t value;
};
void carEventWrite(const CarEventMsg& in, uint8_t out[MSG_CAR_EVENT_BYTES]);
bool carEventRead(const uint8_t* message, int32_t length, CarEventMsg* out);

// ---- leave notice (type 22): a kind and, with kind 2, the text to show ----
enum { MSG_EXIT_BYTES = 81, MSG_EXIT_TEXT = 80 };
struct ExitMsg {
    uint8_t kind; // 1 leaving or left, 2 sent away with the text, others refused
    char text[MSG_EXIT_TEXT + 1];
};
void exitWrite(const ExitMsg& in, uint8_t out[MSG_EXIT_BYTES]);
bool exitRead(const uint8_t* message, int32_t length, ExitMsg* out);

// ---- handshake (type 1) ----
enum { MSG_HANDSHAKE_BYTES = 187 };
struct HandshakeMsg {
    char role[8];     // "MASTER" or "SLAVE"
    char version[20]; // the version text
    uint8_t slot;     // the receiver's car slot (from the host)
    char driver[32], shortName[32], abbreviated[32], owner[32];
    char carFile[2][9]; // the car files asked for, at most 8 characters (the second unsent)
    uint32_t netTick;
    uint32_t onlineId, passHash;
};
void handshakeWrite(const HandshakeMsg& in, uint8_t out[MSG_HANDSHAKE_BYTES]);
bool handshakeRead(const uint8_t* message, int32_t length, HandshakeMsg* out);

// ---- track settings (type 12): the track's values, in the layout of sim/data's record (the
// race data sends it) ----
struct TrackSettingsMessage;
enum { MSG_TRACK_SETTINGS_BYTES = 37 };
bool trackSettingsRead(const uint8_t* message, int32_t length, TrackSettingsMessage* out);

#endif
