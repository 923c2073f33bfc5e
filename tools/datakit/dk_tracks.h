// The sample tracks: a parametric description (data/tracks/*.def) turned into the track
// folder's files. Shared by the dk_tracks*.cpp steps, and usable by any other kit step that
// builds from a track's geometry: parse a description, build its model, then ask the model
// for positions, elevations, bands and pit roads.
//
// Distances run from the start/finish line in feet; lateral offsets are feet to the left of
// travel (the geometry's sign). `TrackModel::inside` is the sign of the infield side: +1 on
// counter-clockwise tracks (every oval), where lateral offsets grow toward the apron, the
// pits and the bottom of the banking.
#ifndef TOOLS_DATAKIT_DK_TRACKS_H
#define TOOLS_DATAKIT_DK_TRACKS_H

#include "tools/datakit/datakit.h"

#include <string>
#include <vector>

namespace dktrack {

constexpr double UNITS_PER_FOOT = 6000.0;
constexpr double PI = 3.14159265358979323846;
constexpr double CAR_HALF_WIDTH = 3.2; // feet; lines are paths of a car's centre

// One piece of the description: a straight (length) or a turn (radius, signed angle in
// degrees, positive to the left, banking in degrees).
struct Segment {
    bool turn = false;
    double length = 0;       // feet, straights
    double radius = 0;       // feet, turns
    double angle = 0;        // degrees, turns
    double bank = 0;         // degrees, turns
    double rise = 0;         // feet of elevation gained over the segment
    std::vector<int> places; // place numbers the spotter names it by, in equal parts
};

// A pit road on the infield side, distances in feet from the line (negative before it):
// where the pit lane leaves the track, where its wall starts and ends, where it rejoins the
// apron and where the blend line down there ends.
struct PitDef {
    double entry = 0, wallStart = 0, wallEnd = 0, exit = 0, merge = 0;
    int stalls = 43;
};

// A lane's band across the racing groove: 0 its inside edge (the bottom, the pit side), 1
// its outside edge (the top, by the wall).
struct Band {
    double low = 0, high = 1;
};

struct TrackDef {
    std::string folder, title, fullName, city, series;
    int type = 0;
    bool speedway = false;
    double width = 50, apron = 15, pitLane = 40, straightBank = 0;
    double runoff = 0; // feet of grass between the outside edge and the outer wall
    // The line speeds' parameters (see dk_tracks_lines.cpp): mph and g.
    double topSpeed = 150, grip = 1.1, accel = 0.45, brake = 1.0;
    // The tyres' grip on this surface, 1 the game's base compound: the player's tyres and the
    // computer cars' nominal grip both take it (TIRES).
    double tyres = 1.0;
    // The lap the computer cars' qualifying times are drawn around (BLAP), seconds: the pace a
    // fast car runs alone on fresh tyres. 0: the racing line's own lap.
    double qualLap = 0;
    double pitSpeed = 55, paceSpeed = 55;
    double gridFront = 250; // feet past the line of the front row
    int laps[2] = {100, 200};
    int cars = 43;
    std::vector<Segment> segments;
    std::vector<PitDef> pits; // one or two pit roads
    Band race{0, 1}, pass1{0, 0.42}, pass2{0.58, 1}, pace{0.3, 0.3};
    std::vector<std::string> descLines; // written to the description as they stand
    std::vector<std::string> records;   // "KEY value" lines for records.txt
};

enum class PitBand { None, Open, Wall };

// One section of the file, in feet and radians (world units are applied on writing).
struct Section {
    bool arc = false;
    double start = 0, length = 0; // feet along the centre line
    double heading = 0;           // radians at the start
    double x = 0, y = 0;          // centre-line start, feet
    double radius = 0;            // feet, arcs
    double turn = 0;              // signed radians over the section, arcs
    int dir = 0;                  // +1 left, -1 right (arcs)
    int segment = 0;              // the description's segment it belongs to
    double segStart = 0;          // where that segment starts, feet
    PitBand pit = PitBand::None;
};

// A pit road in track distances (feet, 0 to the track length) and laterals (feet).
struct PitRoad {
    double entry, wallStart, wallEnd, exit, merge;
    double firstStall, lastStall; // the stall layout's two ends
    double approach;              // where the pit line leaves the racing line
    double wallLateral;           // the middle of the pit wall: the pit side lies beyond
    double laneLateral;           // the pit lane's driving line
    double stallLateral;          // where cars stand in their stalls
    int stalls;
};

// A run of one surface across a section, from a lateral up to the next band's.
struct SurfaceBand {
    double lateral;
    int surface;
    bool barrier;
};

// Surface classes of the sample tracks.
enum : int {
    SURF_GRASS = 0,
    SURF_WALL = 4,
    SURF_PIT_WALL = 5,
    SURF_APRON = 12,
    SURF_PIT_LANE = 13,
    SURF_ASPHALT = 20,
};

struct TrackModel {
    const TrackDef* def = nullptr;
    std::vector<Section> sections;
    std::vector<double> lateral;                      // cross-section lines, feet, ascending
    std::vector<double> segStart, segLength, segRise; // per description segment, feet
    double length = 0;                                // feet
    int32_t lengthUnits = 0;
    int inside = 1; // the lateral sign of the infield side
    // Lateral landmarks, feet, from the outer wall in to the infield wall.
    double outerWall = 0; // the outer wall's face
    double edgeOut = 0;   // the racing surface's outside edge (the wall, or a kerb)
    double edgeIn = 0;    // its inside edge, where the apron starts
    double apronEdge = 0; // the apron's far edge, where the pit wall or the grass starts
    double pitWall = 0;   // the pit wall's far face, where the pit lane starts
    double laneEdge = 0;  // the pit lane's far edge, at the infield wall
    std::vector<PitRoad> pits;
};

// A centre-line point of the model.
struct Point {
    double x, y, heading;
    int section;
};

bool parseDef(const std::string& text, TrackDef& def, const std::string& name);
bool buildModel(const TrackDef& def, TrackModel& m);
Point pointAt(const TrackModel& m, double feet);
// The world position (feet) of a track point at a lateral offset.
void worldAt(const TrackModel& m, double feet, double lateral, double& x, double& y);
// Elevation of a track point, feet; flat beyond the racing surface's edges.
double elevationAt(const TrackModel& m, double feet, double lateral);
// Curvature (1/feet, positive to the left) of the centre line at a distance.
double curvatureAt(const TrackModel& m, double feet);
double bankAt(const TrackModel& m, double feet);
// The lateral offset at a height across the racing groove (0 bottom, 1 top).
double grooveLateral(const TrackModel& m, double height);
// The surfaces of a section from the lowest lateral up (the first runs from minus infinity).
std::vector<SurfaceBand> surfaceBands(const TrackModel& m, const Section& s);
// Distances: wrapped into the lap, and the forward distance from a to b.
double wrapFeet(const TrackModel& m, double feet);
double forwardFeet(const TrackModel& m, double a, double b);

int32_t toUnits(double feet);

// The per-track outputs.
bool writeTrk(const TrackModel& m, const std::filesystem::path& file);

struct LineSet {
    // Per row: speed (units per step), lateral speed, lateral (units).
    std::vector<int32_t> speed[10], latSpeed[10], lateral[10];
    int32_t rows = 0;
    double lapSeconds = 0; // of the race line
};
bool computeLines(const TrackModel& m, LineSet& lines);
bool writeLines(const LineSet& lines, const std::filesystem::path& folder);

bool writeDescription(const TrackModel& m, const LineSet& lines, const std::filesystem::path& file);
bool writeCameras(const TrackModel& m, const std::filesystem::path& camFile,
                  const std::filesystem::path& scrFile);

// Every track read by the kit, in data/tracks order.
const std::vector<TrackDef>& trackDefs(const datakit::Context& ctx);
// Makes the game's track list point at d's track; false with a message when it is not listed.
bool selectGameTrack(const TrackDef& d);

} // namespace dktrack

#endif
