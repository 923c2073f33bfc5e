// Golden frames (see w3d_golden.h).
#include "tests/world3d/w3d_golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace w3dgolden {

namespace {

// Keeps frame hashes by name in a text file and checks a drawn scene against them. The check saves
// the PNG before it compares, so the picture is there to look at when the hashes differ.
std::map<std::string, std::string> readGolden(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string name, hash;
    while (in >> name >> hash) out[name] = hash;
    return out;
}

std::string hex(uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

} // namespace

void check(const char* name, const w3dscene::Scene& scene) {
    const std::vector<uint32_t> px = scene.Pixels();
    // A failed ASSERT returns from check, so a frame that could not be read is never stored as
    // golden.
    ASSERT_EQ(px.size(), size_t(scene.width) * scene.height);
    EXPECT_TRUE(w3dscene::writePng(std::string(name) + ".png", scene.width, scene.height, px));
    const std::string got = hex(w3dscene::frameHash(px));
    const std::string file = std::string(SORVIK_SOURCE_DIR) + "/tests/world3d/golden.txt";
    std::map<std::string, std::string> golden = readGolden(file);
    if (std::getenv("SORVIK_UPDATE_GOLDEN")) {
        // The whole file is rewritten from the map, so the other frames' entries are kept, sorted
        // by name.
        golden[name] = got;
        std::ofstream out(file);
        for (auto& g : golden) out << g.first << ' ' << g.second << '\n';
        return;
    }
    // A name with no entry yields an empty string here and so fails.
    EXPECT_EQ(golden[name], got) << name << ".png differs from its stored frame";
}

} // namespace w3dgolden
