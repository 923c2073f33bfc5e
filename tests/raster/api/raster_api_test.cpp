// The bound-name table the program's binder walks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "raster/api/raster.h"

TEST(RasterProcNames, OrderOffsetsAndOptionalEntries) {
    EXPECT_STREQ(g_rasterProcNames[0].name, "rasterBegin");
    EXPECT_STREQ(g_rasterProcNames[1].name, "rasterVersion");
    EXPECT_STREQ(g_rasterProcNames[RASTER_PROC_COUNT - 1].name, "SetDedicatedMode");
    std::set<std::string> names, optional;
    for (int i = 0; i < RASTER_PROC_COUNT; ++i) {
        names.insert(g_rasterProcNames[i].name);
        if (g_rasterProcNames[i].optional) optional.insert(g_rasterProcNames[i].name);
        // Slots follow the binding order one pointer apart.
        EXPECT_EQ(g_rasterProcNames[i].offset, i * sizeof(void*)) << g_rasterProcNames[i].name;
    }
    // A set drops repeats, so equal sizes mean that no name occurs twice in the table.
    EXPECT_EQ(names.size(), size_t(RASTER_PROC_COUNT));
    EXPECT_EQ(optional, (std::set<std::string>{"rasterSetDevice", "bitmapSetConversionPalette",
                                               "SetDedicatedMode"}));
}

// Ignores its argument, so the wrapper can be called with a null bitmap, and returns a value that
// shows the call came here.
static int32_t fakeWidth(Bitmap*) {
    return 42;
}

TEST(RasterProcs, WrappersCallThroughTheTable) {
    // The table is global: the whole struct is copied and put back so that later tests don't find
    // the fake in it.
    RasterProcs saved = g_rasterProcs;
    int i = 0;
    while (std::strcmp(g_rasterProcNames[i].name, "bitmapWidth") != 0) ++i;
    *rasterProcSlot(&g_rasterProcs, i) = reinterpret_cast<void*>(&fakeWidth);
    EXPECT_EQ(bitmapWidth(nullptr), 42);
    g_rasterProcs = saved;
}
