// The game-state file: a 16-byte header, then each state module's blocks in a fixed order.
// A save goes to a temporary file that replaces the old one only when whole, sealed with a
// check of its blocks in the header; a restore reads the file into memory first and, when
// the check fails, a module refuses its part, bytes are left over or the world it gives back
// is not one a race can reach, puts back the game as it was before, so no restore leaves the
// game half from the file.
#include "sim/race/step_local.h"

#include "sim/data/data.h"
#include "sim/race/ai_local.h"
#include "sim/race/flag_local.h"
#include "sim/race/pit_local.h"
#include "sim/race/world_local.h"

#include "core/core_math.h"
#include "platform/vexcore/vexcore.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

namespace {

constexpr int32_t MODULE_COUNT = 13;
// The modules in the file's order, which is its format; empty until the shell has installed
// the modules of the layers above the race.
StateModule g_stateModules[MODULE_COUNT + 1] = {};

constexpr int32_t STATE_VERSION = 301;
constexpr int32_t HEADER_BYTES = 16;
// Far above any real save (the race world's block is the largest, about 21 KB).
constexpr int32_t STATE_FILE_LIMIT = 4 << 20;
// The header's third word holds the CRC-32 of everything after the header when the fourth
// holds this mark; a file without the mark (written before the seal, or by a game that
// leaves both words 0) is read without the check.
constexpr uint32_t SEAL_MARK = 0x4C414553; // "SEAL"

uint32_t bodyCheck(const uint8_t* body, size_t size) {
    return ~crc32Update(body, static_cast<uint32_t>(size), ~0u);
}

char s_name[16] = "racesave.biw";
bool s_snapshot = false;
void (*s_errorBox)(const char*) = nullptr;

void errorBox(const char* message) {
    if (s_errorBox)
        s_errorBox(message);
    else
        _Error("No error dialog! (msg was %s)\n", message);
}

struct SaveRun {
    int32_t result;
    bool opened;
};

// The modules' blocks are gathered first, so that the header can carry their check.
bool writeState(file_tag* f, void* context) {
    SaveRun* run = static_cast<SaveRun*>(context);
    run->opened = true;
    std::vector<uint8_t> file(HEADER_BYTES);
    stateMemoryUse(&file, nullptr, 0, nullptr);
    run->result = STATE_GO_ON;
    for (int i = 0; g_stateModules[i]; ++i) {
        const int32_t r = g_stateModules[i](0, STATE_VERSION);
        if (r == STATE_END) {
            run->result = STATE_END;
            break;
        }
        if (r == STATE_ERROR) {
            _Error("Error during game state save; module index = %d\n", i);
            run->result = STATE_ERROR;
            break;
        }
    }
    stateMemoryUse(nullptr, nullptr, 0, nullptr);
    if (run->result == STATE_ERROR) return false;
    const int32_t version = STATE_VERSION;
    memcpy(file.data() + 4, &version, 4);
    stateFileSeal(file.data(), file.size());
    if (!libfileWrite(f, file.data(), HEADER_BYTES)) {
        _Error("Error writing game state file header\n");
        run->result = STATE_ERROR;
        return false;
    }
    if (!libfileWrite(f, file.data() + HEADER_BYTES,
                      static_cast<uint32_t>(file.size() - HEADER_BYTES))) {
        _Error("Write error while saving game state file\n");
        run->result = STATE_ERROR;
        return false;
    }
    return true;
}

// The game as it stands, module by module, to put back after a failed restore. A module that
// cannot save itself is left out, and left alone by the put-back.
struct Snapshot {
    std::vector<uint8_t> bytes;
    size_t start[32], end[32];
    bool taken[32];
    int count;
    // The race world as it is in memory, fields the save leaves out included, and the
    // drivers' globals: the put-back's session restore re-runs the rules, which work the
    // field's wind out of whatever weather the refused file left at that point.
    RaceCar cars[RACE_CAR_SLOTS];
    RaceWorld world;
    AiWorld ai;
};

void snapshotTake(Snapshot* s) {
    memcpy(s->cars, g_raceCars, sizeof s->cars);
    s->world = g_world;
    s->ai = g_ai;
    s_snapshot = true;
    s->count = 0;
    for (int i = 0; g_stateModules[i] && i < 32; ++i) {
        s->start[i] = s->bytes.size();
        stateMemoryUse(&s->bytes, nullptr, 0, nullptr);
        const int32_t r = g_stateModules[i](0, STATE_VERSION);
        stateMemoryUse(nullptr, nullptr, 0, nullptr);
        s->taken[i] = r != STATE_ERROR;
        if (!s->taken[i]) s->bytes.resize(s->start[i]);
        s->end[i] = s->bytes.size();
        s->count = i + 1;
    }
    s_snapshot = false;
}

void snapshotPutBack(const Snapshot& s) {
    s_snapshot = true;
    for (int i = 0; i < s.count; ++i) {
        if (!s.taken[i]) continue;
        size_t at = s.start[i];
        stateMemoryUse(nullptr, s.bytes.data(), s.end[i], &at);
        g_stateModules[i](1, STATE_VERSION);
        stateMemoryUse(nullptr, nullptr, 0, nullptr);
    }
    s_snapshot = false;
    memcpy(g_raceCars, s.cars, sizeof g_raceCars);
    g_world = s.world;
    g_ai = s.ai;
}

// The saved race's file as the player can find it: the track folder's path and its name.
std::string filePath(void) {
    char dir[VX_MAX_PATH] = "";
    if (!libfileGetDir(dir)) return s_name;
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + s_name;
}

// The box of a failed restore names the file, so the player knows which one was kept.
int32_t restoreFailed(const char* log, const char* why) {
    _Error("%s\n", log);
    char text[2 * VX_MAX_PATH + 200];
    if (why)
        snprintf(text, sizeof text, "Cannot restore game.\n\nThe saved race \"%s\" %s.",
                 filePath().c_str(), why);
    else
        snprintf(text, sizeof text, "Cannot restore game.");
    errorBox(text);
    return STATE_ERROR;
}

constexpr const char* kDamaged = "is damaged and was not restored; it is left as it is";

void saveFailed(void) {
    const char* reason = libfileSaveFailure();
    char text[2 * VX_MAX_PATH + 200];
    snprintf(text, sizeof text, "Cannot save game.\n\nThe race could not be saved to \"%s\"%s%s.",
             filePath().c_str(), *reason ? ": " : "", reason);
    errorBox(text);
}

} // namespace

