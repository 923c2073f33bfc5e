// The car models of the data kit: the stock-car bodies of the two chassis families in their
// long-track and short-track forms (data/models/cars.txt), cut into the damage parts the car
// drawing swaps, the tyres, the pace car, and the livery textures the car files carry.
//
// Car coordinates: x forward, y to the left, z up, in track units (6000 a foot), the origin
// at the car's reference height above the track, midway between the axles.
#ifndef TOOLS_DATAKIT_DK_CARS_H
#define TOOLS_DATAKIT_DK_CARS_H

#include "tools/datakit/dk_models.h"
#include "tools/datakit/dk_paint.h"

#include <array>
#include <string>
#include <vector>

namespace dkcars {

using dkmodel::V3;

// Colour slots of a body that each car's remap pairs repaint.
enum : uint8_t {
    SLOT_TOP = 1,   // primary colour, facing up
    SLOT_SIDE = 2,  // primary colour, the sides
    SLOT_END = 3,   // primary colour, nose and tail
    SLOT_TRIM = 4,  // secondary colour
    SLOT_TRIM2 = 5, // secondary colour, darker
    SLOT_INK = 6,   // the number's colour
    SLOT_COUNT = 6,
    // The parts the chassis shop shades in groups, each starting in a fixed colour: the
    // cockpit (inside, seat, window net), the driver's helmet (top, sides, visor), the
    // engine bay (top, sides) and the trunk (sides, top).
    SLOT_COCKPIT = 8,
    SLOT_SEAT = 9,
    SLOT_NET = 10,
    SLOT_TRUNK_TOP = 11,
    SLOT_BAY_TOP = 12,
    SLOT_BAY = 13,
    SLOT_TRUNK = 14,
    SLOT_HELMET_SIDE = 16,
    SLOT_VISOR = 22,
    SLOT_HELMET_TOP = 23,
};

// Fixed colours of the 3D palette the cars use.
enum : uint8_t {
    C_GLASS = 174,
    C_BLACK = 155,
    C_RUBBER = 59,
    C_DARK = 61,
    C_GREY = 178,
    C_METAL = 183,
    C_LIGHT = 177,
    C_TAIL = 206,
    C_AMBER = 110,
    C_AMBER_DIM = 99,
    C_RED_DIM = 196,
    C_RED = 212,
    C_WHITE = 188,
    C_PANEL = 10, // the gauges' binnacle
};

// A body's measures (car coordinates).
struct BodyDims {
    std::string prefix; // "sa", "sn", "ta", "tn"
    double ride;        // the origin's height over the track
    double nose, tail;
    double frontAxle, rearAxle;
    double frontTrack, rearTrack;
    double tyreRadius, tyreHalfWidth, archRadius;
    double halfWidth, noseInset, noseCut, tailInset, tailCut;
    double rocker, belt, noseTop, hoodFront, hoodRear, deck, crown, shoulder;
    double cowl, roofFront, roofRear, deckStart, roof;
    double glassHalf, roofHalf;
    double spoiler, spoilerLean, airDam;
    double seatY; // the driver's seat, laterally
    // The driver's eye, where the replay's in-car camera rides (its offsets from the car's
    // reference point): the helmet is round it, the wheel and the gauges in front of it.
    double eyeX, eyeY, eyeZ;
};

bool readBodies(const datakit::Context& ctx, std::vector<BodyDims>* out);

// The livery regions of a car texture (256 x 256), inside the paint shop's regions of both
// bodies: columns 0..TEX_ALONG from the nose; the top on rows TEX_TOP0.. from the right
// edge, the right side on rows TEX_RIGHT0.. from the rocker, the left side on rows
// TEX_LEFT0.. from the belt.
constexpr int TEX_W = 256, TEX_H = 256;
constexpr int TEX_ALONG = 224;
constexpr int TEX_TOP0 = 4, TEX_TOP_ROWS = 100;
constexpr int TEX_RIGHT0 = 110, TEX_RIGHT_ROWS = 45;
constexpr int TEX_LEFT0 = 159, TEX_LEFT_ROWS = 43;

// One polygon of a body: in a palette colour or textured by the livery, one-sided unless
// two-sided; decals drawn over it in its plane.
struct Face {
    std::vector<V3> pts;
    uint8_t colour = SLOT_SIDE;
    bool textured = false;
    std::vector<std::pair<double, double>> uv;
    V3 out;                   // the side it is seen from
    std::vector<Face> decals; // drawn after it, in its plane
    bool upper = false;       // part of the cabin (above the belt)
};

// The parts of a body: faces by damage part (0 the fixed shell, 1 the inside, 6..17 the
// panels); and where each part's node stands.
struct Body {
    std::array<std::vector<Face>, 18> parts;
    std::array<V3, 18> centre;
    std::vector<Face> far;  // the whole body seen from afar
    std::vector<Face> core; // what a wrecked panel shows
    double beltTop;         // the height dividing cabin and lower body
    double spoilerX;        // the plane in front of the spoiler
};

Body buildBody(const BodyDims& d, bool paceCar);
// The body's faces crumpled: light scuffs or a heavy dent.
std::vector<Face> damaged(const std::vector<Face>& faces, V3 centre, int level, uint32_t seed);

// The records of faces, translated by -origin: one-sided faces, each with its decals.
int32_t writeFaces(dk3do::Model& m, const std::vector<Face>& faces, V3 origin);

// The livery of a car: colours as full RGB, the number and the sponsor texts.
struct Livery {
    dkmodel::Rgb primary, secondary, ink;
    int number = 0;
    std::string sponsor, make;
    bool paceCar = false;
    bool torino = false; // the body the paint shop shows it on
    // Where the body's panels lie in the texture (columns from the nose, top rows).
    double doorU = 130, quarterU = 220, decalU = 70;
    double hoodU0 = 18, hoodU1 = 107, roofU0 = 136, roofU1 = 180, deckU0 = 208;
    double roofV0 = 73, roofV1 = 117;
};
// The sheet places of a body's door, quarter, hood, roof and deck.
void liveryLayout(const BodyDims& d, Livery* l);
// The car texture painted and put into the 3D palette, with its own averaged levels.
Mip* liveryMip(const Livery& l);
// The palette index nearest a colour, and the remap pairs of a livery's slots.
uint8_t nearestIndex(dkmodel::Rgb c);
// The colours the paint shop paints in, which every texel of a livery is.
constexpr int PAINT_FIRST = 24, PAINT_LAST = 195;
uint8_t nearestPaintable(dkmodel::Rgb c);
// A TEX_W x TEX_H texture as one trip through the paint shop (to its drawing and back)
// leaves it: texels outside the body's regions become 0.
void throughShop(std::vector<uint8_t>& texture, bool torino);
std::vector<std::pair<uint8_t, uint8_t>> liveryPairs(const Livery& l);

} // namespace dkcars

#endif
