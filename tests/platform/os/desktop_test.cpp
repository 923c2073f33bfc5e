// Desktop mode, screen saver, message boxes.
#include "os_fixture.h"

#include "platform/vexcore/vexcore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using DesktopTest = OsTest;

// The desktop's own mode is read first and kept in w0, h0 and b0, because the end of the test
// compares the restored mode with it.
TEST_F(DesktopTest, ModeChangeIsReportedAndRestored) {
    OsWindow* w = makeWindow();
    int w0, h0, b0;
    ASSERT_TRUE(osGetDesktopMode(&w0, &h0, &b0));
    EXPECT_GT(w0, 0);
    EXPECT_TRUE(b0 == 8 || b0 == 16 || b0 == 24 || b0 == 32) << b0;

    // Emptied so that the counts below start at zero: one display-change message after the switch
    // and two after the restore, which leaves none for the two refused calls in between.
    seen().clear();
    ASSERT_TRUE(osChangeDisplayMode(800, 600, 16));
    int w1, h1, b1;
    osGetDesktopMode(&w1, &h1, &b1);
    EXPECT_EQ(w1, 800);
    EXPECT_EQ(h1, 600);
    EXPECT_EQ(b1, 16);
    auto changes = seenOf(OS_WM_DISPLAYCHANGE);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].window, w);
    EXPECT_EQ(changes[0].w, 16u);
    // The new depth travels in w and the size is packed into l, width in the low word and height
    // in the high one: 800x600 gives 0x02580320.
    EXPECT_EQ(loWord(changes[0].l), 800);
    EXPECT_EQ(hiWord(changes[0].l), 600);

    EXPECT_FALSE(osChangeDisplayMode(w0 + 1, h0, 16)); // larger than the display
    EXPECT_FALSE(osChangeDisplayMode(640, 480, 12));
    // Three zeros ask for the desktop's original mode and are not taken as a size.
    ASSERT_TRUE(osChangeDisplayMode(0, 0, 0));
    osGetDesktopMode(&w1, &h1, &b1);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
    EXPECT_EQ(b1, b0);
    EXPECT_EQ(seenOf(OS_WM_DISPLAYCHANGE).size(), 2u);
}

TEST_F(DesktopTest, ScreenSaverSwitch) {
    ASSERT_TRUE(osSetScreenSaverActive(false));
    EXPECT_FALSE(osGetScreenSaverActive());
    ASSERT_TRUE(osSetScreenSaverActive(true));
    EXPECT_TRUE(osGetScreenSaverActive());
    makeWindow();
    EXPECT_TRUE(osSetScreenSaverRunning(true));
    EXPECT_TRUE(osSetScreenSaverRunning(false));
}

// A file that cannot be opened gives an empty string, so a missing log shows up as failed searches
// and not as an exception.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DesktopTest, MessageBoxesAnswerAtOnceAndAreLogged) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    fs::path home = fs::temp_directory_path() / ("os_test_home_" + std::to_string(getpid()));
    fs::create_directories(home);
    const char* oldHome = std::getenv("SORVIK_HOME");
    // Copied because the pointer from getenv may no longer hold the old text after setenv; from
    // here on oldHome only tells whether the variable was set at all.
    std::string saved = oldHome ? oldHome : "";
    setenv("SORVIK_HOME", home.c_str(), 1);
    ASSERT_TRUE(errBegin());

    struct Case {
        uint32_t flags;
        int answer;
    } cases[] = {
        {OS_MB_OK, OS_IDOK},
        {OS_MB_OKCANCEL | OS_MB_TOPMOST, OS_IDOK},
        {OS_MB_YESNO | OS_MB_ICONWARNING, OS_IDYES},
        {OS_MB_YESNOCANCEL | OS_MB_ICONERROR, OS_IDYES},
    };
    // The answer follows the button set alone, OK or Yes; the icon and topmost bits combined with
    // it must not change it.
    for (const Case& c : cases)
        EXPECT_EQ(osMessageBox(nullptr, "Desktop mode switch failed", "Warning", c.flags),
                  c.answer);
    // With the dummy desktop there is no one to ask, also without the switch.
    unsetenv("SORVIK_NO_DIALOGS");
    EXPECT_EQ(osMessageBox(makeWindow(), "second text", "Init Error", OS_MB_OKCANCEL), OS_IDOK);
    setenv("SORVIK_NO_DIALOGS", "1", 1);
    errEnd();

    std::string log = readFile(home / "sorvik.log");
    EXPECT_NE(log.find("Warning"), std::string::npos) << log;
    EXPECT_NE(log.find("Desktop mode switch failed"), std::string::npos) << log;
    EXPECT_NE(log.find("second text"), std::string::npos) << log;
    EXPECT_NE(log.find("Init Error"), std::string::npos) << log;
    if (oldHome)
        setenv("SORVIK_HOME", saved.c_str(), 1);
    else
        unsetenv("SORVIK_HOME");
    fs::remove_all(home);
}

// Only web addresses reach the browser; nothing here starts one.
TEST(Platform, WebPagesOtherThanHttpAreRefused) {
    // Besides other schemes, the list holds an address that starts like an option, ones with a
    // space or a line break, and "httpx", which a bare test for the prefix "http" would let
    // through.
    for (const char* url : {"", "file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)",
                            "-https://example.org/", "https://example.org/a b",
                            "https://example.org/\n--help", "httpx://example.org/"})
        EXPECT_FALSE(osOpenWebPage(url)) << url;
    EXPECT_FALSE(osOpenWebPage(nullptr));
}

TEST(Platform, VersionAndMetrics) {
    int platform, major, minor;
    ASSERT_TRUE(osGetVersion(&platform, &major, &minor));
    EXPECT_EQ(platform, 3);
    EXPECT_GT(osGetSystemMetric(OS_SM_CYCAPTION), 0);
}

} // namespace
