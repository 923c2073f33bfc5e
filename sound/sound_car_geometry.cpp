// The sound geometry of each tick: boxes around the opponent cars on the channels and the
// walls of the listener's track section and its neighbour, sent to the 3D driver.
#include "sound/sound_local.h"

#include "platform/vexcore/vexcore.h"

#include <climits>
#include <utility>

void carSoundGeometryTick(const FieldSoundState& state);

namespace {

constexpr int32_t kBoxHalfWidth = 18000, kBoxHalfLength = 30000, kBoxHalfHeight = 15000;
constexpr int32_t kWallHeight = 36000; // six feet
constexpr int32_t kWallLines[2] = {7, 8};
constexpr int32_t kCurvePieces = 5;
constexpr int32_t kCarKind = 1, kWallKind = 3;

int32_t nextWallId() {
    int32_t& id = g_carSound.wallId;
    id = id == INT32_MAX ? 50001 : id + 1;
    return id;
}

void addQuad(int32_t list, int32_t id, int32_t kind, const FixVec (&q)[4], bool reversed) {
    FixVec v[4];
    for (int i = 0; i < 4; ++i) v[i] = q[reversed ? 3 - i : i];
    soundA3D().PolygonAdd(id, list, 4, v, kind);
}

// Eight quadrilaterals: the four faces of the box, each wound both ways.
void addBox(int32_t list, const FieldChannel& ch, int k) {
    const CarSoundState& c = g_carSound;
    int32_t id = ch.carNumber ? ch.carNumber : 250 + k;
    // Along the car and across it, as Fixed30.
    int64_t ax = fixCos(ch.heading), ay = fixSin(ch.heading);
    int64_t cx = ay, cy = -ax;
    auto place = [&](double across, double along, int32_t up) {
        FixVec v;
        v.x = ch.position.x + static_cast<int32_t>((across * cx + along * ax) / 1073741824.0);
        v.y = ch.position.y + static_cast<int32_t>((across * cy + along * ay) / 1073741824.0);
        v.z = ch.position.z + up;
        return v;
    };
    const double sideReach = kBoxHalfLength * c.p2Scaler, endReach = kBoxHalfWidth * c.p1Scaler;
    for (int sign : {1, -1}) {
        FixVec side[4] = {place(sign * kBoxHalfWidth, -sideReach, -kBoxHalfHeight),
                          place(sign * kBoxHalfWidth, sideReach, -kBoxHalfHeight),
                          place(sign * kBoxHalfWidth, sideReach, kBoxHalfHeight),
                          place(sign * kBoxHalfWidth, -sideReach, kBoxHalfHeight)};
        FixVec end[4] = {place(-endReach, sign * kBoxHalfLength, -kBoxHalfHeight),
                         place(endReach, sign * kBoxHalfLength, -kBoxHalfHeight),
                         place(endReach, sign * kBoxHalfLength, kBoxHalfHeight),
                         place(-endReach, sign * kBoxHalfLength, kBoxHalfHeight)};
        for (bool reversed : {false, true}) {
            addQuad(list, id, kCarKind, side, reversed);
            addQuad(list, id, kCarKind, end, reversed);
        }
    }
}

// Rebuilds one wall list for a track section: a curve in five pieces, else whole; each
// piece a vertical quadrilateral along both wall lines, facing the track.
void buildWalls(int which, int32_t section) {
    CarSoundState& c = g_carSound;
    int32_t list = c.wallList[which];
    soundA3D().PolyListClear(list);
    c.wallSection[which] = section;
    SoundTrackSection s{};
    if (section < 0 || !soundHostSection(section, &s)) return;
    int32_t id = nextWallId();
    int pieces = s.kind == 2 ? kCurvePieces : 1;
    for (int p = 0; p < pieces; ++p) {
        int32_t d0 = s.start + static_cast<int32_t>(static_cast<int64_t>(s.length) * p / pieces);
        int32_t d1 =
            s.start + static_cast<int32_t>(static_cast<int64_t>(s.length) * (p + 1) / pieces);
        int32_t mid = d0 + (d1 - d0) / 2;
        SoundPose centre{};
        soundHostTrackPose(
            &centre, mid,
            static_cast<int32_t>((static_cast<int64_t>(soundHostLineLateral(7, mid)) +
                                  soundHostLineLateral(8, mid)) /
                                 2));
        for (int32_t line : kWallLines) {
            SoundPose a{}, b{};
            soundHostTrackPose(&a, d0, soundHostLineLateral(line, d0));
            soundHostTrackPose(&b, d1, soundHostLineLateral(line, d1));
            FixVec q[4] = {{a.x, a.y, a.z},
                           {b.x, b.y, b.z},
                           {b.x, b.y, b.z + kWallHeight},
                           {a.x, a.y, a.z + kWallHeight}};
            // Wound so that its face looks at the middle of the track.
            double ux = double(q[1].x) - q[0].x, uy = double(q[1].y) - q[0].y,
                   uz = double(q[1].z) - q[0].z;
            double wx = double(q[3].x) - q[0].x, wy = double(q[3].y) - q[0].y,
                   wz = double(q[3].z) - q[0].z;
            double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
            double toCentre = nx * (double(centre.x) - q[0].x) + ny * (double(centre.y) - q[0].y) +
                              nz * (double(centre.z) - q[0].z);
            addQuad(list, id, kWallKind, q, toCentre < 0);
        }
    }
}

void updateWalls(const FieldListener& l) {
    CarSoundState& c = g_carSound;
    int32_t count = soundHostSectionCount();
    SoundTrackSection s{};
    if (count <= 0 || !soundHostSection(l.section, &s)) return;
    // The listener's section and the neighbour on the side of the half it is in.
    bool secondHalf = soundHostTrackDelta(s.start, l.distance) >= s.length / 2;
    int32_t want[2] = {l.section, (l.section + (secondHalf ? 1 : count - 1)) % count};
    int32_t* held = c.wallSection;
    if (held[0] == want[0] && held[1] == want[1]) return;
    sndDriverA3D& d = soundA3D();
    if (held[0] == want[0]) {
        buildWalls(1, want[1]);
        d.PolyListRespecify(c.wallList[1]);
    } else if (held[1] == want[0]) {
        // Moved into the section the other list holds.
        std::swap(c.wallList[0], c.wallList[1]);
        std::swap(held[0], held[1]);
        if (held[1] != want[1]) {
            buildWalls(1, want[1]);
            d.PolyListRespecify(c.wallList[1]);
        }
    } else {
        if (held[0] >= 0 && held[1] >= 0) {
            if (held[1] == (held[0] + 1) % count)
                DebugPrintf("Sound: track wall geometry needs recomputation. #1\n");
            else if (held[0] == (held[1] + 1) % count)
                DebugPrintf("Sound: track wall geometry needs recomputation. #2\n");
        }
        buildWalls(0, want[0]);
        buildWalls(1, want[1]);
        d.PolyListRespecify(c.wallList[0]);
        d.PolyListRespecify(c.wallList[1]);
    }
}

} // namespace

void carSoundGeometryTick(const FieldSoundState& state) {
    CarSoundState& c = g_carSound;
    sndDriverA3D& d = soundA3D();
    if (c.carList) {
        d.PolyListClear(c.carList);
        if (c.option3D & 1)
            for (int k = 0; k < c.channels; ++k) {
                const FieldChannel& ch = state.channel[k];
                // A replay car beyond reach keeps its channel but has no place to stand.
                if (ch.car >= 0 && ch.position.x != FIELD_NOWHERE) addBox(c.carList, ch, k);
            }
        d.PolyListRespecify(c.carList);
    }
    if (!c.wallList[0] || !c.wallList[1]) return;
    if (!(c.option3D & 2)) {
        for (int i = 0; i < 2; ++i) {
            if (c.wallSection[i] < 0) continue;
            d.PolyListClear(c.wallList[i]);
            d.PolyListRespecify(c.wallList[i]);
            c.wallSection[i] = -1;
        }
    } else if (state.listener.valid) {
        updateWalls(state.listener);
    }
}
