// Loading and binding the rasteriser, with small libraries of the test's own, and the
// fall-back to the software rasteriser.
#include "tests/app/shell_fixture.h"

#include <cstring>
#include <map>

namespace {

// Each variant of the fake library, by what it lacks or does.
const std::map<std::string, std::string> kVariants = {
    {"complete", "libshell_fake_raster_complete.so"},
    {"nosubset", "libshell_fake_raster_nosubset.so"},
    {"nooptional", "libshell_fake_raster_nooptional.so"},
    {"noversion", "libshell_fake_raster_noversion.so"},
    {"nobegin", "libshell_fake_raster_nobegin.so"},
    {"beginfails", "libshell_fake_raster_beginfails.so"},
};

// Fixture that gives the loader real shared libraries: a test links a fake variant into the
// library folder under the name the program looks for, sets the configured name, starts the
// rasteriser and then reads the variant's own record of calls.
class ShellRaster : public ShellHome {
protected:
    std::filesystem::path libs;
    void SetUp() override {
        ShellHome::SetUp();
        libs = home / "bin";
        std::filesystem::create_directories(libs);
        rasterSetLibraryDir(libs.c_str());
        // Reading with reset empties every variant's record, so a later comparison sees only what
        // the current test caused.
        for (const auto& v : kVariants) calls(v.first, true);
    }
    void TearDown() override {
        rasterSetLibraryDir(nullptr);
        // The table is global, so without this the next test would start with entries bound by
        // this one.
        std::memset(&g_rasterProcs, 0, sizeof g_rasterProcs);
        ShellHome::TearDown();
    }
    // The program's library file name made to be a variant.
    void provide(const char* library, const std::string& variant) {
        // create_symlink throws when the name is taken and at() throws for an unknown variant, so
        // a library name can be provided once per home folder.
        std::filesystem::create_symlink(
            std::filesystem::path(SHELL_FAKE_RASTER_DIR) / kVariants.at(variant), libs / library);
    }
    // What a variant was asked to do (and optionally forget it).
    std::string calls(const std::string& variant, bool reset = false) {
        // Goes straight to the variant's file and not through the link, so it works whichever
        // library name the variant was given.
        std::string path = std::string(SHELL_FAKE_RASTER_DIR) + "/" + kVariants.at(variant);
        OsLibrary* lib = osLoadLibrary(path.c_str());
        if (!lib) return "";
        auto get = reinterpret_cast<const char* (*)()>(osGetProcAddress(lib, "fakeRasterCalls"));
        auto clear = reinterpret_cast<void (*)()>(osGetProcAddress(lib, "fakeRasterReset"));
        // The text is copied before the reset and before the library is freed, because the pointer
        // comes from the library itself.
        std::string text = get ? get() : "";
        if (reset && clear) clear();
        osFreeLibrary(lib);
        return text;
    }
    void configure(const char* name) {
        // Zeroing the whole field first leaves nothing of a longer former name behind the
        // terminator. The field has 20 bytes, so a name may have at most 19 characters.
        std::memset(g_gameOptions.rasterName, 0, sizeof g_gameOptions.rasterName);
        std::strcpy(g_gameOptions.rasterName, name);
    }
    // Tells a saved empty name from no save at all: a file that is not exactly 311 bytes counts as
    // no file, otherwise the name is the zero-terminated text at byte 202.
    std::string savedRasterName() {
        std::string image = read("options.cfg");
        if (image.size() != 311) return "<no file>";
        return std::string(image.c_str() + 202);
    }
};

struct BindCase {
    const char* name;  // the configured rasteriser
    const char* soft;  // variant behind libvexsoft.so, or null
    const char* glide; // ... libvexglide.so
    const char* d3d;   // ... libvexd3d.so
    // What appRasterStart returns; it stays true when the software rasteriser steps in for the
    // configured one.
    bool started;
    const char* library; // the library in use afterwards
    const char* box;     // a message logged, or null for none
    const char* missing; // a binding message, or null
    // True expects options.cfg to be written with an empty name, false expects no options.cfg.
    bool nameCleared;
};

TEST_F(ShellRaster, OutcomesAsTable) {
    // The second row traces the fall-back: the Glide variant lacks colorSubsetRGB, so a box is
    // shown, libvexsoft.so is used and the name is saved empty. The fifth row has a complete Glide
    // library, but "Glide" is not a name of the table, so software starts without a message. In
    // the last two rows software itself fails, which ends the start.
    const BindCase cases[] = {
        {"Direct 3D", "complete", nullptr, "complete", true, "libvexd3d.so", nullptr, nullptr,
         false},
        {"3dfx Glide", "complete", "nosubset", nullptr, true, "libvexsoft.so",
         "PopupOK window : Init Error, Could not load libvexglide.so. Defaulting to software",
         "GetProcAddress colorSubsetRGB failed", true},
        {"None", "nooptional", nullptr, nullptr, true, "libvexsoft.so", nullptr,
         "GetProcAddress bitmapSetConversionPalette failed - NOT FATAL", false},
        {"Direct 3D", "complete", nullptr, "beginfails", true, "libvexsoft.so",
         "PopupOK window : Init Error, libvexd3d.so failed to initialise, check that you have "
         "correctly functioning hardware and drivers. Defaulting to software",
         nullptr, true},
        {"Glide", "complete", "complete", nullptr, true, "libvexsoft.so", nullptr, nullptr, false},
        {"3dfx Glide", "complete", "noversion", nullptr, true, "libvexsoft.so",
         "PopupOK window : Init Error, Could not load libvexglide.so. Defaulting to software",
         "GetProcAddress RasterVersion failed", true},
        {"3dfx Glide", "complete", "nobegin", nullptr, true, "libvexsoft.so",
         "PopupOK window : Init Error, Could not load libvexglide.so. Defaulting to software",
         nullptr, true},
        {"None", nullptr, nullptr, nullptr, false, "libvexsoft.so",
         "Startup error : Init Error, Could not load libvexsoft.so", nullptr, true},
        {"None", "beginfails", nullptr, nullptr, false, "libvexsoft.so",
         "Startup error : Init Error, Could not initialise software rasteriser", nullptr, true},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " soft=" + (c.soft ? c.soft : "-") +
                     " glide=" + (c.glide ? c.glide : "-") + " d3d=" + (c.d3d ? c.d3d : "-"));
        // Each row needs an unused home folder, as the links, the log and options.cfg of the row
        // before would spoil its checks. The framework's own SetUp and TearDown enclose the loop,
        // so the pairs stay balanced.
        TearDown();
        SetUp();
        if (c.soft) provide("libvexsoft.so", c.soft);
        if (c.glide) provide("libvexglide.so", c.glide);
        if (c.d3d) provide("libvexd3d.so", c.d3d);
        configure(c.name);
        EXPECT_EQ(appRasterStart(nullptr), c.started);
        EXPECT_STREQ(rasterLibraryName(), c.library);
        if (c.box) {
            EXPECT_TRUE(logged(c.box)) << log();
        } else {
            EXPECT_FALSE(logged("PopupOK window") || logged("Startup error")) << log();
        }
        // A null only means that the row makes no claim about binding messages.
        if (c.missing) {
            EXPECT_TRUE(logged(c.missing)) << log();
        }
        EXPECT_EQ(savedRasterName(), c.nameCleared ? "" : "<no file>");
    }
}

