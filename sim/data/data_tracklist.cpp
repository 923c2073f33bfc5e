// The list of installed tracks (folders under "TRACKS" holding "%s.DAT") and the folder
// changes into them.
#include "sim/data/data_local.h"

#include "core/core_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

// Builds a list of usable track folders and lets callers look them up and change into them by
// index. trackListBuild collects the folder names, drops those without their own data file or a
// readable title, and sorts the rest by title. Names and titles live in s_pool, so pointers from
// trackDirName and trackTitle end with the next trackListFree or trackListBuild. Indexes are also
// good only until a rebuild, which sets the current track back to 0.
struct TrackListEntry {
    const char* dirName;
    const char* title;
    uint8_t titleFound;
};

TrackListEntry s_tracks[TRACK_LIST_MAX];
int s_trackCount;
int s_trackCurrent;
MemList s_pool;

// Returns false so that a failing step can log and leave in one statement.
bool problem(const char* message) {
    _Error("%s\n", message);
    _Error("Problem reading tracks.\n");
    return false;
}

// The first character outside this set ends a title: "TNAME Oak Hill, East" gives "Oak Hill".
bool titleChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '\'' || c == '-' ||
           c == '.' || c == '/';
}

// Reads the TNAME title of the track in the current folder; false with the message.
bool readTitle(const char* dir, char* title, size_t size) {
    char fileName[VX_MAX_PATH];
    std::snprintf(fileName, sizeof fileName, "%s.txt", dir);
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        _Error("can't open track text file\n");
        DebugPrintf("%s\n", fileName);
        return false;
    }
    const char* line;
    bool found = false;
    while (!found && dataReadLine(f, &line)) {
        if (std::strncmp(line, "TNAME", 5) != 0) continue;
        const char* p = std::strchr(line, ' ');
        // A TNAME line without a blank points at its own terminator, which gives an empty title
        // that still counts as found.
        p = p ? p + 1 : line + std::strlen(line);
        size_t n = 0;
        while (p[n] && titleChar(p[n]) && n + 1 < size) ++n;
        std::memcpy(title, p, n);
        title[n] = 0;
        found = true;
    }
    libfileClose(f);
    if (!found) _Error("can't find name in track text file\n");
    return found;
}

bool datFilePresent(const char* dir) {
    char fileName[VX_MAX_PATH];
    std::snprintf(fileName, sizeof fileName, "%s.DAT", dir);
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) return false;
    libfileClose(f);
    return true;
}

// Closes the gap so the order is kept. The next entry moves into index i, so loops must not
// advance after a removal.
void removeAt(int i) {
    for (int j = i; j + 1 < s_trackCount; ++j) s_tracks[j] = s_tracks[j + 1];
    --s_trackCount;
}

} // namespace

void trackListFree(void) {
    nodeListFree(&s_pool);
    s_trackCount = 0;
    s_trackCurrent = 0;
}

bool trackListBuild(void) {
    trackListFree();
    nodeListInit(&s_pool);
    if (!dataChDirHome()) return problem("Couldn't change into home directory.");
    if (!libfileChDir("TRACKS")) return problem("Couldn't change into TRACKS directory.");
    char name[VX_MAX_PATH];
    if (!libfileFindFirstDir(name, "*")) return problem("Couldn't find any track directories.");

    bool result = true;
    do {
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        // Folders with names longer than eight characters are passed over without a message.
        if (std::strlen(name) > 8 || !vxIsPlainName(name)) continue;
        if (s_trackCount == TRACK_LIST_MAX) {
            // The first 64 stay listed, and are still checked and sorted below.
            _Error("Too many tracks.\n");
            result = false;
            break;
        }
        // Names are stored in capitals, so the exact comparison in trackIndexOf finds "OVAL" but
        // not "oval"; trackFindByName ignores case.
        for (char* p = name; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        const char* copy = memlistAlloc(name, &s_pool);
        if (!copy) {
            _Error("can't alloc for tracknames\n");
            return false;
        }
        // The title is an empty string rather than null until the last pass fills it in.
        s_tracks[s_trackCount++] = {copy, "", 0};
    } while (libfileFindNextDir(name));

    // Only folders that can be entered and hold their own "%s.DAT" are tracks.
    for (int i = 0; i < s_trackCount;) {
        bool keep = libfileChDir(s_tracks[i].dirName) && datFilePresent(s_tracks[i].dirName);
        // The test above moved into the track folder, and the next name is relative to "TRACKS",
        // so go back before checking it.
        if (!dataChDirHome() || !libfileChDir("TRACKS"))
            return problem("Couldn't change into TRACKS directory.");
        if (keep)
            ++i;
        else
            removeAt(i);
    }

    // A track whose description cannot give a title is dropped; the others stay usable.
    for (int i = 0; i < s_trackCount;) {
        char title[VX_MAX_PATH];
        bool ok = false;
        if (!dataChDirHome()) {
            _Error("couldn't change into home directory\n");
        } else if (!libfileChDir("TRACKS")) {
            _Error("couldn't change into TRACKS directory\n");
        } else if (!libfileChDir(s_tracks[i].dirName)) {
            _Error("couldn't change into track directory\n");
        } else {
            ok = readTitle(s_tracks[i].dirName, title, sizeof title);
        }
        // A missing title and a failed allocation are treated alike: the track is dropped and the
        // build goes on.
        const char* copy = ok ? memlistAlloc(title, &s_pool) : nullptr;
        if (!copy) {
            removeAt(i);
            continue;
        }
        s_tracks[i].title = copy;
        s_tracks[i].titleFound = 1;
        ++i;
    }
    dataChDirHome();
    // Sorting comes last because it changes the indexes. Equal titles, ignoring case, stay in the
    // order the folders were found.
    std::stable_sort(s_tracks, s_tracks + s_trackCount,
                     [](const TrackListEntry& a, const TrackListEntry& b) {
                         return strcasecmp(a.title, b.title) < 0;
                     });
    s_trackCurrent = 0;
    return result;
}

int trackCount(void) {
    return s_trackCount;
}

int trackCurrent(void) {
    return s_trackCurrent;
}

// The index is stored unchecked; trackDirName and the folder changes test it when it is used.
void trackSetCurrent(int i) {
    s_trackCurrent = i;
}

const char* trackDirName(int i) {
    return i >= 0 && i < s_trackCount ? s_tracks[i].dirName : "";
}

const char* trackTitle(int i) {
    return i >= 0 && i < s_trackCount ? s_tracks[i].title : "";
}

// Returns -1 when nothing matches, whereas trackIndexOf returns the track count.
int trackFindByName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < s_trackCount; ++i)
        if (!strcasecmp(s_tracks[i].dirName, name)) return i;
    return -1;
}

