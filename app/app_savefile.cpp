// Saving a whole file so that a failed save never destroys what was there: the data goes to
// a temporary file that is renamed over the old one.
#include "app/app_local.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

bool appSaveFile(const char* name, const void* data, uint32_t size, bool privateFile) {
    char folder[VX_MAX_PATH];
    if (!libfileGetDir(folder)) return false;
    // Replace the file that is there under any spelling of its name.
    char existing[VX_MAX_PATH];
    const char* target = libfileFindFirst(existing, name) ? existing : name;
    char temporary[VX_MAX_PATH];
    if (snprintf(temporary, sizeof temporary, "%s.new", target) >= (int)sizeof temporary)
        return false;

    file_tag* f = nullptr;
    if (!libfileCreate(&f, temporary)) {
        DebugPrintf("couldn't create %s\n", name);
        return false;
    }
    std::string tempPath = std::string(folder) + "/" + temporary;
    std::string finalPath = std::string(folder) + "/" + target;
    // Owner-only from the start: the record may hold passwords.
    if (privateFile) chmod(tempPath.c_str(), S_IRUSR | S_IWUSR);
    bool written = libfileWrite(f, data, size);
    bool closed = libfileClose(f);
    if (!written || !closed) {
        DebugPrintf("couldn't write %s out\n", name);
        remove(tempPath.c_str());
        return false;
    }
    if (rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        DebugPrintf("couldn't replace %s: %s\n", name, strerror(errno));
        remove(tempPath.c_str());
        return false;
    }
    return true;
}
