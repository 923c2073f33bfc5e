// The maker's sibling title: found when its folder holds its program, and started from there
// as an online client.
#include "net/net.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"

#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kSiblingFolder = "Trellick";
const char* const kSiblingProgram = "trellick";

// The program's folder and path: the "SIBLING_FOLDER" preference (below the home folder unless
// it is absolute), else "Trellick" beside the home folder. False when they do not fit.
bool siblingPaths(char* folder, size_t folderSize, char* program, size_t programSize) {
    const char* chosen = g_prefs.siblingFolder;
    bool fits;
    if (!*chosen) {
        char parent[VX_MAX_PATH];
        fits = snprintf(parent, sizeof parent, "%s/..", homedir) < int(sizeof parent) &&
               vxPathBelow(folder, folderSize, parent, kSiblingFolder);
    } else if (*chosen == '/') {
        fits = snprintf(folder, folderSize, "%s", chosen) < int(folderSize);
    } else {
        fits = snprintf(folder, folderSize, "%s/%s", homedir, chosen) < int(folderSize);
    }
    return fits && vxPathBelow(program, programSize, folder, kSiblingProgram);
}

} // namespace

bool siblingTitleFound(void) {
    char folder[VX_MAX_PATH], program[VX_MAX_PATH];
    if (!siblingPaths(folder, sizeof folder, program, sizeof program)) return false;
    struct stat st;
    return stat(program, &st) == 0 && S_ISREG(st.st_mode) && access(program, X_OK) == 0;
}

bool siblingTitleStart(void) {
    char folder[VX_MAX_PATH], program[VX_MAX_PATH];
    if (!siblingTitleFound() || !siblingPaths(folder, sizeof folder, program, sizeof program))
        return false;
    // Started in its own folder; this program's current folder stays where it is.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    bool ok = posix_spawn_file_actions_addchdir_np(&actions, folder) == 0;
    char online[] = "-oxlo";
    char* argv[] = {program, online, nullptr};
    pid_t pid = 0;
    ok = ok && posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) DebugPrintf("Could not start %s\n", program);
    return ok;
}