int trackIndexOf(const char* name) {
    if (!name) return s_trackCount;
    for (int i = 0; i < s_trackCount; ++i)
        if (!std::strcmp(s_tracks[i].dirName, name)) return i;
    return s_trackCount;
}

bool trackTitleExists(const char* title) {
    if (!title) return false;
    for (int i = 0; i < s_trackCount; ++i)
        if (!std::strcmp(s_tracks[i].title, title)) return true;
    return false;
}

// Relies on trackIndexOf giving s_trackCount for an unknown name.
bool trackDirExists(const char* name) {
    return name && trackIndexOf(name) < s_trackCount;
}

// On failure the current folder may already have moved to home or "TRACKS".
bool trackChDirIndex(int i) {
    if (i < 0 || i >= s_trackCount) return false;
    return dataChDirHome() && libfileChDir("TRACKS") && libfileChDir(s_tracks[i].dirName);
}

bool trackChDir(void) {
    return trackChDirIndex(s_trackCurrent);
}

// Enters the current track's folder, then the folder named in its "setup.lnk" if there is one.
// False means the track folder itself was not reached; a bad link still returns true and tries to
// go back to the track folder.
bool trackChDirLinked(void) {
    if (!libfileSetDrive(homedrivenum)) {
        _Error("Can't change to home drive.\n");
        return false;
    }
    const char* dir = trackDirName(s_trackCurrent);
    bool ok = false;
    if (!libfileChDir(homedir))
        _Error("can't get to homedir\n");
    else if (!libfileChDir("TRACKS"))
        _Error("can't get to TRACKS\n");
    else if (s_trackCurrent < 0 || s_trackCurrent >= s_trackCount || !libfileChDir(dir))
        _Error("can't get to track dir\n");
    else
        ok = true;
    if (!ok) {
        _Error("Can't go to track dir.\n");
        return false;
    }
    file_tag* f = nullptr;
    // A track without a link file is an ordinary case and stays in its own folder.
    if (!libfileOpenRead(&f, "setup.lnk")) {
        DebugPrintf("Can't open link file.\n");
        return true;
    }
    char text[256];
    uint32_t got = 0;
    // Reading at most 255 bytes leaves room for the terminator at text[got].
    bool read = libfileReadAtMost(&got, f, text, 255);
    libfileClose(f);
    if (!read) {
        _Error("Can't read link file.\n");
        return true;
    }
    text[got] = 0;
    // Only the first word counts: "OVAL extra" links to "OVAL". A blank file gives a null token.
    char* token = std::strtok(text, " \t\n\r");
    // The link may name only a plain folder under "TRACKS".
    if (!token || !vxIsPlainName(token)) {
        _Error("Can't go to link dir.\n");
        trackChDir();
        return true;
    }
    // The link is relative to "TRACKS", not to the track folder entered above, so the path starts
    // again from home.
    if (!libfileChDir(homedir)) {
        _Error("Can't go to home dir.\n");
        trackChDir();
    } else if (!libfileChDir("TRACKS")) {
        _Error("Can't go to tracks dir.\n");
        trackChDir();
    } else if (!libfileChDir(token)) {
        _Error("Can't go to link dir.\n");
        trackChDir();
    }
    return true;
}