bool stateFileSeal(uint8_t* file, size_t size) {
    if (size < HEADER_BYTES) return false;
    const uint32_t words[2] = {bodyCheck(file + HEADER_BYTES, size - HEADER_BYTES), SEAL_MARK};
    memcpy(file + 8, words, sizeof words);
    return true;
}

void stateModulesInstall(const StateModulesAbove& above) {
    if (!above.spotter || !above.cockpit || !above.spotterMessages) {
        // A null would end the list there and leave the later modules out of every file.
        _Error("stateModulesInstall: a module of the save is missing\n");
        return;
    }
    const StateModule modules[MODULE_COUNT + 1] = {
        raceoptsStateIO,
        sessionStateIO,
        setupStateIO,
        weatherStateIO,
        sessionStateContinue,
        raceWorldStateIO,
        above.spotter,
        playerPhysicsStateIO,
        above.cockpit,
        flagDisplayStateIO,
        pitStateIO,
        flagsStateIO,
        above.spotterMessages,
        nullptr,
    };
    memcpy(g_stateModules, modules, sizeof g_stateModules);
}

const StateModule* stateModules(void) {
    return g_stateModules;
}

void raceSetErrorBox(void (*box)(const char* message)) {
    s_errorBox = box;
}

bool stateSnapshotActive(void) {
    return s_snapshot;
}

void stateImageTake(std::vector<uint8_t>* out, std::vector<size_t>* starts) {
    std::unique_ptr<Snapshot> s(new (std::nothrow) Snapshot);
    out->clear();
    if (starts) starts->clear();
    if (!s) return;
    snapshotTake(s.get());
    out->swap(s->bytes);
    if (starts) starts->assign(s->start, s->start + s->count);
}

const char* stateFileName(void) {
    return s_name;
}

