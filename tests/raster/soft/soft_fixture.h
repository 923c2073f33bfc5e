// libvexsoft.so bound from the build's binary folder by the program's own binder, with a
// window of the OS layer to draw into and a scratch home folder.
#ifndef TESTS_RASTER_SOFT_SOFT_FIXTURE_H
#define TESTS_RASTER_SOFT_SOFT_FIXTURE_H

#include "app/app.h"
#include "raster/api/raster.h"
#include "tests/fixtures/raster_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vstest {

// The library's handle, for the names the program does not bind.
inline OsLibrary* library() {
    static OsLibrary* lib = [] {
        const char* dir = std::getenv("SORVIK_BIN_DIR");
        std::string path = std::string(dir ? dir : ".") + "/libvexsoft.so";
        return osLoadLibrary(path.c_str());
    }();
    return lib;
}

// Binds the library into g_rasterProcs with the program's own binder, which loads it from
// the program's folder (the binary folder, as for sorvik); the required names that are
// still unbound afterwards are listed in missing.
inline bool bindLibrary(std::vector<std::string>* missing) {
    if (!rasterLoadDll("libvexsoft.so")) return false;
    for (int i = 0; i < RASTER_PROC_COUNT; ++i)
        if (!*rasterProcSlot(&g_rasterProcs, i) && !g_rasterProcNames[i].optional)
            missing->push_back(g_rasterProcNames[i].name);
    return missing->empty();
}

using namespace rastertest;

class VexsoftTest : public LibraryTest {
protected:
    void SetUp() override {
        openHome("vexsoft");
        std::vector<std::string> missing;
        ASSERT_TRUE(bindLibrary(&missing)) << (missing.empty() ? "no library" : missing[0]);
        openWindow("VexsoftTest", "vexsoft");
    }

    void TearDown() override {
        if (g_rasterProcs.rasterEnd) rasterEnd();
        closeHome();
    }

    // The game's start sequence, then a screen mode of the table's row.
    void begin(int32_t row = 3) { beginRow(row); }
};

// What the window last showed, at the frame's size.
inline std::vector<uint32_t> shown(OsWindow* window, int width, int height) {
    std::vector<uint32_t> out(size_t(width) * height);
    if (!osLastPresented(window, out.data(), width, height)) out.clear();
    return out;
}

// Runs a shell command; true when it exits 0.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace vstest

#endif
