// Setup files (".stg") in the track's folder: loading (also the older 128-byte files),
// saving, existence and deletion; the setup name and comment.
#include "sim/race/race_local.h"

#include "core/core_session.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// Reads and writes setup files and keeps the name and comment that belong to the current setup.
// Loading fills g_setupData, normalises it and pushes it to the car; saving runs the other way,
// from the car through normalisation to disk. File names are relative, so each operation changes
// to the track's folder before it touches a file. On a client that holds the host's fixed setup, a
// load puts that setup back instead.
char s_name[SETUP_NAME_BYTES + 1] = "";
// Owned here and released through commentReplace; null means there is no comment.
char* s_comment = nullptr;
// Counts the terminator, so "loose" has length 6; it is 0 when there is no comment.
int32_t s_commentLength = 0;

// Borrows the data and comment pointers, which must stay valid until libfileSave returns.
struct SaveContext {
    const SetupData* data;
    char name[SETUP_NAME_BYTES];
    const char* comment;
    int32_t commentLength;
};

// The order is the file format: magic, data, name, comment length, comment. setupLoad and
// readCurrentSetup must read it in the same sequence.
bool writeSetup(file_tag* f, void* context) {
    const SaveContext& c = *static_cast<const SaveContext*>(context);
    uint32_t magic = SETUP_FILE_MAGIC;
    if (!libfileWrite(f, &magic, 4)) {
        _Error("Could not write magic number.\n");
        return false;
    }
    if (!libfileWrite(f, c.data, sizeof *c.data)) {
        _Error("Could not write setup data.\n");
        return false;
    }
    if (!libfileWrite(f, c.name, SETUP_NAME_BYTES)) {
        _Error("Could not write setup name.\n");
        return false;
    }
    if (!libfileWrite(f, &c.commentLength, 4)) {
        _Error("Could not write setup comment length.\n");
        return false;
    }
    if (c.commentLength > 0 &&
        !libfileWrite(f, c.comment, static_cast<uint32_t>(c.commentLength))) {
        _Error("Could not write setup comment.\n");
        return false;
    }
    return true;
}

// Takes ownership of text, which must come from malloc or calloc and must not be the comment
// already held, since that one is freed first.
void commentReplace(char* text, int32_t length) {
    free(s_comment);
    s_comment = text;
    s_commentLength = text ? length : 0;
}

// Reads the rest of a current setup file; nothing changes unless all of it was read.
bool readCurrentSetup(file_tag* f) {
    SetupData data;
    char name[SETUP_NAME_BYTES + 1] = {};
    int32_t length = 0;
    if (!libfileReadExact(f, &data, sizeof data)) {
        _Error("Unable to read settings file.\n");
        return false;
    }
    if (!libfileReadExact(f, name, SETUP_NAME_BYTES)) {
        _Error("Unable to read setup name.\n");
        return false;
    }
    if (!libfileReadExact(f, &length, 4)) {
        _Error("Unable to read length of comment.\n");
        return false;
    }
    char* comment = nullptr;
    if (length > 0) {
        // The length is checked against the bytes left in the file before memory is requested, so
        // a damaged value cannot ask for a huge buffer.
        int32_t left = libfileSize(f) - libfileGetCurrentPosition(f);
        if (length > left) {
            _Error("Unable to read setup comment.\n");
            return false;
        }
        // One zeroed byte beyond the length guarantees a terminator for the strlen below.
        comment = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
        if (!comment) {
            _Error("Unable to allocate memory for comment.\n");
            return false;
        }
        if (!libfileReadExact(f, comment, static_cast<uint32_t>(length))) {
            _Error("Unable to read setup comment.\n");
            free(comment);
            return false;
        }
        // The length counts the terminator; a comment without one ends at the length.
        length = static_cast<int32_t>(strlen(comment)) + 1;
    }
    // Everything has been read, so the new state replaces the old from here on. Normalising comes
    // before setupToCar because it changes g_setupData only.
    g_setupData = data;
    commentReplace(comment, length);
    memcpy(s_name, name, sizeof s_name);
    setupNormalise();
    setupToCar();
    return true;
}

} // namespace

// out needs SETUP_NAME_BYTES + 1 bytes. "FAST_ONE.stg" becomes "Fast_one"; the extension goes and
// longer names are cut.
void setupDisplayName(char* out, const char* file) {
    int n = 0;
    for (; file[n] && file[n] != '.' && n < SETUP_NAME_BYTES; n++)
        out[n] = static_cast<char>(n == 0 ? toupper(static_cast<unsigned char>(file[n]))
                                          : tolower(static_cast<unsigned char>(file[n])));
    out[n] = 0;
}

// Names with a dot are kept and others gain the extension: "fast" becomes "fast.stg",
// "default.st1" stays. False for null, for a name that is not plain, or when the result would not
// fit.
bool setupFileName(char* out, size_t size, const char* name) {
    if (!name || !vxIsPlainName(name)) return false;
    const char* ext = strchr(name, '.') ? "" : ".stg";
    int n = snprintf(out, size, "%s%s", name, ext);
    return n > 0 && static_cast<size_t>(n) < size;
}

void setupNameSet(const char* fileName) {
    setupDisplayName(s_name, fileName ? fileName : msgText(506));
}