void stateFileNameSet(void) {
    const char* name = seasonSaveIsActive() ? seasonBisName() : "racesave.biw";
    // A season name too long for a plain file name keeps the race's own name.
    if (!vxIsPlainName(name) || strlen(name) >= sizeof s_name) name = "racesave.biw";
    strcpy(s_name, name);
}

bool stateFileExists(void) {
    if (!trackChDir()) {
        _Error("couldn't change into track directory\n");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, s_name)) return false;
    libfileClose(f);
    return true;
}

int32_t stateFileSave(void) {
    if (!g_stateModules[0]) {
        _Error("No game-state modules installed\n");
        errorBox("Cannot save game.");
        return STATE_ERROR;
    }
    if (!trackChDir()) {
        _Error("Cannot change to track directory\n");
        errorBox("Cannot save game.");
        return STATE_ERROR;
    }
    SaveRun run{STATE_GO_ON, false};
    const bool ok = libfileSave(s_name, writeState, &run, false);
    if (!ok) {
        if (!run.opened) _Error("Cannot create game state file.\n");
        run.result = STATE_ERROR;
    }
    if (run.result == STATE_ERROR) saveFailed();
    return run.result;
}

int32_t stateFileRestore(void) {
    if (!g_stateModules[0]) return restoreFailed("No game-state modules installed", nullptr);
    if (!trackChDir()) return restoreFailed("Cannot change to track directory", nullptr);
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, s_name))
        return restoreFailed("Cannot open game state file.", "could not be opened");
    const int32_t size = libfileSize(f);
    std::vector<uint8_t> bytes;
    bool read = size >= HEADER_BYTES && size <= STATE_FILE_LIMIT;
    if (read) {
        bytes.resize(static_cast<size_t>(size));
        read = libfileReadExact(f, bytes.data(), static_cast<uint32_t>(size));
    }
    libfileClose(f);
    if (!read) return restoreFailed("Error reading game state file header", kDamaged);
    int32_t version;
    uint32_t check, mark;
    memcpy(&version, bytes.data() + 4, 4);
    memcpy(&check, bytes.data() + 8, 4);
    memcpy(&mark, bytes.data() + 12, 4);
    if (mark == SEAL_MARK &&
        check != bodyCheck(bytes.data() + HEADER_BYTES, bytes.size() - HEADER_BYTES))
        return restoreFailed("The game state file's check does not match its contents", kDamaged);

    std::unique_ptr<Snapshot> before(new (std::nothrow) Snapshot);
    if (!before)
        return restoreFailed("Not enough memory to restore the game state",
                             "could not be restored: not enough memory");
    snapshotTake(before.get());
    size_t at = HEADER_BYTES;
    int32_t result = STATE_GO_ON;
    stateMemoryUse(nullptr, bytes.data(), bytes.size(), &at);
    for (int i = 0; g_stateModules[i]; ++i) {
        const int32_t r = g_stateModules[i](1, version);
        if (r == STATE_END) {
            result = STATE_END;
            break;
        }
        if (r == STATE_ERROR) {
            _Error("Error during game state restore; module index = %d\n", i);
            result = STATE_ERROR;
            break;
        }
    }
    stateMemoryUse(nullptr, nullptr, 0, nullptr);
    // A module that ends the sequence ends the file too: a save stops writing there.
    if (result != STATE_ERROR && at < bytes.size()) {
        _Error("State file not completely restored\n");
        result = STATE_ERROR;
    }
    char why[160];
    if (result == STATE_GO_ON && !raceWorldSound(why, sizeof why)) {
        _Error("The restored race world is not one a race reaches: %s\n", why);
        result = STATE_ERROR;
    }
    if (result == STATE_ERROR) {
        snapshotPutBack(*before);
        return restoreFailed("The game state file was refused; the game is as it was before",
                             kDamaged);
    }
    aiWindSet();
    return result;
}

bool stateFileDelete(void) {
    if (!trackChDir()) {
        _Error("Cannot change to track directory\n");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, s_name)) return false;
    libfileClose(f);
    if (!libfileDelete(s_name)) {
        _Error("Error deleting file game state file.\n");
        return false;
    }
    return true;
}
