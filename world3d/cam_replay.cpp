// The twelve replay camera modes: two scripted sequences of trackside cameras, six cameras
// on the viewed car, two chase cameras riding the track behind and ahead of it, a high side
// view and a blimp; each tick they turn the viewed car's pose into one camera record.
#include "world3d/cam_local.h"
#include "world3d/replay_local.h"

#include "sim/data/data.h"

namespace {

constexpr BinaryAngle DEG20 = 0x0E38E380u;
constexpr BinaryAngle DEG160 = 0x71C71C00u;
constexpr BinaryAngle MINUS20 = 0xF1C71C80u;
constexpr BinaryAngle DEG57 = 0x28888860u;
constexpr int32_t CHASE_BACK = 186500;
constexpr int32_t SKY_SIDE = 900000, SKY_UP = 360000, SKY_SIZE = 270000;
constexpr int32_t BLIMP_HEIGHT = 6000000, BLIMP_REACH = 1800000, BLIMP_STEP = 12000;
constexpr int32_t BLIMP_SIZE = 720000;

// The cameras on the car by mode 2..7 and chassis class.
struct OnCar {
    // Indexed by chassis class. lateral counts to the right, which is why onCar negates it before
    // placing the camera.
    int32_t forward[4], lateral[4], up[4];
    BinaryAngle heading, pitch, field;
};
const OnCar kOnCar[6] = {
    // 2 R Bumper
    {{-53000, -53000, -49000, -49000},
     {0, 0, 0, 0},
     {-5600, -5600, -4600, -4600},
     0x80000000u,
     0,
     0x37777740u},
    // 3 F Bumper
    {{53000, 53000, 49000, 49000}, {0, 0, 0, 0}, {-5500, -5500, -4500, -4500}, 0, 0, 0x37777740u},
    // 4 In-Car
    {{-5000, -5000, -5000, -5000},
     {2500, 2500, 5000, 5000},
     {4000, 4000, 5500, 5500},
     0,
     0,
     0x293E93C0u},
    // 5 Roof
    {{-1600, -1600, 1900, 1900},
     {0, 0, 0, 0},
     {11000, 11000, 12500, 12500},
     0,
     0xF7777780u,
     0x2C16C140u},
    // 6 Right Side
    {{0, 0, 0, 0},
     {13000, 13000, 13000, 13000},
     {4500, 4500, 4500, 4500},
     0xC0000000u,
     0,
     0x3E93E900u},
    // 7 Left Side
    {{0, 0, 0, 0},
     {-13000, -13000, -13000, -13000},
     {4500, 4500, 4500, 4500},
     0x40000000u,
     0,
     0x3E93E900u},
};

// A given pose wins over distance and lateral in targetPoint and onCar; aimAtTarget uses the track
// position in either case.
struct Target {
    int32_t distance = 0, lateral = 0, height = 0;
    BinaryAngle heading = 0, pitch = 0, roll = 0;
    bool hasPose = false;
    int32_t pose[6] = {};
};

// State shared by the calls below: camTargetSet stores the car, camSetMode and the stepping calls
// raise changed, camInitMode answers it once, and camUpdate writes rec. aim is 1 when the camera's
// angles come from the car or a fixed script camera, 2 when it is turned towards the target, and 0
// when the script's camera could not be used.
struct Cams {
    int32_t mode = 0;
    bool changed = true;
    int32_t aim = 0;
    CameraRecord rec{};
    Target t;
    int32_t prevDistance = 0, prevLateral = 0;
    int32_t element = -1; // of the current script
    int32_t tvCamera = -1;
    int32_t blimpX = 0, blimpY = 0;
    bool blimpPlaced = false;
} s;

bool twoScripts(void) {
    return camScriptCount() >= 2;
}

int32_t clampAngle(BinaryAngle a, BinaryAngle lo, BinaryAngle hi) {
    return int32_t(a < lo ? lo : a > hi ? hi : a);
}

TrackPose targetPoint(void) {
    TrackPose p{};
    if (s.t.hasPose) {
        p.x = s.t.pose[0], p.y = s.t.pose[1], p.z = s.t.pose[2];
        p.heading = BinaryAngle(s.t.pose[3]);
        p.pitch = BinaryAngle(s.t.pose[4]);
        p.bank = BinaryAngle(s.t.pose[5]);
        return p;
    }
    DtoXYZ(&p, s.t.distance, s.t.lateral);
    return p;
}

void aimAtTarget(int32_t size) {
    TrackPose p{};
    DtoXYZ(&p, s.t.distance, s.t.lateral);
    camAimAt(&s.rec, p.x - s.rec.x, p.y - s.rec.y, p.z - s.rec.z, size);
}

int32_t viewedClass(void) {
    const int32_t slot = replayViewedCar();
    return slot >= 0 && slot < 44 ? rosterChassis(slot) & 3 : 0;
}

// mode must be 2 to 7, as the table starts at mode 2. A pose already holds the car's heading, so 0
// is passed for it; on the track the heading is relative to the road and has to be given.
void onCar(int32_t mode) {
    const OnCar& o = kOnCar[mode - 2];
    const int32_t k = viewedClass();
    CameraRecord c{o.forward[k], -o.lateral[k], o.up[k], o.heading, o.pitch, 0, o.field};
    if (s.t.hasPose)
        cameraPlaceRelative(&c, s.t.pose, 0, s.t.pitch, s.t.roll);
    else
        cameraPlaceOnTrack(&c, s.t.distance, s.t.lateral, s.t.height, s.t.heading, s.t.pitch,
                           s.t.roll);
    s.rec = c;
    s.aim = 1;
}

// Finds the point CHASE_BACK along the track from the target at the same lateral, then moves it
// along the straight line from the target until it is CHASE_BACK away on the ground plane. In a
// bend the straight line is shorter than the track, so without the second step the camera would
// close in.
void chase(bool ahead) {
    const TrackPose t = targetPoint();
    const int32_t d = s.t.distance + (ahead ? CHASE_BACK : -CHASE_BACK);
    TrackPose q{};
    // The second modulo brings negative distances back onto the lap: 100000 - 186500 is -86500,
    // which on a lap of 1000000 becomes 913500.
    DtoXYZ(&q, trackLength() > 0 ? (d % trackLength() + trackLength()) % trackLength() : d,
           s.t.lateral);
    // 64 bits, because dx * CHASE_BACK can pass the 32-bit range: 186500 squared is about 3.5e10.
    const int64_t dx = int64_t(q.x) - t.x, dy = int64_t(q.y) - t.y;
    const uint32_t len = fixHypot(int32_t(dx), int32_t(dy));
    CameraRecord& c = s.rec;
    c.x = len ? t.x + int32_t(dx * CHASE_BACK / len) : q.x;
    c.y = len ? t.y + int32_t(dy * CHASE_BACK / len) : q.y;
    c.z = q.z + (ahead ? 71500 : 49500);
    c.heading = fixAtan2(t.x - c.x, t.y - c.y);
    // Pitch and roll follow the track at the point found above, with the pitch tilted 20 degrees
    // down; only the heading is aimed at the target.
    c.pitch = q.pitch + MINUS20;
    c.roll = q.bank;
    c.fieldOfView = DEG57;
    s.aim = 2;
}

// Looks down at the target from where the camera stands.
void lookDown(int32_t size) {
    const TrackPose t = targetPoint();
    CameraRecord& c = s.rec;
    const int32_t dx = t.x - c.x, dy = t.y - c.y, dz = t.z - c.z;
    const uint32_t h = fixHypot(dx, dy);
    const int32_t hh = h > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(h);
    c.heading = fixAtan2(dx, dy);
    c.pitch = fixAtan2(hh, dz);
    c.roll = 0;
    const uint32_t dist = fixHypot(hh, dz);
    c.fieldOfView = 2 * fixAtan2(dist > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(dist), size);
}

void sky(void) {
    TrackPose p{};
    DtoXYZ(&p, s.t.distance, s.t.lateral);
    // A quarter turn off the track's heading, not the car's, so the camera does not swing round
    // when the car spins.
    const BinaryAngle side = p.heading - 0x40000000u;
    s.rec.x = p.x + fixMul30(SKY_SIDE, fixCos(side));
    s.rec.y = p.y + fixMul30(SKY_SIDE, fixSin(side));
    s.rec.z = p.z + SKY_UP;
    lookDown(SKY_SIZE);
}

void placeBlimp(void) {
    // Placed from the track description once until camReset; coming back to this mode later finds
    // the blimp where it had drifted.
    if (!s.blimpPlaced) {
        s.blimpX = trackDesc().blimp[0];
        s.blimpY = trackDesc().blimp[1];
        s.blimpPlaced = true;
    }
    s.rec.x = s.blimpX;
    s.rec.y = s.blimpY;
    s.rec.z = BLIMP_HEIGHT;
    s.rec.roll = 0;
}

void blimp(void) {
    const TrackPose t = targetPoint();
    if (!replayAtEnd()) {
        auto drift = [](int32_t& at, int32_t to) {
            const int64_t d = int64_t(to) - at;
            // Each axis moves on its own, and only when the target is more than BLIMP_REACH away:
            // 2000000 off in x and 1000000 in y moves x by 12000 and leaves y.
            if (d > BLIMP_REACH)
                at += BLIMP_STEP;
            else if (d < -BLIMP_REACH)
                at -= BLIMP_STEP;
        };
        drift(s.blimpX, t.x);
        drift(s.blimpY, t.y);
    }
    s.rec.x = s.blimpX;
    s.rec.y = s.blimpY;
    s.rec.z = BLIMP_HEIGHT;
    lookDown(BLIMP_SIZE);
    s.aim = 2;
}

int32_t stepMode(int32_t mode, int32_t by) {
    // C++ keeps the sign in %, so CAM_MODES is added before the second one: stepping back from 0
    // gives the last mode.
    mode = ((mode + by) % CAM_MODES + CAM_MODES) % CAM_MODES;
    // Without a second script mode 1 is passed over in the direction of the step, so 2 steps back
    // to 0.
    if (mode == 1 && !twoScripts()) mode = ((mode + by) % CAM_MODES + CAM_MODES) % CAM_MODES;
    return mode;
}

} // namespace

