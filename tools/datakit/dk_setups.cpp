// "default.st1" of every sample track: a legal setup geared for the track, written by the
// game's own setup writer.
#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_tracks.h"

#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Cold pressure whose hot pressure, with the tread at its working heat of about 170 degrees,
// sits where the tyre grips best; lower pressures also roll much harder.
constexpr int32_t kPressure = 52;
// Front cambers (hundredths of a degree) that stand the front tyres flat on the track in the
// turns, where the grip is wanted: the loaded right front leans out by about three degrees in
// a fast left turn, the left front hardly at all. A leaning tyre loses grip with its pressure.
constexpr int32_t kOvalCamberLeft = -30;
constexpr int32_t kOvalCamberRight = -300;
constexpr int32_t kRoadCamber = -90;

// Hundredths of the fourth gear that puts the rev limit at the track's top speed.
int32_t topGearFor(double mph) {
    const double unitsPerStep = mph * 586.67;
    const double wheelSpeed = unitsPerStep * 64.0 / 500.0;
    const double effective = 4200.0 * 65536.0 / wheelSpeed;
    const double ratio = effective * 33554432.0 / 1834047753.0;
    return static_cast<int32_t>(std::clamp(std::lround(ratio / 5.0) * 5, 250L, 1190L));
}

void gearbox(double topMph) {
    const int32_t top = topGearFor(topMph);
    for (int gear = 1; gear <= 4; gear++) {
        const double step = std::pow(2.4, (4 - gear) / 3.0);
        const long ratio = std::lround(top * step / 5.0) * 5;
        setupSetGearRatio(gear, static_cast<int32_t>(std::clamp(ratio, 250L, 1190L)));
    }
}

bool writeSetups(const datakit::Context& ctx) {
    if (!dksim::gameBegin(ctx)) return false;
    if (!trackListBuild()) {
        datakit::fail("no track list for the setups");
        return false;
    }
    for (const dktrack::TrackDef& d : dktrack::trackDefs(ctx)) {
        if (!dktrack::selectGameTrack(d)) return false;
        if (!trackChDir() || !trackTextLoad((d.folder + ".txt").c_str())) {
            datakit::fail("cannot read the description of %s", d.folder.c_str());
            return false;
        }
        const bool road = d.type == 4;
        setupEngineClassSet(0);
        setupBodyClassSet(0);
        // Rows: right front, right rear, left rear, left front.
        for (int row = 0; row < 4; row++) {
            setupSetTirePressure(row, kPressure);
            setupSetCamber(row, 0);
            setupSetShock(row, 50);
            setupTyreApply(row);
        }
        setupSetCamber(0, road ? kRoadCamber : kOvalCamberRight);
        setupSetCamber(3, road ? kRoadCamber : kOvalCamberLeft);
        setupSetSwayBar(0, road ? 60 : 50);
        setupSetSwayBar(1, 50);
        gearbox(d.topSpeed);
        setupSetSteeringLock(road ? 25 : 15);
        setupSetAero(0, 400);
        setupSetAero(1, 4500);
        setupSetGrilleTape(0);
        setupSetStagger(0);
        setupSetLeftWeight(1750);
        setupSetRearWeight(1750);
        setupSetCrossWeight(0);
        setupSetFuel(2200);
        setupNameSet("default.st1");
        char comment[160];
        std::snprintf(comment, sizeof comment, "The base setup for %s.", d.title.c_str());
        setupCommentSet(comment);
        if (!setupSaveDefault()) {
            datakit::fail("cannot write the default setup of %s", d.folder.c_str());
            return false;
        }
    }
    setupCommentSet(nullptr);
    return true;
}

} // namespace

DATAKIT_STEP(22, "default setups", writeSetups);
