// The home folder's layout and the default preferences file.
#include "tools/datakit/datakit.h"

namespace {

// Each name becomes a folder directly under the home folder; buildLayouts later writes into
// "LAYOUT".
const char* const kFolders[] = {"LAYOUT",  "FONT", "TRACKS",  "cars",    "SOUND",  "SOUND16",
                                "EFFECTS", "OBJS", "REPLAYS", "SEASONS", "EXPORTS"};

// A folder that already exists sets no error, so the step can be repeated. The first real failure
// ends the loop, and the folders after it are not tried.
bool makeFolders(const datakit::Context& ctx) {
    for (const char* f : kFolders) {
        std::error_code ec;
        std::filesystem::create_directories(ctx.homeDir / f, ec);
        if (ec) {
            datakit::fail("cannot create %s", (ctx.homeDir / f).c_str());
            return false;
        }
    }
    return true;
}

bool copyIni(const datakit::Context& ctx) {
    std::string text;
    return datakit::readText(ctx.dataDir / "ve.ini", text) &&
           datakit::writeText(ctx.homeDir / "ve.ini", text);
}

} // namespace

DATAKIT_STEP(0, "folders", makeFolders);
DATAKIT_STEP(1, "ve.ini", copyIni);