void camOnCarOffsets(int32_t mode, int32_t offsets[3], BinaryAngle* pitch) {
    // Modes outside 2 to 7 get the row of mode 4. Lateral is returned as the table has it, without
    // onCar's change of sign.
    const OnCar& o = kOnCar[mode >= 2 && mode <= 7 ? mode - 2 : 2];
    const int32_t k = viewedClass();
    offsets[0] = o.forward[k];
    offsets[1] = o.lateral[k];
    offsets[2] = o.up[k];
    *pitch = o.pitch;
}

void camReset(void) {
    s = Cams{};
    camSetMode(0);
}

void camSetMode(int32_t mode) {
    // Mode 1 plays the second script, so with fewer than two it becomes the first camera on the
    // car.
    if (mode == 1 && !twoScripts()) mode = 2;
    s.mode = mode;
    s.changed = true;
}

int32_t camMode(void) {
    return s.mode;
}

void camNextMode(void) {
    s.mode = stepMode(s.mode >= 0 && s.mode < CAM_MODES ? s.mode : 0, 1);
    s.changed = true;
}

void camPrevMode(void) {
    s.mode = stepMode(s.mode >= 0 && s.mode < CAM_MODES ? s.mode : 0, -1);
    s.changed = true;
}

void camMarkChanged(int32_t flag) {
    s.changed = flag != 0;
}

