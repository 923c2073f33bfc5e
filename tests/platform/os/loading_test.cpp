// Libraries by absolute path only; the program's path; the version resource.
#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Checks library loading, the program's path and the version lookup against real things: a plugin
// built beside the test program and a version string supplied by the build. Each test stands alone
// and needs no window or fixture. The first one changes the working directory, which the whole
// process shares, and puts it back before going on.
TEST(Loading, RelativePathsAreRefusedEvenWhenTheyWouldResolve) {
    // From the plugin's own folder the relative name resolves...
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    std::string dir = OS_TEST_PLUGIN;
    // Cuts the file name off the absolute plugin path: "/a/b/p.so" becomes "/a/b".
    dir.resize(dir.rfind('/'));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The control case: a plain dlopen succeeds from here, so the refusals below come from the
    // layer's rule and not from a missing file.
    void* direct = dlopen("./" OS_TEST_PLUGIN_NAME, RTLD_NOW);
    EXPECT_NE(direct, nullptr) << dlerror();
    if (direct) dlclose(direct);
    // ...but the layer never searches.
    for (const char* name : {OS_TEST_PLUGIN_NAME, "./" OS_TEST_PLUGIN_NAME, "", "bin/x.so"}) {
        EXPECT_EQ(osLoadLibrary(name), nullptr) << name;
        // The word "absolute" tells a refusal by rule from an ordinary failure to open the file.
        EXPECT_NE(std::strstr(osLibraryError(), "absolute"), nullptr) << name;
    }
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(osLoadLibrary(nullptr), nullptr);
    // An absolute path passes that rule and fails only because the file is absent, so just some
    // error text is required, not its wording.
    EXPECT_EQ(osLoadLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_STRNE(osLibraryError(), "");
}

TEST(Loading, AbsolutePathLoadsAndBindsByName) {
    OsLibrary* lib = osLoadLibrary(OS_TEST_PLUGIN);
    ASSERT_NE(lib, nullptr) << osLibraryError();
    auto answer = reinterpret_cast<int (*)(int)>(osGetProcAddress(lib, "osTestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    // 20 * 2 + 1 = 41, which shows that the pointer really leads into the plugin.
    EXPECT_EQ(answer(20), 41);
    EXPECT_EQ(osGetProcAddress(lib, "rasterBegin"), nullptr);
    EXPECT_STRNE(osLibraryError(), "");
    EXPECT_EQ(osGetProcAddress(nullptr, "osTestPluginAnswer"), nullptr);
    osFreeLibrary(lib);
}

TEST(Loading, ProgramPathAndFolder) {
    char path[4096], dir[4096];
    ASSERT_TRUE(osProgramPath(path, sizeof path));
    ASSERT_TRUE(osProgramDir(dir, sizeof dir));
    EXPECT_EQ(path[0], '/');
    // The folder carries no trailing slash, and the program must be built under the name os_test
    // for this to hold.
    EXPECT_EQ(std::string(path), std::string(dir) + "/os_test");
    // The plugin is built beside the program.
    EXPECT_EQ(std::string(OS_TEST_PLUGIN), std::string(dir) + "/" + OS_TEST_PLUGIN_NAME);
    char tiny[4];
    // Four bytes cannot hold even the file name, so the call must report failure and not a cut-off
    // path.
    EXPECT_FALSE(osProgramPath(tiny, sizeof tiny));
}

TEST(Loading, VersionResource) {
    EXPECT_STREQ(osVersionResource("ProductName"), "Veldro Elderon");
    EXPECT_STREQ(osVersionResource("\\StringFileInfo\\040904B0\\ProductName"), "Veldro Elderon");
    const char* v = osVersionResource("ProductVersion");
    ASSERT_NE(v, nullptr);
    // "1, 2, 0, 4" style: numbers separated by a comma and a blank.
    int n[4] = {-1, -1, -1, -1};
    ASSERT_EQ(std::sscanf(v, "%d, %d, %d, %d", &n[0], &n[1], &n[2], &n[3]), 4) << v;
    int m[4] = {-2, -2, -2, -2};
    ASSERT_EQ(std::sscanf(OS_TEST_VERSION, "%d.%d.%d.%d", &m[0], &m[1], &m[2], &m[3]), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i], m[i]) << v; // the build's version
    EXPECT_EQ(osVersionResource("CompanyName"), nullptr);
    EXPECT_EQ(osVersionResource(nullptr), nullptr);
}

} // namespace