const char* setupName(void) {
    return s_name[0] ? s_name : msgText(506);
}

void setupCommentSet(const char* text) {
    if (!text) {
        commentReplace(nullptr, 0);
        return;
    }
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    // The copy is made before the old comment is freed, so passing setupComment() back in works.
    // If memory runs out, the comment ends up empty.
    if (copy) memcpy(copy, text, n);
    commentReplace(copy, static_cast<int32_t>(n));
}

// May be null, and the pointer holds only until the next comment change or load.
const char* setupComment(void) {
    return s_comment;
}

// Expects the complete file name, since no extension is added. The block goes straight to the car
// and g_setupData is left alone. Returns 1 on success, 0 on failure.
int32_t settingsReadOld(const char* name) {
    if (!trackChDirLinked()) {
        DebugPrintf("Unable to get to settings directory.\n");
        return 0;
    }
    file_tag* f = nullptr;
    if (!name || !vxIsPlainName(name) || !libfileOpenRead(&f, name)) {
        DebugPrintf("Unable to open settings file.\n");
        return 0;
    }
    SetupBlock block;
    bool ok = libfileReadExact(f, &block, sizeof block);
    libfileClose(f);
    if (!ok) {
        DebugPrintf("Unable to read settings file.\n");
        return 0;
    }
    g_setupBlock = block;
    settingsToCar();
    return 1;
}

bool setupLoad(const char* name) {
    // The requested name is ignored here; the host's setup wins.
    if (netRole() == NET_SLAVE && setupFixedReceived()) return setupReinstallFixed();
    char file[VX_MAX_PATH];
    if (!setupFileName(file, sizeof file, name)) {
        _Error("Unable to open setup file.\n");
        return false;
    }
    if (!trackChDirLinked()) {
        _Error("Could not change to track directory.\n");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, file)) {
        _Error("Unable to open setup file.\n");
        return false;
    }
    uint32_t magic = 0;
    if (!libfileReadExact(f, &magic, 4)) {
        _Error("Unable to read magic number.\n");
        libfileClose(f);
        return false;
    }
    if (magic != SETUP_FILE_MAGIC) {
        libfileClose(f);
        // The older format has no magic, so the four bytes just read were part of its data. The
        // file is therefore closed and read again from the start.
        if (!settingsReadOld(file)) {
            _Error("Unable to read old setup file.\n");
            return false;
        }
        // settingsReadOld filled only the car; the values must come back into g_setupData before
        // they can be normalised, then return to the car.
        setupFromCar();
        setupNormalise();
        setupToCar();
        setupNameSet(file);
        commentReplace(nullptr, 0);
        return true;
    }
    bool ok = readCurrentSetup(f);
    libfileClose(f);
    return ok;
}

// The stored name comes from setupName(), not from the argument, so setupNameSet must run first if
// the two are to agree.
bool setupSave(const char* name) {
    char file[VX_MAX_PATH];
    if (!setupFileName(file, sizeof file, name)) {
        _Error("Could not open file for writing.\n");
        return false;
    }
    // Normalising alters g_setupData but not the car, so the file can differ from what is being
    // driven, for instance in fuel, which is saved as 2200.
    setupFromCar();
    setupNormalise();
    if (!trackChDirLinked()) {
        _Error("Couldn't change to track directory.\n");
        return false;
    }
    SaveContext context = {&g_setupData, {}, s_comment, s_comment ? s_commentLength : 0};
    // The name fills its 12 bytes, zero-padded, without a terminator when it is 12 long.
    const char* name12 = setupName();
    memcpy(context.name, name12, strnlen(name12, SETUP_NAME_BYTES));
    if (!libfileSave(file, writeSetup, &context, false)) {
        _Error("Could not open file for writing.\n");
        return false;
    }
    return true;
}

bool setupSaveDefault(void) {
    return setupSave("default.st1");
}

// False also covers an unusable name and an unreachable folder, not just an absent file.
bool setupExists(const char* name) {
    char file[VX_MAX_PATH];
    if (!setupFileName(file, sizeof file, name)) return false;
    if (!trackChDirLinked()) {
        _Error("%s\n", "Couldn't change to track directory.");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, file)) return false;
    libfileClose(f);
    return true;
}

bool setupDelete(const char* name) {
    char file[VX_MAX_PATH];
    if (!setupFileName(file, sizeof file, name)) return false;
    if (!trackChDirLinked()) {
        _Error("Couldn't change to track directory.\n");
        return false;
    }
    if (!libfileDelete(file)) {
        _Error("Couldn't delete file.\n");
        return false;
    }
    char deleted[SETUP_NAME_BYTES + 1];
    setupDisplayName(deleted, file);
    // A race or qualifying pointer that named the deleted setup is reset to the default. Display
    // names are compared, so case and extension do not count. The result stays true even if a
    // pointer cannot be rewritten.
    if (!fixedSetupActive()) {
        static const char* const kPointers[2] = {"qual.st1", "race.st1"};
        for (const char* pointer : kPointers) {
            char named[SETUP_NAME_BYTES + 1];
            if (setupReadPointer(pointer, named) && strcasecmp(named, deleted) == 0)
                setupWritePointer(pointer, nullptr);
        }
    }
    return true;
}
