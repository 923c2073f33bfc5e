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
    MSG_WEATHER = 4,
    MSG_SESSION_STATE = 8,
    MSG_NAME_LIST = 5,
    MSG_CAR_FILES = 6,
    MSG_PLACEMENT = 7,
    MSG_CAR_EVENT = 9,
    MSG_RACE_STATUS = 10,
    MSG_TRACK_SETTINGS = 12,
    MSG_SETUP_BLOCK = 14,
    MSG_ACCIDENT = 16,
    MSG_QUALIFY_TIMES = 17,
    MSG_VALUE = 18,
    MSG_DEBUG_TEXT = 20,
    MSG_CHAT = 21,
    MSG_EXIT = 22,
    MSG_DATA_CHECK = 25,
    MSG_LAP_RECORD = 26,
    MSG_DAMAGE = 27,
};

// The car slots a message speaks of (slot 0 is nobody's).
enum { MSG_CAR_SLOTS = 44 };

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
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const RaceSettingsMsg&) const = default;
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

// ---- weather (type 4): the session's weather record and the cloudy flag ----
enum { MSG_WEATHER_BYTES = 25 };
struct WeatherMsg {
    int32_t temperature;  // tenths of a degree
    int32_t windX, windY; // units per step
    uint32_t windDirection;
    int32_t windSpeed; // tenths of a mile per hour
    int32_t extra;
    uint8_t cloudy;
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const WeatherMsg&) const = default;
};
void weatherMsgWrite(const WeatherMsg& in, uint8_t out[MSG_WEATHER_BYTES]);
bool weatherMsgRead(const uint8_t* message, int32_t length, WeatherMsg* out);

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
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const SessionStateMsg&) const = default;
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
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const HandshakeMsg&) const = default;
};
void handshakeWrite(const HandshakeMsg& in, uint8_t out[MSG_HANDSHAKE_BYTES]);
bool handshakeRead(const uint8_t* message, int32_t length, HandshakeMsg* out);

// ---- track settings (type 12): the track's values, in the layout of sim/data's record (the
// race data sends it) ----
struct TrackSettingsMessage;
enum { MSG_TRACK_SETTINGS_BYTES = 37 };
void trackSettingsWrite(const TrackSettingsMessage& in, uint8_t out[MSG_TRACK_SETTINGS_BYTES]);
bool trackSettingsRead(const uint8_t* message, int32_t length, TrackSettingsMessage* out);

// ---- name list (type 5) and car files (type 6): a count, a table of one slot byte per entry,
// then each entry's texts one after another, each ending in a zero ----
enum {
    MSG_LIST_TABLE = 2,  // the slot table's offset
    MSG_LIST_TEXTS = 46, // the texts' offset: the table has room for MSG_CAR_SLOTS entries
    MSG_NAME_TEXT = 31,  // a name's characters at most
    MSG_CAR_FILE_TEXT = 8,
    // The longest list there can be.
    MSG_LIST_MAX_BYTES = MSG_LIST_TEXTS + MSG_CAR_SLOTS * (MSG_NAME_TEXT + 1),
};
struct NameListMsg {
    int32_t count;
    struct Entry {
        uint8_t slot; // as sent: the taker checks it names a car
        bool human;   // the slot byte's top bit
        char name[MSG_NAME_TEXT + 1];
    } entries[MSG_CAR_SLOTS];
};
// The bytes written (at most MSG_LIST_MAX_BYTES).
int32_t nameListWrite(const NameListMsg& in, uint8_t* out);
// The entries whose texts end inside the message; those after a text cut short are dropped.
bool nameListRead(const uint8_t* message, int32_t length, NameListMsg* out);

struct CarFilesMsg {
    int32_t count;
    struct Entry {
        uint8_t slot;
        char file[2][MSG_CAR_FILE_TEXT + 1];
    } entries[MSG_CAR_SLOTS];
};
int32_t carFilesWrite(const CarFilesMsg& in, uint8_t* out);
bool carFilesRead(const uint8_t* message, int32_t length, CarFilesMsg* out);

// ---- placement (type 7): a client's car put into its stall, in the layout of a car sample
// (lateral, heading, distance and slot), then a padding sample holding the race clock ----
enum { MSG_PLACEMENT_BYTES = 52, MSG_PLACEMENT_MIN = 17 };
struct PlacementMsg {
    int32_t lateral;  // 1/32 steps on the wire
    uint32_t heading; // its top 10 bits on the wire
    int32_t distance; // 1/8 steps, 24 bits on the wire
    uint8_t slot;     // 6 bits
    uint32_t clockMs;
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const PlacementMsg&) const = default;
};
void placementWrite(const PlacementMsg& in, uint8_t out[MSG_PLACEMENT_BYTES]);
bool placementRead(const uint8_t* message, int32_t length, PlacementMsg* out);

