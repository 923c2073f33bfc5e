// The kernel library and the image half for the race-data steps of the kit.
#include "tools/datakit/dk_sim.h"

#include "platform/vexcore/vexcore.h"
#include "raster/api/raster.h"

#include <cstdlib>
#include <sstream>

namespace dksim {

std::vector<SourceLine> sourceLines(const std::string& text) {
    std::vector<SourceLine> out;
    std::istringstream in(text);
    std::string line;
    // The count includes dropped lines, so numbers match the source: "# note", an empty line, then
    // "a b # c" gives one entry, {3, "a b"}.
    for (int n = 1; std::getline(in, line); ++n) {
        const size_t hash = line.find('#');
        // Cutting the comment before trimming lets the loop below also remove the blanks that
        // stood before '#'.
        if (hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) out.push_back({n, line});
    }
    return out;
}

namespace {
// Set only after every start call succeeds; until then gameBegin tries again and gameEnd does
// nothing.
bool started = false;
} // namespace

bool gameBegin(const datakit::Context& ctx) {
    if (started) return true;
    std::error_code ec;
    const std::filesystem::path home = std::filesystem::absolute(ctx.homeDir, ec);
    setenv("SORVIK_HOME", home.c_str(), 1);
    if (!errBegin() || !fileBegin() || !libfileBegin(nullptr)) {
        datakit::fail("cannot start the kernel library on %s", home.c_str());
        return false;
    }
    rasterImageFillProcs(&g_rasterProcs);
    started = true;
    return true;
}

void gameEnd() {
    if (!started) return;
    // Reverse of the order in gameBegin.
    libfileEnd();
    fileEnd();
    errEnd();
    started = false;
}

} // namespace dksim
