// "records.txt" of every sample track, written by the game's own records writer.
#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_tracks.h"

#include "sim/data/data.h"

#include <sstream>

namespace {

// Fills the game's global records from each track definition's keyword lines and has the game save
// them, one track at a time. Each track is selected first, then the records are cleared, filled
// and saved; the first failure ends the step, leaving later tracks unprocessed.
bool writeRecords(const datakit::Context& ctx) {
    if (!dksim::gameBegin(ctx)) return false;
    trackListBuild();
    for (const dktrack::TrackDef& d : dktrack::trackDefs(ctx)) {
        if (!dktrack::selectGameTrack(d)) return false;
        // The records are shared by all tracks, so values a track doesn't list must not carry over
        // from the one before.
        recordsClear();
        TrackRecords& r = g_records;
        for (const std::string& line : d.records) {
            std::istringstream in(line);
            std::string key, rest;
            in >> key;
            // Takes the whole remainder, so names keep inner blanks: "FASTN Car 12" gives "Car
            // 12".
            std::getline(in >> std::ws, rest);
            const int32_t v = std::atoi(rest.c_str());
            // Cuts names to 31 characters plus the terminator.
            auto name = [&](char* out) { std::snprintf(out, 32, "%s", rest.c_str()); };
            if (key == "FASTN")
                name(r.fastName);
            else if (key == "QUALN")
                name(r.qualName);
            else if (key == "RACEN")
                name(r.raceName);
            else if (key == "FASTT")
                r.fastTime = v;
            else if (key == "QUALT")
                r.qualTime = v;
            else if (key == "RACET")
                r.raceTime = v;
            else if (key == "FASTP")
                r.fastPlace = v;
            else if (key == "QUALP")
                r.qualPlace = v;
            else {
                // A blank line also ends up here, with an empty key.
                datakit::fail("%s: unknown record %s", d.folder.c_str(), key.c_str());
                return false;
            }
        }
        if (!recordsSave()) return false;
    }
    return true;
}

} // namespace

DATAKIT_STEP(21, "track records", writeRecords);
