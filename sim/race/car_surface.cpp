// Wheel contact: where each wheel touches the track, the surface under it (its handler sets
// the surface state, bump and drag and scales the grip), and the slope under the car.
#include "sim/race/race_local.h"

#include "sim/data/data.h"

namespace {

// Places the player's four wheels on the track and works out what the ground does to them.
// wheelContactStage turns the car's track position and relative heading into a contact point per
// wheel, picks a handler by the surface class there, and lets it report bump, drag and a grip
// fraction. The handlers keep memory in g_phys: surfaceState tells a change of surface from steady
// running, while buildUp and trackGrip carry over between calls. The stage multiplies gripFactor
// and adds to resistance in place, so both must hold their starting values for the pass
// beforehand.
constexpr int32_t kFreshTemp = 18553;
constexpr int32_t kFrontAxle = 32285;
constexpr int32_t kRearAxle = 29426;
constexpr int32_t kHalfTrack = 17498;
constexpr int32_t kTrackWidth = 34996;
// Must stay the sum of the two axle distances (32285 + 29426), as kTrackWidth is twice kHalfTrack;
// the slope angles depend on it.
constexpr int32_t kWheelbase = 61711;

// Rough ground: a fixed table of bumps between -850 and 877 (values past the first eight
// come from a small generator so the ground has no visible period inside a car length).
struct BumpTable {
    int16_t v[256];
    constexpr BumpTable() : v() {
        const int16_t head[8] = {60, 46, 178, -10, -25, -117, 67, -40};
        for (int i = 0; i < 8; i++) v[i] = head[i];
        uint32_t seed = 0x2545F491u;
        for (int i = 8; i < 256; i++) {
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 1727, so the bump lies in -850 to 877.
            v[i] = static_cast<int16_t>(static_cast<int32_t>((seed >> 8) % 1728u) - 850);
        }
        // Pins both ends of the range, whatever the generator produced.
        v[100] = -850;
        v[200] = 877;
    }
};
constexpr BumpTable kBumps;

void coolOffTrack(PhysWheel& w) {
    static const int32_t kLoss[3] = {4, 3, 4};
    for (int i = 0; i < 3; i++)
        if (w.zone[i] > kFreshTemp) w.zone[i] -= kLoss[i];
    // Dirt on the tyres takes the rubber laid on the racing surface away with it.
    if (w.buildUp > 49551) {
        // Four units per degree F of the middle zone, since 4 * 459 = 1836: at 120 degrees the
        // loss is 579 * 4 - 1836 = 480.
        int32_t loss = (w.zone[1] / 32) * 4 - 1836;
        w.buildUp -= loss;
        w.trackGrip -= loss;
    }
}

int32_t offTrack(int32_t state, int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                 int32_t* offTrackFlag, int32_t wheel, int32_t dragOn, int32_t grip) {
    PhysWheel& w = g_phys.wheel[wheel];
    coolOffTrack(w);
    *offTrackFlag = 1;
    // Steady running reads the table. The mask wraps the index and keeps negative positions in
    // range: distance 4096 and lateral 1024 give 2 + 1, entry 3, a bump of -10.
    if (w.surfaceState == state) {
        *bump = kBumps.v[((distance >> 11) + (lateral >> 10)) & 255];
        *dragAdd = dragOn;
        return grip;
    }
    // First contact with this surface: one call with a hard drop, double drag and about a fifth of
    // the grip (13107 / 65536). Crossing between states 3 and 4 counts as a first contact too.
    w.surfaceState = state;
    *bump = -2000;
    *dragAdd = 2 * dragOn;
    return 13107;
}

void buildUpStep(PhysWheel& w) {
    // wearMagnitude is a bit length of 0 to 16, so a step is at most 2048.
    int32_t step = 128 * w.wearMagnitude;
    if (step < 0xFFFF - w.buildUp) {
        w.buildUp += step;
        w.trackGrip += step;
    } else {
        w.buildUp = 0xFFFF;
        w.trackGrip = 62258;
    }
}

} // namespace

int32_t surfaceBumpAt(int32_t index) {
    return kBumps.v[index & 255];
}

int32_t surfaceOffTrack3(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                         int32_t* offTrackFlag, int32_t wheel) {
    return offTrack(3, distance, lateral, bump, dragAdd, offTrackFlag, wheel, 1500, 32767);
}

int32_t surfaceOffTrack4(int32_t distance, int32_t lateral, int32_t* bump, int32_t* dragAdd,
                         int32_t* offTrackFlag, int32_t wheel) {
    return offTrack(4, distance, lateral, bump, dragAdd, offTrackFlag, wheel, 6000, 45000);
}

// The track kinds lay rubber back on the tyre; coming off the grass jolts the wheel.
static PhysWheel& onTrack(int32_t state, int32_t* bump, int32_t* dragAdd, int32_t* offTrackFlag,
                          int32_t wheel, int32_t grassBump, int32_t grassDrag) {
    PhysWheel& w = g_phys.wheel[wheel];
    buildUpStep(w);
    // Read before surfaceState is overwritten below, or the jolt would be lost. Coming from state
    // 4 gives no jolt.
    bool fromGrass = w.surfaceState == 3;
    *bump = fromGrass ? grassBump : 0;
    *dragAdd = fromGrass ? grassDrag : 0;
    *offTrackFlag = 0;
    w.surfaceState = state;
    return w;
}

