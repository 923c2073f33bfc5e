// The entry lists ("70SEASON.LST", "MULTI.LST"), written by the game's entry-list writer from
// data/lists/*.lst.txt, and the series calendars copied from data/lists/*.cal.
#include "tools/datakit/dk_sim.h"

#include "sim/data/data.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace {

// An entry list source: one car file base name a line ('#' starts a comment).
bool writeList(const std::filesystem::path& source, const std::string& listName) {
    std::string text;
    if (!datakit::readText(source, text)) return false;
    // The game keeps one entry list for the whole program. It is emptied before each source, or
    // the cars of the previous list would be saved again in this one.
    entryListSetCapacity(ENTRY_LIST_SLOTS);
    while (entryListCount() > 0) entryListRemove(0);
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        if (!entryListAdd((l.text + ".car").c_str())) {
            datakit::fail("%s:%d: cannot add %s", source.filename().c_str(), l.number,
                          l.text.c_str());
            return false;
        }
    }
    return entryListSaveAs(listName.c_str());
}

bool buildLists(const datakit::Context& ctx) {
    // Has to come before writeList, which works through the game's own entry-list functions.
    if (!dksim::gameBegin(ctx)) return false;
    std::vector<std::filesystem::path> lists, calendars;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(ctx.dataDir / "lists", ec)) {
        std::string n = e.path().filename().string();
        // Only this copy is lowered, for the suffix tests; the paths keep their case.
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // ".lst.txt" is 8 characters long, so a longer name is required and a file called just
        // ".lst.txt" is passed over.
        if (n.size() > 8 && n.substr(n.size() - 8) == ".lst.txt") lists.push_back(e.path());
        if (n.size() > 4 && n.substr(n.size() - 4) == ".cal") calendars.push_back(e.path());
    }
    std::sort(lists.begin(), lists.end());
    std::sort(calendars.begin(), calendars.end());
    for (const auto& l : lists) {
        const std::string n = l.filename().string();
        // Dropping the 4 characters of ".txt" leaves the list's name: "multi.lst.txt" is saved as
        // "multi.lst".
        if (!writeList(l, n.substr(0, n.size() - 4))) return false;
    }
    for (const auto& c : calendars) {
        std::string text;
        // A calendar goes unchanged into the home folder itself, under its own name.
        if (!datakit::readText(c, text) || !datakit::writeText(ctx.homeDir / c.filename(), text))
            return false;
    }
    return true;
}

} // namespace

DATAKIT_STEP(31, "entry lists and calendars", buildLists);
