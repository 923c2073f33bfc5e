// Loading the rasteriser library, binding its raster API by name, starting it, and the
// fall-back to the software rasteriser.
#include "app/app_local.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "sim/data/data.h"

const char* const g_rasterLibraries[RASTER_NAME_SLOTS] = {"libvexsoft.so", "libvexglide.so",
                                                          "libvexd3d.so"};
RasterStartBlock g_rasterStartBlock;

namespace {
OsLibrary* s_library = nullptr;
// Libraries are never unloaded: one that failed stays loaded for the rest of the run.
std::vector<OsLibrary*>& s_loaded = *new std::vector<OsLibrary*>;
std::string s_libraryName;
std::string s_libraryDir; // empty: the program's own folder

std::string libraryPath(const char* name) {
    std::string dir = s_libraryDir;
    if (dir.empty()) {
        char buffer[4096];
        if (osProgramDir(buffer, sizeof buffer)) dir = buffer;
    }
    return dir + "/" + name;
}

// Clears the configured name in the saved options, so that the next start goes straight to
// the software rasteriser.
void clearRasterName() {
    memset(g_gameOptions.rasterName, 0, sizeof g_gameOptions.rasterName);
    gameoptsSave();
}
} // namespace

void rasterSetLibraryDir(const char* folder) {
    s_libraryDir = folder ? folder : "";
}

const char* rasterLibraryName(void) {
    return s_libraryName.c_str();
}

bool rasterProcInit(void) {
    // Entry 0 is rasterBegin, bound by rasterLoadDll.
    for (int i = 1; i < RASTER_PROC_COUNT; ++i) {
        const RasterProcName& entry = g_rasterProcNames[i];
        void* proc = osGetProcAddress(s_library, entry.name);
        *rasterProcSlot(&g_rasterProcs, i) = proc;
        if (proc) continue;
        if (!entry.optional) {
            _Error("GetProcAddress %s failed\n", i == 1 ? "RasterVersion" : entry.name);
            return false;
        }
        if (strcmp(entry.name, "bitmapSetConversionPalette") == 0)
            DebugPrintf("GetProcAddress bitmapSetConversionPalette failed - NOT FATAL\n");
        else if (strcmp(entry.name, "SetDedicatedMode") == 0)
            DebugPrintf("GetProcAddress SetDedicatedMode failed; non-fatal, continuing.\n");
    }
    return true;
}

bool rasterLoadDll(const char* libraryName) {
    // A table left from a library that failed must not keep its pointers.
    memset(&g_rasterProcs, 0, sizeof g_rasterProcs);
    s_libraryName = libraryName;
    std::string path = libraryPath(libraryName);
    s_library = osLoadLibrary(path.c_str());
    if (s_library) s_loaded.push_back(s_library);
    void* begin = s_library ? osGetProcAddress(s_library, "rasterBegin") : nullptr;
    if (!begin) {
        _Error("%s\n", libraryName);
        DebugPrintf("%s\n", s_library ? "no rasterBegin" : osLibraryError());
        return false;
    }
    *rasterProcSlot(&g_rasterProcs, 0) = begin;
    if (!rasterProcInit()) {
        _Error("rasterProcInit failed\n");
        return false;
    }
    return true;
}

bool rasterStartSequence(OsWindow* window) {
    if (g_rasterProcs.rasterSetDevice) rasterSetDevice(g_prefs.rastDevice);
    setFxAA(g_gameOptions.antialias != 0 ? 1 : 0);
    ScreenBegin(window, 1);
    return rasterBegin(0, 1, &g_rasterStartBlock) == 1;
}

namespace {
// Clears the configured name and loads the software library in its place; false with the
// start-up error when that fails too.
bool fallBackToSoftware(const char** library, const char* abortLine) {
    clearRasterName();
    *library = g_rasterLibraries[gameoptsRasterIndex()];
    if (rasterLoadDll(*library)) return true;
    _Error("%s", abortLine);
    char text[256];
    snprintf(text, sizeof text, "Could not load %s", g_rasterLibraries[0]);
    startupError("Init Error", text);
    return false;
}
} // namespace

bool appRasterStart(OsWindow* window) {
    char text[256];
    const char* library = g_rasterLibraries[gameoptsRasterIndex()];
    _Error("%s\n", library);
    if (!rasterLoadDll(library)) {
        _Error("%s\n", library);
        snprintf(text, sizeof text, "Could not load %s. Defaulting to software", library);
        PopupOK("Init Error", text);
        _Error("%s\n", library);
        if (!fallBackToSoftware(&library, "Could not software rasteriser dll, aborting\n"))
            return false;
    }
    if (rasterStartSequence(window)) return true;

    _Error("%s\n", library);
    snprintf(text, sizeof text,
             "%s failed to initialise, check that you have correctly functioning hardware and "
             "drivers. Defaulting to software",
             library);
    PopupOK("Init Error", text);
    _Error("%s\n", library);
    if (!fallBackToSoftware(&library, "Could not load software rasteriser dll, aborting\n"))
        return false;
    if (!rasterStartSequence(window)) {
        _Error("%s\n", library);
        startupError("Init Error", "Could not initialise software rasteriser");
        return false;
    }
    return true;
}

int32_t appLoadConversionPalette(int32_t atStart) {
    file_tag* f = nullptr;
    if (atStart) {
        if (!libfileChDir(homedir) || !libfileChDir("LAYOUT") || !libfileOpenRead(&f, "sunny.pcx"))
            return 0;
    } else {
        const char* name = weatherIsCloudy() ? "cloudy.pcx" : "sunny.pcx";
        if (!trackChDir() || !libfileOpenRead(&f, name)) return 0;
    }
    int32_t result = 1;
    if (g_rasterProcs.bitmapSetConversionPalette) result = bitmapSetConversionPalette(f) ? 1 : 0;
    libfileClose(f);
    return result;
}