bool camOnCarMode(int32_t mode) {
    // Counts the two chase modes, 8 and 9, as well as the six in the table.
    return mode >= 2 && mode <= 9;
}

int32_t camAimState(void) {
    return s.aim;
}

const CameraRecord* camRecord(void) {
    return &s.rec;
}

void camTargetSet(int32_t distance, int32_t lateral, int32_t height, BinaryAngle heading,
                  const int32_t* pose, BinaryAngle pitch, BinaryAngle roll) {
    s.t.distance = distance;
    s.t.lateral = lateral;
    s.t.height = height;
    s.t.heading = heading;
    s.t.pitch = pitch;
    s.t.roll = roll;
    s.t.hasPose = pose != nullptr;
    for (int32_t i = 0; i < 6; ++i) s.t.pose[i] = pose ? pose[i] : 0;
}

void camTargetGet(int32_t* distance, int32_t* lateral, int32_t* height, BinaryAngle* heading) {
    if (distance) *distance = s.t.distance;
    if (lateral) *lateral = s.t.lateral;
    if (height) *height = s.t.height;
    if (heading) *heading = s.t.heading;
}

void camPickScriptElement(void) {
    const int32_t script = s.mode == 1 ? 1 : 0;
    const int32_t i = camScriptFind(script, s.t.distance);
    // An empty or missing script leaves the record and element as they were, so the last view
    // stays.
    if (i < 0) {
        DebugPrintf("can't find a script camera!\n");
        return;
    }
    int32_t n = 0;
    const CamScriptElement& e = camScriptElements(script, &n)[i];
    s.element = i;
    s.tvCamera = -1;
    // The element names a camera of the camera list; one the list lacks shows nothing new.
    if (e.type == 6 && e.camera >= 0 && e.camera < g_trackCams.tvCount && g_trackCams.tv) {
        const TrackTvCamera& tv = g_trackCams.tv[e.camera];
        s.rec = CameraRecord{tv.x, tv.y, tv.z, 0, 0, 0, 0};
        s.tvCamera = e.camera;
        s.aim = 2;
        aimAtTarget(camTvFramingSize(e.camera, s.t.distance));
    } else if (e.type == 7 && e.camera >= 0 && e.camera < g_trackCams.fixedCount &&
               g_trackCams.fixed) {
        const TrackFixedCamera& f = g_trackCams.fixed[e.camera];
        s.rec = CameraRecord{f.x,
                             f.y,
                             f.z,
                             f.heading,
                             f.pitch,
                             f.roll,
                             BinaryAngle(clampAngle(f.fieldOfView, DEG20, DEG160))};
        s.aim = 1;
    } else {
        if (e.type == 6 || e.type == 7)
            DebugPrintf("script camera %d is not in the camera list\n", e.camera);
        s.aim = 0;
    }
}