int32_t surfaceTrack1(int32_t, int32_t, int32_t* bump, int32_t* dragAdd, int32_t* offTrackFlag,
                      int32_t wheel) {
    return onTrack(1, bump, dragAdd, offTrackFlag, wheel, 800, 0).trackGrip;
}

int32_t surfaceTrack0(int32_t, int32_t, int32_t* bump, int32_t* dragAdd, int32_t* offTrackFlag,
                      int32_t wheel) {
    return onTrack(0, bump, dragAdd, offTrackFlag, wheel, 2000, 3000).buildUp;
}

int32_t surfaceTrack2(int32_t, int32_t, int32_t* bump, int32_t* dragAdd, int32_t* offTrackFlag,
                      int32_t wheel) {
    onTrack(2, bump, dragAdd, offTrackFlag, wheel, 800, 0);
    return 57000;
}

SurfaceHandler surfaceHandlerOf(int32_t surfaceClass) {
    static const SurfaceHandler kHandlers[28] = {
        surfaceOffTrack3, surfaceOffTrack3, surfaceOffTrack3, surfaceOffTrack3, surfaceOffTrack3,
        surfaceOffTrack3, surfaceOffTrack3, surfaceOffTrack3, surfaceOffTrack4, surfaceOffTrack4,
        surfaceOffTrack4, surfaceOffTrack4, surfaceTrack2,    surfaceTrack2,    surfaceTrack2,
        surfaceTrack2,    surfaceTrack1,    surfaceTrack1,    surfaceTrack1,    surfaceTrack1,
        surfaceTrack0,    surfaceTrack0,    surfaceTrack0,    surfaceTrack0,    surfaceTrack2,
        surfaceTrack2,    surfaceTrack2,    surfaceTrack2,
    };
    // The unsigned compare also catches negative classes.
    if (static_cast<uint32_t>(surfaceClass) >= 28) surfaceClass = TRK_DEFAULT_SURFACE;
    return kHandlers[surfaceClass];
}

void wheelContactStage(void) {
    PlayerPhysics& p = g_phys;
    // Wheels 0 and 1 are the rear axle, 2 and 3 the front; even and odd wheels lie on opposite
    // sides.
    static const int32_t kAlong[4] = {-kRearAxle, -kRearAxle, kFrontAxle, kFrontAxle};
    static const int32_t kAcross[4] = {kHalfTrack, -kHalfTrack, kHalfTrack, -kHalfTrack};
    int64_t cr = fixCos(p.relHeading), sr = fixSin(p.relHeading);
    int32_t height[4];
    p.offTrackBits = 0;
    for (int i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = p.wheel[i];
        // Rotates the wheel's offset by the relative heading. At heading 0, wheel 0 lands 29426
        // behind the car's position and 17498 to the positive side.
        int32_t dd = static_cast<int32_t>((kAlong[i] * cr - kAcross[i] * sr) >> 30);
        int32_t dl = static_cast<int32_t>((kAlong[i] * sr + kAcross[i] * cr) >> 30);
        w.contactDistance = p.distance + dd;
        w.contactLateral = p.lateral + dl;
        TrackPose pose;
        DtoXYZ(&pose, w.contactDistance, w.contactLateral);
        w.worldX = pose.x;
        w.worldY = pose.y;
        w.worldZ = pose.z;
        height[i] = pose.z;

        int32_t bump = 0, dragAdd = 0, flag = 0;
        int32_t value = surfaceHandlerOf(trackSurfaceAt(w.contactDistance, w.contactLateral))(
            w.contactDistance, w.contactLateral, &bump, &dragAdd, &flag, i);
        w.offTrack = flag;
        if (flag) p.offTrackBits |= 1 << i;
        // Adds to the rolling resistance that tyrePressureStage assigns; without that reset the
        // drag would pile up from pass to pass.
        w.resistance += dragAdd;
        // Needs the previous bump, so it comes before the overwrite.
        w.bumpDelta = bump - w.bump;
        w.bump = bump;
        w.gripFactor = static_cast<int32_t>((static_cast<int64_t>(w.gripFactor) * value) >> 16);
    }

    auto half = [](int32_t run, int32_t rise) {
        // Halved because two axles or two sides are averaged; the signed cast keeps a small
        // negative angle small when it is halved.
        return static_cast<int32_t>(fixAtan2(run, rise)) / 2;
    };
    p.bank = static_cast<BinaryAngle>(half(kTrackWidth, height[0] - height[1]) +
                                      half(kTrackWidth, height[2] - height[3]));
    p.pitch = static_cast<BinaryAngle>(half(kWheelbase, height[2] - height[0]) +
                                       half(kWheelbase, height[3] - height[1]));

    // Loads change by the difference in bump, so a wheel on a constant bump adds nothing.
    for (PhysWheel& w : p.wheel) w.staticLoad += w.bumpDelta;
    p.bumpSum[0] = p.wheel[0].bump + p.wheel[1].bump;
    p.bumpSum[1] = p.wheel[2].bump + p.wheel[3].bump;
    p.bumpSum[2] = p.wheel[0].bump + p.wheel[2].bump;
    p.bumpSum[3] = p.wheel[1].bump + p.wheel[3].bump;
}

// Read-only: the 256 entries of the bump table.
const int16_t* surfaceBumpTable(void) {
    return kBumps.v;
}