TEST_F(ShellRaster, StartSequencePassesThePreferencesAndTheStartBlock) {
    provide("libvexd3d.so", "complete");
    configure("Direct 3D");
    // The values 2 and 0 must turn up again as arguments in the variant's record.
    g_prefs.rastDevice = 2;
    g_gameOptions.antialias = 0;
    ASSERT_TRUE(appRasterStart(nullptr));
    // The whole record is compared, so an extra call or another order fails as well.
    EXPECT_EQ(calls("complete"), "rasterSetDevice(2)\nsetFxAA(0)\nScreenBegin(0,1)\n"
                                 "rasterBegin(0,1,p)\n");
    // Every entry is bound, in the order of the table.
    for (int i = 0; i < RASTER_PROC_COUNT; ++i)
        EXPECT_NE(*rasterProcSlot(&g_rasterProcs, i), nullptr) << g_rasterProcNames[i].name;
}

TEST_F(ShellRaster, OptionalEntriesMayBeMissing) {
    provide("libvexsoft.so", "nooptional");
    configure("None");
    ASSERT_TRUE(appRasterStart(nullptr));
    EXPECT_EQ(g_rasterProcs.rasterSetDevice, nullptr);
    EXPECT_EQ(g_rasterProcs.bitmapSetConversionPalette, nullptr);
    EXPECT_EQ(g_rasterProcs.SetDedicatedMode, nullptr);
    // An entry the variant does have must still be bound, so a missing optional one does not end
    // the binding.
    EXPECT_NE(g_rasterProcs.ShowFrameRate, nullptr);
    EXPECT_TRUE(logged("GetProcAddress SetDedicatedMode failed; non-fatal, continuing.\n"));
    // Without rasterSetDevice the start sequence begins with the anti-aliasing switch.
    EXPECT_EQ(calls("nooptional").rfind("setFxAA(1)\n", 0), 0u);
    // Without a conversion palette the program carries on.
    EXPECT_EQ(appLoadConversionPalette(1), 0); // no "sunny.pcx" in this home
    put("LAYOUT/sunny.pcx", "pcx");
    // The call succeeds although bitmapSetConversionPalette is null; now only the file's presence
    // has changed.
    EXPECT_EQ(appLoadConversionPalette(1), 1);
}

// Both the configured library and the software fall-back fail to bind here. Every slot must end
// null, including those filled before the missing entry was met, or a caller could jump into a
// library no longer in use.
TEST_F(ShellRaster, FailedBindingLeavesNoStalePointers) {
    provide("libvexglide.so", "nosubset");
    provide("libvexsoft.so", "nobegin");
    configure("3dfx Glide");
    EXPECT_FALSE(appRasterStart(nullptr));
    for (int i = 0; i < RASTER_PROC_COUNT; ++i)
        EXPECT_EQ(*rasterProcSlot(&g_rasterProcs, i), nullptr) << g_rasterProcNames[i].name;
}

// The match is exact and depends on case: "direct 3d" and "Glide" give 0, the same index as
// "None", and so does an empty name.
TEST_F(ShellRaster, NameIndex) {
    struct {
        const char* name;
        int32_t index;
    } cases[] = {{"None", 0},  {"3dfx Glide", 1}, {"Direct 3D", 2},
                 {"Glide", 0}, {"", 0},           {"direct 3d", 0}};
    for (const auto& c : cases) {
        configure(c.name);
        EXPECT_EQ(gameoptsRasterIndex(), c.index) << c.name;
    }
    // A name that fills all 20 bytes without a terminator is no name of the table.
    std::memset(g_gameOptions.rasterName, 'x', sizeof g_gameOptions.rasterName);
    EXPECT_EQ(gameoptsRasterIndex(), 0);
}

} // namespace
