// The arena names: "arena.cfg" in the home folder (the current arena, then the list), and the
// names the directory reports.
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Named after the game's own tracks.
const char* const kBuiltIn[3] = {"Creston", "Tallmoor", "Harlow Ridge"};
// The current arena need not be in g_list: a command line word or arenaSetCurrent changes it
// without touching the list, and arenaCurrentIndex then gives -1.
std::string g_current;
std::vector<std::string> g_list;
// Counts the names arenaListAdd took; at 0, arenaCfgWrite leaves the file alone.
int32_t g_added = 0;
// False while g_list holds the file's or built-in names. The first directory name replaces those,
// and later ones are appended.
bool g_listFromDirectory = false;

std::string homeFile(const char* name) {
    return std::string(homedir) + "/" + name;
}
} // namespace

// Bytes are compared unsigned so those from 0x80 up, as in UTF-8 names, pass; as signed chars they
// would be negative and fail the 0x20 test.
bool arenaNameOk(const char* name) {
    if (!name || !*name) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p < 0x20 || *p == 0x7f || *p == '/' || *p == '\\') return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool arenaCfgRead(void) {
    g_list.clear();
    g_listFromDirectory = false;
    std::vector<std::string> lines;
    if (FILE* f = fopen(homeFile("arena.cfg").c_str(), "rb")) {
        char line[256];
        while (lines.size() < 256 && fgets(line, sizeof line, f)) {
            const size_t n = strcspn(line, "\r\n");
            // Must be worked out before the next line overwrites the line end. A last line without
            // a newline still counts as whole through feof.
            const bool whole = line[n] != '\0' || feof(f);
            line[n] = '\0';
            if (!whole) { // a line past 254 characters: the rest is dropped
                int c;
                while ((c = fgetc(f)) != EOF && c != '\n') {
                }
            }
            lines.emplace_back(line);
        }
        fclose(f);
    }
    // Needs a valid current name and at least one more line; otherwise the built-in names replace
    // everything read.
    if (lines.size() >= 2 && arenaNameOk(lines[0].c_str())) {
        g_current = lines[0].substr(0, ARENA_NAME_MAX);
        for (size_t i = 1; i < lines.size(); ++i)
            if (arenaNameOk(lines[i].c_str())) g_list.push_back(lines[i].substr(0, ARENA_NAME_MAX));
    } else {
        g_current = kBuiltIn[randomNext() % 3];
        g_list.assign(kBuiltIn, kBuiltIn + 3);
    }
    // The command line's word wins over the file, so it must be set before this runs.
    if (*oxloArenaWord()) g_current = oxloArenaWord();
    oxloSetArena(g_current.c_str());
    return true;
}

// Writes the current name first and then the list, the layout arenaCfgRead expects. The list is
// empty afterwards, even when nothing was written.
void arenaCfgWrite(void) {
    if (g_added > 0) {
        std::string text = g_current + "\n";
        for (const auto& n : g_list) text += n + "\n";
        // The replacing save: a failed write leaves the old file whole.
        const std::string path = homeFile("arena.cfg");
        if (!vxSaveBytesAt(path.c_str(), text.data(), text.size(), false))
            _Error("Cannot save arena.cfg (%s)\n", strerror(vxFileError()));
    }
    g_list.clear();
}

const char* arenaCurrent(void) {
    return g_current.c_str();
}

int32_t arenaCurrentIndex(void) {
    const auto it = std::find(g_list.begin(), g_list.end(), g_current);
    return it == g_list.end() ? -1 : static_cast<int32_t>(it - g_list.begin());
}

void arenaSetCurrent(const char* name) {
    if (!arenaNameOk(name)) return;
    g_current.assign(name, strnlen(name, ARENA_NAME_MAX));
    oxloSetArena(g_current.c_str());
    netGameListingRefresh();
}

void arenaListAdd(const char* name) {
    if (!arenaNameOk(name)) return;
    if (!g_listFromDirectory) {
        g_list.clear();
        g_listFromDirectory = true;
    }
    // Cut before the duplicate check, so names differing only past ARENA_NAME_MAX count as one.
    const std::string n(name, strnlen(name, ARENA_NAME_MAX));
    if (std::find(g_list.begin(), g_list.end(), n) != g_list.end()) return;
    g_list.push_back(n);
    ++g_added;
}

std::vector<std::string> arenaList(void) {
    return g_list;
}

// The visitor must not call arenaListAdd, since changing the list would invalidate this loop's
// iterators.
void arenaListVisit(NetNameVisitor visit, void* data) {
    if (!visit) return;
    for (const auto& n : g_list) visit(n.c_str(), data);
}
