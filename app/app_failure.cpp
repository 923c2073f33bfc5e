// What the start-up error boxes say: the failure, the cause the log knows, and what the home
// folder lacks, with how to make one. The player reads the box, not the log.
#include "app/app_local.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#ifndef SORVIK_INSTALLED_DATA
#define SORVIK_INSTALLED_DATA "../../share/sorvik/data"
#endif

namespace {

// The folders the start-up reads from; the sound folder follows the sample depth.
const char* const kHomeFolders[] = {"FONT", "LAYOUT", nullptr, "TRACKS"};

bool folderIsThere(const char* name) {
    return libfileChDir(homedir) && libfileChDir(name);
}

std::string homeLine(bool* incomplete) {
    char line[VX_MAX_PATH + 128];
    *incomplete = true;
    if (!libfileChDir(homedir)) {
        snprintf(line, sizeof line, "The home folder \"%s\" does not exist.", homedir);
        return line;
    }
    std::vector<std::string> missing;
    for (const char* name : kHomeFolders) {
        const char* folder = name ? name : gameoptsSoundDirName();
        if (!folderIsThere(folder)) missing.push_back(folder);
    }
    libfileChDir(homedir);
    if (missing.empty()) {
        *incomplete = false;
        snprintf(line, sizeof line, "Home folder: \"%s\".", homedir);
        return line;
    }
    std::string list;
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) list += i + 1 == missing.size() ? " or " : ", ";
        list += missing[i];
    }
    snprintf(line, sizeof line, "The home folder \"%s\" has no %s folder.", homedir, list.c_str());
    return line;
}

// An installed game (cmake --install) has the data kit beside it and the kit's sources where
// the install put them; a game built in its source tree has ./play.sh.
bool installed() {
    char dir[VX_MAX_PATH];
    if (!osProgramDir(dir, sizeof dir)) return false;
    struct stat st;
    const std::string kit = std::string(dir) + "/datakit";
    const std::string data = std::string(dir) + "/" SORVIK_INSTALLED_DATA;
    return stat(kit.c_str(), &st) == 0 && stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string appFailureText(const char* summary, const char* cause) {
    std::string what = summary ? summary : "";
    bool incomplete = false;
    const std::string home = homeLine(&incomplete);
    if (!incomplete) {
        if (cause && *cause) what += "\n\n" + std::string(cause);
        return what + "\n\n" + home;
    }
    g_app.homeLacksData = true;
    // A home folder without the game's data: what to do comes first, what failed last.
    if (cause && *cause) what += ": " + std::string(cause);
    const char* make =
        installed() ? "sorvik-play makes one with the data kit (in ~/.local/share/sorvik, or in "
                      "$SORVIK_HOME) and starts the game in it; sorvik-datakit FOLDER makes one in "
                      "FOLDER, where the game then starts (SORVIK_HOME=FOLDER sorvik)."
                    : "./play.sh builds the sample home folder and starts the game in it.";
    return home +
           "\n\nThe game reads its data from its home folder ($SORVIK_HOME, or the folder it is "
           "started in). " +
           make + "\n\nWhat failed: " + what;
}

void appRememberFailure(const char* caption, const char* summary, const char* cause) {
    appRememberError(caption, appFailureText(summary, cause).c_str());
}

int appExitCode(void) {
    return g_app.errorRecorded ? APP_EXIT_STARTUP_ERROR : 0;
}