// ---- race status (type 10): the host's figures of the race at its end ----
enum { MSG_RACE_STATUS_BYTES = 97, MSG_RACE_STATUS_MIN = 9 };
struct RaceStatusMsg {
    uint8_t cautions;
    uint16_t leaderLaps, leadChanges;
    int32_t marginMs;
    int32_t lapsLedCount; // the laps-led values read, one per car slot from 1
    uint16_t lapsLed[MSG_CAR_SLOTS - 1];
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const RaceStatusMsg&) const = default;
};
void raceStatusWrite(const RaceStatusMsg& in, uint8_t out[MSG_RACE_STATUS_BYTES]);
bool raceStatusRead(const uint8_t* message, int32_t length, RaceStatusMsg* out);

// ---- accident (type 16): the spotter's descriptor of a wreck, 24 bits ----
enum { MSG_ACCIDENT_BYTES = 3 };
struct AccidentMsg {
    int32_t descriptor;
};
void accidentWrite(const AccidentMsg& in, uint8_t out[MSG_ACCIDENT_BYTES]);
bool accidentRead(const uint8_t* message, int32_t length, AccidentMsg* out);

// ---- qualifying times (type 17): one best time per car slot from 1 ----
enum { MSG_QUALIFY_TIMES_BYTES = 178, MSG_QUALIFY_TIMES_MIN = 2 };
struct QualifyTimesMsg {
    int32_t count; // the times written or read
    int32_t times[MSG_CAR_SLOTS - 1];
};
void qualifyTimesWrite(const QualifyTimesMsg& in, uint8_t out[MSG_QUALIFY_TIMES_BYTES]);
// A message cut short keeps the times it has whole.
bool qualifyTimesRead(const uint8_t* message, int32_t length, QualifyTimesMsg* out);

// ---- value (type 18) and damage (type 27): one 32-bit value ----
enum { MSG_VALUE_BYTES = 4 };
void valueWrite(int32_t value, uint8_t out[MSG_VALUE_BYTES]);
bool valueRead(const uint8_t* message, int32_t length, int32_t* out);

// ---- debug text (type 20) and chat (type 21): a text ending in a zero ----
enum { MSG_DEBUG_TEXT_MAX = 127, MSG_CHAT_TEXT = 63 };
struct DebugTextMsg {
    char text[MSG_DEBUG_TEXT_MAX + 1];
};
int32_t debugTextWrite(const char* text, uint8_t out[MSG_DEBUG_TEXT_MAX + 1]);
bool debugTextRead(const uint8_t* message, int32_t length, DebugTextMsg* out);
// The chat's text cut to MSG_CHAT_TEXT characters with its zero; the bytes written.
int32_t chatWrite(const char* text, uint8_t out[MSG_CHAT_TEXT + 1]);
struct ChatMsg {
    char text[MSG_CHAT_TEXT + 1];
};
bool chatRead(const uint8_t* message, int32_t length, ChatMsg* out);

// ---- data check (type 25): a client's checksums of the data it races with ----
enum { MSG_DATA_CHECK_BYTES = 32 };
struct DataCheckMsg {
    uint32_t tick;
    uint32_t setupCrc; // 0 without a fixed setup
    uint32_t trackCrc, staticCrc;
    int32_t trackLength;
    // Field by field: the padding between fields is not part of the message.
    bool operator==(const DataCheckMsg&) const = default;
};
void dataCheckWrite(const DataCheckMsg& in, uint8_t out[MSG_DATA_CHECK_BYTES]);
bool dataCheckRead(const uint8_t* message, int32_t length, DataCheckMsg* out);

// ---- setup block (type 14): the host's fixed setup, in the layout of the race's 128-byte
// block (32 values of 32 bits) ----
struct SetupBlock;
enum { MSG_SETUP_BLOCK_BYTES = 128 };
void setupBlockWrite(const SetupBlock& in, uint8_t out[MSG_SETUP_BLOCK_BYTES]);
bool setupBlockRead(const uint8_t* message, int32_t length, SetupBlock* out);

// ---- lap record (type 26): a client's own lap crossing, in the layout of the race's record
// (the check is over those bytes) ----
struct LapRecord;
enum { MSG_LAP_RECORD_BYTES = 25 };
void lapRecordWrite(const LapRecord& in, uint8_t out[MSG_LAP_RECORD_BYTES]);
bool lapRecordRead(const uint8_t* message, int32_t length, LapRecord* out);

#endif
