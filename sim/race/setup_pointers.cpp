// The pointer files "race.st1" and "qual.st1" that name the race and qualifying setups, and
// the loading of the default, race and qualifying setups.
#include "sim/race/race_local.h"

#include "sim/race/race_net.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <string.h>

namespace {

// Keeps small fixed-size records that hold the file name of a setup, and loads the setup they
// name. Writing builds a zero-padded record here, in full, from a checked name. Loading reads the
// record, hands the name to setupLoad and turns to a fallback when any step fails. While a network
// race has a fixed setup, the names cannot be changed and are shown as "Fixed".
bool writePointer(file_tag* f, void* context) {
    if (libfileWrite(f, context, SETUP_POINTER_BYTES)) return true;
    _Error("Could not write file.\n");
    return false;
}

// A host with a fixed setup tries only fixed.stg; if that fails, the default is not loaded in its
// place.
void loadFallback(void) {
    if (hostWithFixedSetup()) {
        if (setupLoad("fixed.stg")) raceEmit(&RaceEvents::onNetChat, "Loaded fixed setup", 1);
        return;
    }
    setupLoad("default.st1");
}

void loadNamed(const char* pointer, const char* openFailed, const char* readFailed) {
    bool loaded = false;
    file_tag* f = nullptr;
    if (!trackChDirLinked()) {
        _Error("%s\n", "Couldn't change to track directory.");
    } else if (!libfileOpenRead(&f, pointer)) {
        _Error("%s\n", openFailed);
    } else {
        // At most 19 bytes are read into 20 zeroed ones, so the text is terminated whatever the
        // file holds.
        char text[20] = {};
        uint32_t got = 0;
        bool read = libfileReadAtMost(&got, f, text, 19);
        libfileClose(f);
        if (!read) {
            _Error("%s\n", readFailed);
        } else {
            // Takes the first word: " fast.stg" followed by a line break gives start 1 and length
            // 8. A blank file gives length 0 and so the fallback.
            size_t start = strspn(text, " \t\r\n");
            size_t length = strcspn(text + start, " \t\r\n");
            text[start + length] = 0;
            if (length > 0) loaded = setupLoad(text + start);
        }
    }
    if (!loaded) loadFallback();
}

} // namespace

void setupLoadDefault(void) {
    loadFallback();
}

void setupLoadRace(void) {
    loadNamed("race.st1", "Couldn't open race.st1.", "Couldn't read race.st1.");
}
void setupLoadQual(void) {
    loadNamed("qual.st1", "Couldn't open qual.st1.", "Couldn't read qual.st1.");
}

// A null name selects default.st1. The name must pass the length check before the unbounded copies
// below it.
bool setupWritePointer(const char* file, const char* name) {
    char buffer[SETUP_POINTER_BYTES + 1] = {};
    const char* setup = name ? name : "default.st1";
    const char* ext = strchr(setup, '.') ? "" : ".stg";
    // The whole name must fit the record: a cut name would point at another file.
    if (!vxIsPlainName(setup) || strlen(setup) + strlen(ext) > SETUP_POINTER_BYTES) {
        _Error("Setup name too long.\n");
        return false;
    }
    strcpy(buffer, setup);
    strcat(buffer, ext);
    if (!trackChDirLinked()) {
        _Error("Couldn't change to track directory.\n");
        return false;
    }
    if (!libfileSave(file, writePointer, buffer, false)) {
        _Error("Could not open default.\n");
        return false;
    }
    return true;
}

// out needs SETUP_NAME_BYTES + 1 bytes and is empty on failure. An absent file counts as success
// with "default", but one shorter than the record is an error.
bool setupReadPointer(const char* file, char* out) {
    out[0] = 0;
    if (!trackChDirLinked()) {
        _Error("Couldn't change to track dir.\n");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, file)) {
        strcpy(out, "default");
        return true;
    }
    char buffer[SETUP_POINTER_BYTES + 1] = {};
    bool ok = libfileReadExact(f, buffer, SETUP_POINTER_BYTES);
    libfileClose(f);
    if (!ok) {
        _Error("Couldn't read file.\n");
        return false;
    }
    setupDisplayName(out, buffer);
    return true;
}

// Refused without a message while a fixed setup is in force, so the player's own choice on disk
// survives the race.
bool setupSetRaceName(const char* name) {
    return !fixedSetupActive() && setupWritePointer("race.st1", name);
}
bool setupSetQualName(const char* name) {
    return !fixedSetupActive() && setupWritePointer("qual.st1", name);
}

void setupRaceName(char* out) {
    if (fixedSetupActive())
        strcpy(out, "Fixed");
    else
        setupReadPointer("race.st1", out);
}

void setupQualName(char* out) {
    if (fixedSetupActive())
        strcpy(out, "Fixed");
    else
        setupReadPointer("qual.st1", out);
}
