// Screenshots: 16-bit TGA files in the home folder that ImageMagick reads with the pixels
// drawn, numbered on without overwriting any picture already there.
#include "soft_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vstest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The picture as 8-bit RGB through ImageMagick; empty when it can't read it.
Bytes throughImageMagick(const std::string& dir, const std::string& name) {
    if (!run("cd " + dir + " && convert " + name + " -auto-orient -depth 8 rgb:out.rgb")) return {};
    return readFile(dir + "/out.rgb");
}

uint32_t rgbAt(const Bytes& rgb, int width, int x, int y) {
    size_t i = (size_t(y) * width + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
}

std::string shotName(int n, bool upper) {
    char name[16];
    std::snprintf(name, sizeof name, upper ? "VESS%02d.TGA" : "vess%02d.tga", n % 100);
    return name;
}

// The screenshot files in the folder, sorted.
std::vector<std::string> screenshots(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.size() == 10 && n.rfind("vess", 0) == 0 && n.substr(6) == ".tga") out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Four blocks of colour and a white diagonal on black.
void drawScene(Bitmap* back) {
    fillRect(back, BLACK, 0, 0, 800, 600);
    fillRect(back, RED, 0, 0, 100, 100);
    polygon(back, 0,
            {vertex(700, 0, GREEN), vertex(800, 0, GREEN), vertex(800, 100, GREEN),
             vertex(700, 100, GREEN)});
    fillRect(back, BLUE, 0, 500, 100, 100);
    fillRect(back, WHITE, 700, 500, 100, 100);
    drawLine(back, WHITE, 200, 200, 300, 300);
}

TEST_F(VexsoftTest, ScreenshotIsA16BitTgaThatImageMagickReadsWithThePixels) {
    begin(3);
    drawScene(back_);
    saveScreenshot();
    std::vector<std::string> made = screenshots(home_);
    ASSERT_EQ(made.size(), 1u);
    Bytes file = readFile(home_ + "/" + made[0]);
    ASSERT_EQ(file.size(), 18u + 800u * 600u * 2u);
    EXPECT_EQ(file[2], 2);     // uncompressed true colour
    EXPECT_EQ(file[1], 0);     // no colour map
    EXPECT_EQ(file[16], 16);   // bits per pixel
    EXPECT_EQ(file[17], 0x20); // top row first
    EXPECT_EQ(file[12] | file[13] << 8, 800);
    EXPECT_EQ(file[14] | file[15] << 8, 600);

    Bytes rgb = throughImageMagick(home_, made[0]);
    ASSERT_EQ(rgb.size(), 800u * 600u * 3u) << "ImageMagick could not read the screenshot";
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {{50, 50, 0xFF0000},   {750, 50, 0x00FF00},  {50, 550, 0x0000FF},
                  {750, 550, 0xFFFFFF}, {400, 300, 0x000000}, {250, 250, 0xFFFFFF},
                  {251, 250, 0x000000}, {0, 0, 0xFF0000},     {799, 599, 0xFFFFFF}};
    for (const auto& p : probes)
        EXPECT_EQ(rgbAt(rgb, 800, p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(VexsoftTest, ScreenshotsTakeTheNextFreeNumberAndNeverOverwrite) {
    begin(1);
    // The number runs on through the whole run of the library: find the one taken.
    fillRect(back_, RED, 0, 0, 640, 480);
    saveScreenshot();
    std::vector<std::string> made = screenshots(home_);
    ASSERT_EQ(made.size(), 1u);
    const int first = std::stoi(made[0].substr(4, 2));

    // The next number is taken by a file of another case: it is skipped and kept.
    const Bytes foreign = {'k', 'e', 'e', 'p'};
    const std::string taken = home_ + "/" + shotName(first + 1, true);
    std::ofstream(taken, std::ios::binary).write("keep", 4);
    fillRect(back_, GREEN, 0, 0, 640, 480);
    saveScreenshot();
    EXPECT_EQ(readFile(taken), foreign);
    Bytes a = throughImageMagick(home_, shotName(first, false));
    Bytes b = throughImageMagick(home_, shotName(first + 2, false));
    ASSERT_EQ(a.size(), 640u * 480u * 3u);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(rgbAt(a, 640, 320, 240), 0xFF0000u);
    EXPECT_EQ(rgbAt(b, 640, 320, 240), 0x00FF00u);

    // With every number taken nothing is written, and nothing is overwritten.
    for (int n = 0; n < 100; ++n)
        if (!std::filesystem::exists(home_ + "/" + shotName(n, false)) &&
            !std::filesystem::exists(home_ + "/" + shotName(n, true)))
            std::ofstream(home_ + "/" + shotName(n, false), std::ios::binary).write("keep", 4);
    saveScreenshot();
    EXPECT_EQ(readFile(home_ + "/" + shotName(first + 3, false)), foreign);
    EXPECT_EQ(throughImageMagick(home_, shotName(first, false)), a);
}

} // namespace
} // namespace vstest
