// On a real X display (run by tests/e2e/vexsoft_present_e2e.sh under Xvfb with VEXSOFT_DESKTOP
// set): the frame presented by the library is what the X server shows in the window.
#include "soft_fixture.h"

#include <fstream>
#include <iterator>

namespace vstest {
namespace {

TEST_F(VexsoftTest, PresentedFrameIsWhatTheXServerShows) {
    if (!std::getenv("VEXSOFT_DESKTOP")) GTEST_SKIP() << "needs the X display of the e2e script";
    begin(3);
    fillRect(back_, BLACK, 0, 0, 800, 600);
    fillRect(back_, RED, 0, 0, 400, 300);
    polygon(back_, 0,
            {vertex(400, 300, BLUE), vertex(800, 300, BLUE), vertex(800, 600, BLUE),
             vertex(400, 600, BLUE)});
    screenDisplay(back_);
    // Let the desktop catch up with the window before it is photographed.
    for (int i = 0; i < 20; ++i) {
        OsMsg m;
        while (osPeekMessage(&m, nullptr, true)) osDispatchMessage(&m);
        osSleep(50);
    }
    const std::string shot = home_ + "/x.rgb";
    ASSERT_TRUE(run(
        "import -window \"$(xdotool search --name '^vexsoft$' | head -n1)\" -depth 8 rgb:" + shot));
    ASSERT_TRUE(run("identify -size 800x600 -depth 8 rgb:" + shot));
    std::ifstream in(shot, std::ios::binary);
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(rgb.size(), 800u * 600u * 3u) << "the window is not 800 x 600";
    auto at = [&](int x, int y) {
        size_t i = (size_t(y) * 800 + x) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    };
    EXPECT_EQ(at(100, 100), 0xFF0000u);
    EXPECT_EQ(at(600, 450), 0x0000FFu);
    EXPECT_EQ(at(600, 100), 0x000000u);
    EXPECT_EQ(at(100, 450), 0x000000u);
}

} // namespace
} // namespace vstest
