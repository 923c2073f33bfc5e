// Folder changes, text lines and replacing saves shared by the module's readers and writers.
#include "sim/data/data_local.h"

#include "app/app_text.h"

#include <cstdio>

bool dataChDirHome(void) {
    return libfileSetDrive(homedrivenum) && libfileChDir(homedir);
}

bool dataChDirHomeSub(const char* folder) {
    return dataChDirHome() && libfileChDir(folder);
}

bool dataReadLine(file_tag* f, const char** line) {
    bool atEnd = false;
    readTextLine(f, &atEnd);
    *line = readTextLineBuffer();
    return !atEnd;
}

bool dataSaveReplacing(const char* name, bool (*writer)(file_tag* f, void* context),
                       void* context) {
    char dir[VX_MAX_PATH];
    char tmpName[VX_MAX_PATH];
    char tmpPath[VX_MAX_PATH];
    char path[VX_MAX_PATH];
    std::snprintf(tmpName, sizeof tmpName, "%s.tmp", name);
    if (!libfileGetDir(dir) || !vxPathBelow(path, sizeof path, dir, name) ||
        !vxPathBelow(tmpPath, sizeof tmpPath, dir, tmpName))
        return false;
    file_tag* f = nullptr;
    if (!libfileCreate(&f, tmpName)) return false;
    bool ok = writer(f, context);
    ok = libfileClose(f) && ok;
    if (ok && std::rename(tmpPath, path) == 0) return true;
    libfileDelete(tmpName);
    return false;
}
