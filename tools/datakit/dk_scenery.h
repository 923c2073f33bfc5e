// A sample track's scenery model, built from the track's geometry as the game loads it:
// the ".trk" sections through DtoXYZ, their surface bands (asphalt, apron, grass, pit road,
// walls) and the description's pit road. Shared by the dk_scenery*.cpp steps.
#ifndef TOOLS_DATAKIT_DK_SCENERY_H
#define TOOLS_DATAKIT_DK_SCENERY_H

#include "tools/datakit/dk_models.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dkscen {

using dkmodel::V3;

enum Kind { GRASS, APRON, ASPHALT, PITLANE };

// The surface bands of one ".trk" section, classified from the inside (the pit and infield
// side) out.
struct Layout {
    struct Band {
        int32_t lo0 = 0, lo1 = 0; // low-lateral boundary at the section's start and end
        bool barrier = false;
        int32_t cls = 0;
    };
    std::vector<Band> bands;
    int asphalt = 0;  // the band holding lateral 0
    int wall = -1;    // the outer barrier
    int pitWall = -1; // a barrier between pit road and the track, or -1
    int innerEnd = 0; // the inner barrier
    int dirOut = 1;   // +1 when outward is toward higher band indexes
    // The drivable bands inside the walls, from the inside out, with their kinds.
    std::vector<std::pair<int, Kind>> strips;
};

struct Track {
    std::string folder;
    dkmodel::Source style;
    dk3do::Model m;
    int32_t length = 0; // units
    int sections = 0;
    std::vector<int32_t> starts; // scenery sections' starts, one more at the track length
    int in = -1;                 // the lateral sign of the inside (pits, infield)
    bool convexInfield = false;
    std::vector<Layout> layouts;                                  // per ".trk" section
    int32_t frontFrom = 0, frontTo = 0, backFrom = 0, backTo = 0; // straights, units
    // Shared scenery by scenery section: the outside (S1) and inside (R1) lists, NONE when
    // the section has none.
    std::vector<int32_t> outsideList, insideList;
    int32_t infield = dk3do::NONE;

    double Num(const char* key, double fallback) const { return style.Num(key, fallback); }
    uint8_t Col(const char* name) const { return uint8_t(style.Colour(name)); }
};

// Geometry of the loaded ".trk" (world units).
V3 at(int32_t distance, double lateral);
double headingAt(int32_t distance); // radians
int trkSection(int32_t distance);
double fraction(int trk, int32_t distance);
int32_t wrap(const Track& t, int64_t distance);
// A band's low boundary at a distance in its section.
double edge(const Track& t, int trk, int band, int32_t distance);
double wallFace(const Track& t, int trk, int32_t distance);
double innerLimit(const Track& t, int trk, int32_t distance);
// The outward horizontal unit vector at a distance.
V3 outward(const Track& t, int32_t distance);
// Cuts along [a, b]: the ends, every ".trk" section start between them and enough more that
// no step is longer than `step` feet or turns more than `angle` degrees.
std::vector<int32_t> cuts(const Track& t, int32_t a, int32_t b, double step, double angle);

// One piece of the scenery: its rig and surface layers over a distance range.
enum Detail { FULL, SIDE, FAR };
int32_t buildPiece(Track& t, int section, int32_t a, int32_t b, Detail detail);
// The shared objects: grandstands, billboards, the flag stand, the infield, the pylon.
void buildShared(Track& t);

} // namespace dkscen

#endif
