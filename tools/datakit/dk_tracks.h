// The sample tracks: a parametric description (data/tracks/*.def) turned into the track
// folder's files. Shared by the dk_tracks*.cpp steps.
#ifndef TOOLS_DATAKIT_DK_TRACKS_H
#define TOOLS_DATAKIT_DK_TRACKS_H

#include "tools/datakit/datakit.h"

#include <string>
#include <vector>

namespace dktrack {

constexpr double UNITS_PER_FOOT = 6000.0;
constexpr double PI = 3.14159265358979323846;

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

// The pit road on the first straight, distances in feet from the line.
struct PitDef {
    bool present = false;
    double entry = 0, wallStart = 0, wallEnd = 0, exit = 0, merge = 0;
    int stalls = 43;
};

struct TrackDef {
    std::string folder, title, fullName, city, series;
    int type = 0;
    bool speedway = false;
    double width = 50, apron = 15, pitLane = 40, straightBank = 0;
    double topSpeed = 150, grip = 1.1, accel = 0.45, brake = 1.0; // mph, g
    double pitSpeed = 55, paceSpeed = 55;
    int laps[2] = {100, 200};
    int cars = 43;
    std::vector<Segment> segments;
    PitDef pit;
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

struct TrackModel {
    const TrackDef* def = nullptr;
    std::vector<Section> sections;
    std::vector<double> lateral;                      // cross-section lines, feet, ascending
    std::vector<double> segStart, segLength, segRise; // per description segment, feet
    double length = 0;                                // feet
    int32_t lengthUnits = 0;
    // Lateral landmarks, feet.
    double surfaceIn = 0, surfaceOut = 0, apronIn = 0, pitWallIn = 0, laneIn = 0, wallOut = 0;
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
// Elevation of line-independent lateral at a distance, feet.
double elevationAt(const TrackModel& m, double feet, double lateral);
// Curvature (1/feet, positive to the left) of the centre line at a distance.
double curvatureAt(const TrackModel& m, double feet);
double bankAt(const TrackModel& m, double feet);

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