void camInitMode(void) {
    if (!s.changed) return;
    switch (s.mode) {
    case 0:
    case 1:
        // The old index may belong to the other script. If the pick fails, -1 makes camUpdate try
        // again.
        s.element = -1;
        camPickScriptElement();
        break;
    case 11: placeBlimp(); break;
    default:
        if (s.mode < 2 || s.mode > 10) DebugPrintf("unknown cam type\n");
        break;
    }
    s.changed = false;
}

void camUpdate(void) {
    switch (s.mode) {
    case 0:
    case 1: {
        int32_t n = 0;
        const CamScriptElement* e = camScriptElements(s.mode, &n);
        // Another camera is picked only when the target has left the current stretch, so an
        // overlap with an earlier stretch does not cut the view short. A missing script or an
        // index out of range also goes to the picker.
        if (!e || s.element < 0 || s.element >= n ||
            !camOnStretch(s.t.distance, e[s.element].start, e[s.element].end))
            camPickScriptElement();
        // A TV camera turns after the car on each update; a fixed one keeps the angles set when it
        // was picked.
        if (s.aim == 2 && s.tvCamera >= 0) aimAtTarget(camTvFramingSize(s.tvCamera, s.t.distance));
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: onCar(s.mode); break;
    case 8: chase(false); break;
    case 9: chase(true); break;
    case 10:
        sky();
        s.aim = 2;
        break;
    case 11: blimp(); break;
    default: break;
    }
    s.prevDistance = s.t.distance;
    s.prevLateral = s.t.lateral;
}

// On entry c holds an offset from the pose and angles relative to it; on return it holds world
// position and angles. fieldOfView is left alone.
void cameraPlaceRelative(CameraRecord* c, const int32_t pose[6], BinaryAngle heading,
                         BinaryAngle pitch, BinaryAngle roll) {
    const TrackPose ref{pose[0],
                        pose[1],
                        pose[2],
                        BinaryAngle(pose[3]),
                        BinaryAngle(pose[4]),
                        BinaryAngle(pose[5])};
    BinaryAngle o[3] = {heading, pitch, roll};
    // Turns o in place from angles relative to the pose into the orientation the offset is rotated
    // by.
    trackPoseCompose(o, &ref);
    FixMat m;
    fixMatRotation(&m, o[0], o[1], o[2]);
    const int64_t f = c->x, l = c->y, u = c->z;
    // Matrix entries have 16 fraction bits: 0x8000 times 53000 gives 26500.
    auto term = [](Fixed16 e, int64_t v) { return int64_t(fixMulDiv(int32_t(v), e, 0x10000)); };
    const int64_t x = term(m.m[0], f) + term(m.m[1], l) + term(m.m[2], u);
    const int64_t y = term(m.m[3], f) + term(m.m[4], l) + term(m.m[5], u);
    const int64_t z = term(m.m[6], f) + term(m.m[7], l) + term(m.m[8], u);
    c->x = int32_t(ref.x + x);
    c->y = int32_t(ref.y + y);
    c->z = int32_t(ref.z + z);
    // The camera's own angles composed onto that orientation.
    const TrackPose turned{0, 0, 0, o[0], o[1], o[2]};
    BinaryAngle own[3] = {c->heading, c->pitch, c->roll};
    trackPoseCompose(own, &turned);
    c->heading = own[0];
    c->pitch = own[1];
    c->roll = own[2];
}

void cameraPlaceOnTrack(CameraRecord* c, int32_t distance, int32_t lateral, int32_t height,
                        BinaryAngle heading, BinaryAngle pitch, BinaryAngle roll) {
    TrackPose p{};
    DtoXYZAbove(&p, distance, lateral, height);
    // The track point at this distance, lateral and height becomes the pose, so heading, pitch and
    // roll count from the road's own direction.
    const int32_t pose[6] = {p.x, p.y, p.z, int32_t(p.heading), int32_t(p.pitch), int32_t(p.bank)};
    cameraPlaceRelative(c, pose, heading, pitch, roll);
}
