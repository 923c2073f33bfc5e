// libvexsoft.so bound from the build's binary folder by the program's own binder, with a
// window of the OS layer to draw into and a scratch home folder.
#ifndef TESTS_RASTER_SOFT_SOFT_FIXTURE_H
#define TESTS_RASTER_SOFT_SOFT_FIXTURE_H

#include "app/app.h"
#include "raster/api/raster.h"
#include "tests/fixtures/raster_draw.h"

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

class VexsoftTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sorvik-vexsoft-XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("SORVIK_HOME", home_.c_str(), 1);
        ASSERT_TRUE(fileBegin());
        std::vector<std::string> missing;
        ASSERT_TRUE(bindLibrary(&missing)) << (missing.empty() ? "no library" : missing[0]);
        osShutdown();
        forwarded().clear();
        ASSERT_TRUE(osRegisterClass("VexsoftTest", programProc));
        window_ = osCreateWindow("VexsoftTest", "vexsoft", OS_WS_POPUP, 0, 0, 320, 240);
        ASSERT_NE(window_, nullptr);
        osShowWindow(window_, OS_SW_NORMAL);
        start_ = RasterStartBlock{window_, {0, 0, 0, 0}, programProc};
    }

    void TearDown() override {
        if (g_rasterProcs.rasterEnd) rasterEnd();
        osShutdown();
        std::filesystem::remove_all(home_);
    }

    // The game's start sequence, then a screen mode of the table's row.
    void begin(int32_t row = 3) {
        setFxAA(1);
        ASSERT_TRUE(ScreenBegin(window_, 1));
        ASSERT_TRUE(rasterBegin(0, 1, &start_));
        ScreenMode m;
        ASSERT_TRUE(screenGetFirstMode(&m));
        while (m.index != row) ASSERT_TRUE(screenGetNextMode(&m));
        while (screenGetNextMode(&m)) {
        }
        m.index = row;
        ASSERT_TRUE(screenBegin(&m));
        back_ = screenGetBackBuffer();
        ASSERT_NE(back_, nullptr);
        usePalette();
    }

    // One palette for every test: the first palette made current also fixes the colours of
    // 8-bit textures for the rest of the run.
    // It is never freed: the library keeps pointing at its current palette.
    void usePalette() {
        static Palette* shared = nullptr;
        if (!shared) {
            ASSERT_TRUE(paletteAlloc(&shared));
        }
        palette_ = shared;
        const uint32_t colours[6] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
        for (int i = 0; i < 256; ++i) paletteSetEntry(palette_, i, i < 6 ? colours[i] : 0x102030);
        paletteSetCurrent(palette_, 0, 256);
    }

    std::string home_;
    OsWindow* window_ = nullptr;
    RasterStartBlock start_{};
    Bitmap* back_ = nullptr;
    Palette* palette_ = nullptr;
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
