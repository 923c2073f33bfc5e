// Folder changes, text lines and replacing saves shared by the module's readers and writers.
#include "sim/data/data_local.h"

#include "core/core_text.h"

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
