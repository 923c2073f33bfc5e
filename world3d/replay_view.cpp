// The replay view: after every playback step the camera is pointed at the viewed car, the
// field sound follows it and the replayed cars' wheels turn; on the main thread the published
// frame is drawn from the replay camera, every car posed on the track surface under its four
// corners. The tick thread prepares a drawing buffer; publishing copies it whole.
#include "world3d/replay_local.h"
#include "world3d/fx_local.h"

#include "core/core_math.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/sound.h"

#include <stdlib.h>
#include <string.h>

namespace {

// The count is lowered before it is tested, so a missing car is kept for 59 steps and given up on
// the 60th.
constexpr int32_t VIEWED_WAIT_TICKS = 60;
// Used for the listener when the camera is not on a car.
constexpr int32_t LISTENER_HEIGHT = 180000;
// Cars at or beyond this lateral on the negative side are posed but not queued for drawing.
constexpr int32_t PARKED_LATERAL = -2993999;
// The sky is drawn round the eye, just above it.
constexpr int32_t BACKDROP_EYE_HEIGHT = 200;

// What one picture needs, prepared on the tick thread and published whole.
struct Picture {
    // Stays false until the first fill; publishing and drawing skip a picture that is not ready.
    bool ready = false;
    ReplayDecoded cars{};
    // A copy, because the recorder may overwrite the frame in the ring while the picture is still
    // in use.
    uint8_t particles[255 * REPLAY_PARTICLE_RECORD];
    int32_t particleCount = 0;
    CameraRecord camera{};
    int32_t aim = 0;
    int32_t targetDistance = 0;
    int32_t mode = 0;
    int32_t viewed = 1;
    uint32_t damage[REPLAY_SLOTS]{};
    uint8_t flagByte = 0;
    int32_t frameCounter = 0;
    // The wheels as the tick thread last turned them.
    int32_t wheelSpeed[REPLAY_SLOTS]{};
    BinaryAngle wheelSpin[REPLAY_SLOTS]{};
};

struct ViewState {
    int32_t wheelSpeed[REPLAY_SLOTS]{};
    // Adds up over the playback steps, so each step turns the wheels on from where they were.
    BinaryAngle wheelSpin[REPLAY_SLOTS]{};
    bool waiting = false;
    int32_t waitSlot = -1;
    int32_t waitTicks = 0;
    // The kept frame and camera of tick A, and what the normal run is compared against.
    ReplayDecoded kept{};
    CameraRecord keptCamera{};
    // The position before the step, compared with P to tell whether playback moved on by one
    // frame.
    int32_t keptP = -1;
    int32_t keptViewed = -1;
    Picture drawing;
    Picture published;
    bool publishedPresent = false; // the tape's presence as of the last publish
    CarPoseEntry poses[REPLAY_SLOTS];
    // Indexed by slot like the poses. Items and poses have to outlive the queue, which is drawn
    // after replayCarsQueue has returned.
    DrawItem items[REPLAY_SLOTS]; // the queue's items, each leading back to its pose
    CarPoseEntry viewedPose{};
    bool viewedKept = false;
    Obj3d* sky = nullptr; // in place of the loaded track's, when set
    Obj3d* horizon = nullptr;
};
ViewState s_v;

bool parkedCar(const ReplayCar& c) {
    // Scaled the way replayDecodeCars scales a lateral, so the comparison is exact.
    return c.lateral == int32_t(int16_t(REPLAY_PARKED)) * 256;
}

int32_t wrapDistance(int64_t d) {
    const int32_t L = trackLength();
    if (L <= 0) return int32_t(d);
    d %= L;
    // The remainder takes the sign of d, so a negative one is moved up: with length 1000, -5 gives
    // 995 and 2300 gives 300.
    return int32_t(d < 0 ? d + L : d);
}

int32_t carHeight(int32_t slot) {
    // The pace car is tested first, so its slot is not looked up in the roster.
    if (slot == paceCarSlot()) return RIDE_HEIGHT_TALL;
    return (rosterChassis(slot) & 3) >= 2 ? RIDE_HEIGHT_LOW : RIDE_HEIGHT_TALL;
}

// The angle whose tangent is num / den, by the magnitude of the ratio and then its sign.
BinaryAngle slopeAngle(int64_t num, int64_t den) {
    if (den == 0) return 0;
    const bool negative = (num < 0) != (den < 0);
    // The ratio has 14 fraction bits: 1 over 2 gives 8192, which the shift by 18 turns into
    // 0x80000000. A ratio of 1 or more is held at 16383 so that the shifted value fits in 32 bits.
    int64_t r = (llabs(num) << 14) / llabs(den);
    if (r >= (int64_t(1) << 14)) r = (int64_t(1) << 14) - 1; // at most 45 degrees
    const BinaryAngle a = fixAtanRatio(uint32_t(r << 18));
    return negative ? BinaryAngle(0u - a) : a;
}

// A car posed on the surface under its corners.
struct GroundPose {
    // In this order the first two are the front corners, and indexes 0 and 2 lie on one side; the
    // wheel loop in replayCarsQueue relies on both.
    TrackPose corner[4]; // c0, c2, c4, c3
    int32_t centre[3];
    BinaryAngle yaw, pitch, roll;
    // Front pair minus rear pair, and the c2, c3 side minus the c0, c4 side. Each is a sum over
    // two corners, so a quarter of it is the offset from the centre to an edge.
    int32_t fz, sz;                      // the vertical parts of F and S
    int32_t halfLength[2], halfWidth[2]; // front, rear
};

void groundPose(int32_t slot, const ReplayCar& c, int32_t h, GroundPose* g) {
    const int32_t chassis = slot == paceCarSlot() ? 0 : rosterChassis(slot) & 3;
    static const int32_t kinds[4] = {0, 2, 4, 3};
    for (int32_t i = 0; i < 4; ++i) {
        // Each corner is placed on the surface at its own distance and lateral, so banking and
        // slope changes under the car show in the pose.
        int32_t d = 0, l = 0;
        carCornerXY(kinds[i], chassis, c.distance, c.lateral, c.heading, &d, &l);
        DtoXYZAbove(&g->corner[i], wrapDistance(d), l, h);
    }
    int32_t fl = 0, fw = 0, rl = 0, rw = 0;
    // The corners of a car at the origin with no heading are its half lengths and widths. The rear
    // length comes out negative and is negated.
    carCornerXY(0, chassis, 0, 0, 0, &fl, &fw);
    carCornerXY(4, chassis, 0, 0, 0, &rl, &rw);
    g->halfLength[0] = fl, g->halfWidth[0] = fw;
    g->halfLength[1] = -rl, g->halfWidth[1] = rw;
    const TrackPose &c0 = g->corner[0], &c2 = g->corner[1], &c4 = g->corner[2], &c3 = g->corner[3];
    // Summed in 64 bits, since four world coordinates may overflow 32.
    g->centre[0] = int32_t((int64_t(c0.x) + c2.x + c3.x + c4.x) >> 2);
    g->centre[1] = int32_t((int64_t(c0.y) + c2.y + c3.y + c4.y) >> 2);
    g->centre[2] = int32_t((int64_t(c0.z) + c2.z + c3.z + c4.z) >> 2);
    TrackPose at{};
    DtoXYZ(&at, wrapDistance(c.distance), 0);
    // The car's heading is relative to the track, so the track's own heading at that distance is
    // added.
    g->yaw = c.heading + at.heading;
    const int64_t fx = int64_t(c0.x) + c2.x - c3.x - c4.x, fy = int64_t(c0.y) + c2.y - c3.y - c4.y;
    const int64_t fz = int64_t(c0.z) + c2.z - c3.z - c4.z;
    const int64_t sx = int64_t(c2.x) + c3.x - c0.x - c4.x, sy = int64_t(c2.y) + c3.y - c0.y - c4.y;
    const int64_t sz = int64_t(c2.z) + c3.z - c0.z - c4.z;
    const int64_t cs = fixCos(g->yaw), sn = fixSin(g->yaw);
    // The rise is divided by the run along the yaw direction; the sines and cosines carry 30
    // fraction bits. A rise of 100 over 1000 is a ratio of 0.1. The roll does the same across the
    // car.
    g->pitch = slopeAngle(fz, (fx * cs + fy * sn) >> 30);
    g->roll = slopeAngle(sz, (sy * cs - sx * sn) >> 30);
    g->fz = int32_t(fz);
    g->sz = int32_t(sz);
}

// The camera target for the viewed car of a set of decoded cars.
void cameraTarget(const ReplayDecoded& d, int32_t viewed) {
    // A car missing from the frame leaves the camera target where it was.
    if (viewed < 0 || viewed >= REPLAY_SLOTS || !d.present[viewed]) return;
    const ReplayCar& c = d.car[viewed];
    const int32_t h = carHeight(viewed);
    GroundPose g;
    groundPose(viewed, c, h, &g);
    // The recorded body pitch and roll are added to the slope of the ground.
    const int32_t pose[6] = {g.centre[0],
                             g.centre[1],
                             g.centre[2],
                             int32_t(g.yaw),
                             int32_t(g.pitch + BinaryAngle(c.pitch)),
                             int32_t(g.roll + BinaryAngle(c.roll))};
    camTargetSet(c.distance, c.lateral, h, c.heading, pose, BinaryAngle(c.pitch),
                 BinaryAngle(c.roll));
}

// Keeps the viewed car on one the frame holds: a missing car is waited for, then the next car
// of the frame that is not parked is taken.
void followViewedCar(void) {
    ReplayRing& r = g_replay;
    const ReplayDecoded& d = r.cur;
    int32_t slot = r.viewedCar;
    // An invalid choice falls back to slot 1, which is stored below once that car is found.
    if (slot < 0 || slot >= REPLAY_SLOTS || slot >= r.header.carCount) slot = 1;
    const bool present = d.present[slot];
    if (!present) {
        // A different missing car restarts the countdown.
        if (!s_v.waiting || s_v.waitSlot != slot) {
            s_v.waiting = true;
            s_v.waitSlot = slot;
            s_v.waitTicks = VIEWED_WAIT_TICKS;
        }
        if (--s_v.waitTicks > 0) return;
    }
    s_v.waiting = false;
    if (present && !parkedCar(d.car[slot])) {
        if (r.viewedCar != slot) replayViewedStore(slot);
        return;
    }
    int32_t at = -1;
    for (int32_t i = 0; i < d.count; ++i)
        if (d.order[i] == slot) at = i;
    // Starts with the car after the viewed one and wraps round: with 5 cars and at 3, index 4 is
    // tried, then 0. With at -1 it starts at the first car. An empty frame skips the loop and its
    // division, and if all cars are parked the choice stands.
    for (int32_t k = 1; k <= d.count; ++k) {
        const int32_t s = d.order[(at + k + d.count) % d.count];
        if (!parkedCar(d.car[s])) {
            if (s != r.viewedCar) camMarkChanged(1);
            replayViewedStore(s);
            return;
        }
    }
}

void turnWheels(void) {
    const ReplayRing& r = g_replay;
    for (int32_t i = 0; i < r.cur.count; ++i) {
        const int32_t slot = r.cur.order[i];
        const int32_t w = replayCarSpeed(slot);
        const int32_t s = replayCarLateralStep(slot);
        // The direction of travel relative to the car. Its cosine keeps the part of the movement
        // along the car, so a sideways slide does not turn the wheels and a backward one turns
        // them in reverse.
        const BinaryAngle dir = fixAtan2(w, s) - r.cur.car[slot].heading;
        const int32_t speed =
            fixMulDiv(fixMul30(int32_t(fixHypot(w, s)), fixCos(dir)), 15019, 117333);
        s_v.wheelSpeed[slot] = speed;
        // 2513 times 854550 is just over 2^31, half the range of a 32-bit angle. Beyond that the
        // wheels would seem to turn the other way, so faster ones take a fixed step. The unsigned
        // product wraps correctly for negative speeds too.
        s_v.wheelSpin[slot] += (speed >= -2513 && speed <= 2513)
                                   ? BinaryAngle(uint32_t(speed) * uint32_t(-854550))
                                   : BinaryAngle(0x60000000u);
    }
}

void fieldSound(void) {
    const ReplayRing& r = g_replay;
    static FieldSoundReplayCar cars[REPLAY_SLOTS];
    // Stays -1 when the viewed car is not in the frame.
    int32_t followed = -1;
    for (int32_t i = 0; i < r.cur.count; ++i) {
        const int32_t slot = r.cur.order[i];
        cars[i] = {slot, r.cur.car[slot].distance, r.cur.car[slot].lateral, replayCarSpeed(slot),
                   replayCarLateralStep(slot)};
        if (slot == r.viewedCar) followed = i;
    }
    const CameraRecord* cam = camRecord();
    TrackCoord at{};
    XYZtoDFromLast(&at, cam->x, cam->y, cam->z);
    // On a car the listener takes that car's height and speed; elsewhere it has a fixed height and
    // stands still.
    const bool onCar = camOnCarMode(camMode());
    const int32_t viewed = r.viewedCar;
    fieldSoundSelectReplay(cars, r.cur.count, followed, at.distance, at.lateral,
                           onCar ? carHeight(viewed) : LISTENER_HEIGHT, cam->heading,
                           onCar ? replayCarSpeed(viewed) : 0,
                           onCar ? replayCarLateralStep(viewed) : 0, r.state == RP_PLAY);
}

void cameraFor(const ReplayDecoded& d) {
    // The target is set before the camera is updated from it. The result goes into the shared
    // camera record, so a later call replaces it.
    cameraTarget(d, g_replay.viewedCar);
    camInitMode();
    camUpdate();
}

// Reads the live camera and race state, so cameraFor has to run first for the picture's cars and
// camera to match.
void fillPicture(const ReplayDecoded& cars, const ReplaySections* frame) {
    Picture& p = s_v.drawing;
    p.cars = cars;
    p.particleCount = 0;
    if (frame) {
        // The count comes from a single byte, so it fits the 255 records of the array.
        p.particleCount = frame->particleCount;
        memcpy(p.particles, frame->particles, size_t(p.particleCount) * REPLAY_PARTICLE_RECORD);
    }
    p.camera = *camRecord();
    p.aim = camAimState();
    camTargetGet(&p.targetDistance, nullptr, nullptr, nullptr);
    p.mode = camMode();
    p.viewed = g_replay.viewedCar;
    for (int32_t s = 0; s < REPLAY_SLOTS; ++s)
        p.damage[s] = replayStateDamage(g_replayRaceState, s);
    p.flagByte = g_replayRaceState.b[0];
    p.frameCounter = g_replay.frameCounter;
    memcpy(p.wheelSpeed, s_v.wheelSpeed, sizeof p.wheelSpeed);
    memcpy(p.wheelSpin, s_v.wheelSpin, sizeof p.wheelSpin);
    p.ready = true;
}

int32_t s8(uint8_t b) {
    return int8_t(b);
}

// Particles half a step back: puffs and debris by half their recorded steps, sparks by half
// their velocity; smoke and dust segments stay.
void particlesHalfBack(uint8_t* records, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* r = records + i * REPLAY_PARTICLE_RECORD;
        const int32_t kind = r[0];
        if (kind == PK_SPARK) {
            for (int32_t a = 0; a < 2; ++a) {
                uint8_t* p = r + 2 + 3 * a;
                // Three bytes, lowest first, are shifted to the top of the word and back to extend
                // the sign.
                int32_t v = int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
                // Half a step is four times the velocity byte: 10 gives 1280 >> 5 = 40.
                v -= (s8(r[11 + a]) * 256 / 2) >> 5;
                p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
            }
        } else if (kind != PK_SMOKE_SEGMENT && kind != PK_DUST_SEGMENT) {
            int32_t d = int32_t(uint32_t(r[2] | r[3] << 8 | r[4] << 16) << 8);
            // The three bytes are the upper part of the distance, and a step unit is 2048: a step
            // of 3 moves it back by 3072. Wrapping keeps a particle near the start line on the
            // track.
            d = wrapDistance(int64_t(d) - s8(r[12]) * 2048 / 2);
            const uint32_t u = uint32_t(d) >> 8;
            r[2] = uint8_t(u), r[3] = uint8_t(u >> 8), r[4] = uint8_t(u >> 16);
            int32_t l = int16_t(uint16_t(r[5] | r[6] << 8)) * 256;
            l -= s8(r[13]) * 2048 / 2;
            const int32_t v = l >> 8;
            r[5] = uint8_t(v), r[6] = uint8_t(v >> 8);
        }
    }
}

} // namespace

// The viewed car is settled first because camera and sound both depend on it, and the sound reads
// the camera just placed. The wheels stand still unless playback is running.
void replayFollowFrame(void) {
    followViewedCar();
    cameraFor(g_replay.cur);
    fieldSound();
    if (g_replay.state == RP_PLAY) turnWheels();
}

void replayCameraTarget(void) {
    cameraTarget(g_replay.cur, g_replay.viewedCar);
}

int32_t replayWheelSpeed(int32_t slot) {
    return slot >= 0 && slot < REPLAY_SLOTS ? s_v.wheelSpeed[slot] : 0;
}
BinaryAngle replayWheelSpin(int32_t slot) {
    return slot >= 0 && slot < REPLAY_SLOTS ? s_v.wheelSpin[slot] : 0;
}

// Has to run before the playback step, since replayInterpolate compares the new frame with what is
// kept here.
void replayKeepPrevious(void) {
    s_v.kept = g_replay.cur;
    s_v.keptCamera = *camRecord();
    s_v.keptP = g_replay.P;
    s_v.keptViewed = g_replay.viewedCar;
}

void replayInterpolate(void) {
    const ReplayRing& r = g_replay;
    if (!r.present) return;
    ReplaySections f{};
    const bool haveFrame = replayFrameAt(r.P, &f);
    // Halfway pictures only while the playback runs on one frame a step.
    const bool normal = r.state == RP_PLAY && r.P != s_v.keptP &&
                        replayPrevFrame(r.P) == s_v.keptP && r.viewedCar == s_v.keptViewed;
    // Requires that the frame before P is the kept one. After a jump, a step back or a change of
    // viewed car, a halfway picture would show a place that was never passed.
    if (normal) {
        // Starts from the current frame, so a car missing from the previous one appears where it
        // is now.
        ReplayDecoded half = r.cur;
        for (int32_t s = 0; s < REPLAY_SLOTS; ++s) {
            if (!half.present[s] || !r.prev.present[s]) continue;
            const ReplayCar &a = r.prev.car[s], &b = r.cur.car[s];
            ReplayCar& h = half.car[s];
            int32_t step = b.distance - a.distance;
            const int32_t L = trackLength();
            if (L > 0) {
                // Takes the short way over the start line: with length 1000, from 990 to 10 is
                // -980, corrected to 20, and the halfway point wraps to 0.
                if (step > L / 2)
                    step -= L;
                else if (step < -(L / 2))
                    step += L;
            }
            h.distance = wrapDistance(int64_t(a.distance) + step / 2);
            h.lateral = int32_t((int64_t(a.lateral) + b.lateral) / 2);
            // The unsigned difference read as signed turns the short way: from 0xF0000000 to
            // 0x10000000 the halfway heading is 0.
            h.heading = a.heading + BinaryAngle(int32_t(b.heading - a.heading) / 2);
            h.pitch = int32_t((int64_t(a.pitch) + b.pitch) / 2);
            h.roll = int32_t((int64_t(a.roll) + b.roll) / 2);
        }
        cameraFor(half);
        fillPicture(half, haveFrame ? &f : nullptr);
        // Changes the picture's own copy; the records in the ring stay as they were.
        particlesHalfBack(s_v.drawing.particles, s_v.drawing.particleCount);
    } else {
        fillPicture(r.cur, haveFrame ? &f : nullptr);
        // Overrides the camera that fillPicture has just copied, so this picture keeps the view
        // from before the step.
        s_v.drawing.camera = s_v.keptCamera;
    }
    if (r.state == RP_PLAY && haveFrame) {
        int32_t d = 0, l = 0;
        camTargetGet(&d, &l, nullptr, nullptr);
        soundEventsBeginStep();
        // The listener is placed before the recorded events are played.
        soundSetListener(d, l, 0);
        for (int32_t i = 0; i < f.soundCount; ++i) {
            SoundEvent e;
            // Copied out because a record in the ring may lie at an unaligned address.
            memcpy(&e, f.sounds + i * REPLAY_SOUND_BYTES, sizeof e);
            soundEventPlay(&e);
        }
    }
}

// Prepares the current frame itself, with the camera run again on its true positions. It plays no
// sounds; replayInterpolate does that.
void replayPrepareFrame(void) {
    const ReplayRing& r = g_replay;
    if (!r.present) return;
    cameraFor(r.cur);
    ReplaySections f{};
    fillPicture(r.cur, replayFrameAt(r.P, &f) ? &f : nullptr);
}

// Under the game lock on the main thread: the draw that follows reads only what this
// copies, never the ring the tick thread records into.
void replayPublishFrame(void) {
    // If nothing has been prepared yet, the published picture stays as it is.
    if (s_v.drawing.ready) s_v.published = s_v.drawing;
    skidmarksPublishReplay();
    s_v.publishedPresent = g_replay.present;
}

void replayShowFlags(void) {
    const Picture& p = s_v.published;
    if (!p.ready) return;
    // The reverse of flagByteNow: 99 gives state 3, lamp mode 1 and pace light phase 2.
    const int32_t state = p.flagByte & 15;
    flagReplayPhasesSet(p.flagByte >> 6 & 3, p.flagByte >> 4 & 3);
    flagsShow(state, flagLampPhase(state, p.frameCounter % 30 + 2, true));
}

// The sky decides for both: with a null sky, the horizon given here is ignored and the track's own
// models are drawn.
void replayViewSetBackdrop(Obj3d* sky, Obj3d* horizon) {
    s_v.sky = sky;
    s_v.horizon = horizon;
}

// Null until a picture has been published. The pointer leads into the published picture, so its
// contents change with the next publish.
const CameraRecord* replayPublishedCamera(void) {
    return s_v.published.ready ? &s_v.published.camera : nullptr;
}

void replayCarsQueue(void) {
    const Picture& p = s_v.published;
    s_v.viewedKept = false;
    // In these modes the viewed car is kept aside instead of being queued with the others.
    const bool mounted = p.mode >= 2 && p.mode <= 7;
    for (int32_t i = 0; i < p.cars.count; ++i) {
        const int32_t slot = p.cars.order[i];
        const ReplayCar& c = p.cars.car[slot];
        const int32_t h = carHeight(slot);
        GroundPose g;
        groundPose(slot, c, h, &g);
        CarPoseEntry& e = s_v.poses[slot];
        e.slot = slot;
        s_v.items[slot] = DrawItem{0, 0, 0, &e};
        e.distance = c.distance;
        e.lateral = c.lateral;
        e.height = h;
        e.heading = c.heading;
        e.wheelSpeed = p.wheelSpeed[slot];
        e.wheelSpin = p.wheelSpin[slot];
        e.wheelAngle = c.wheelAngle;
        e.damage = p.damage[slot];
        e.pitch = BinaryAngle(c.pitch);
        e.roll = BinaryAngle(c.roll);
        for (int32_t k = 0; k < 4; ++k) {
            const bool front = k < 2;
            const bool sideA = k == 0 || k == 2; // c0 and c4
            // The height of the averaged ground plane at this corner. With centre 100, fz 40 and
            // sz 8, c0 gets 100 + 10 - 2 = 108 and c3 gets 100 - 10 + 2 = 92.
            const int32_t plane =
                g.centre[2] + (front ? g.fz / 4 : -g.fz / 4) + (sideA ? -g.sz / 4 : g.sz / 4);
            const int32_t length = g.halfLength[front ? 0 : 1];
            const int32_t width = g.halfWidth[front ? 0 : 1];
            // What is left is how far the real surface lies off that plane: 110 at c0 gives 2. The
            // body's own pitch and roll are then taken out, with opposite signs for opposite ends
            // and sides.
            int64_t v = int64_t(g.corner[k].z) - plane;
            v += front ? -((int64_t(length) * c.pitch) >> 30) : ((int64_t(length) * c.pitch) >> 30);
            v += sideA ? -((int64_t(width) * c.roll) >> 30) : ((int64_t(width) * c.roll) >> 30);
            e.wheelHeights[k] = int32_t(v);
        }
        if (mounted && slot == p.viewed) {
            s_v.viewedPose = e;
            s_v.viewedKept = true;
            continue;
        }
        if (c.lateral > PARKED_LATERAL)
            drawQueueAdd(&s_v.items[slot], c.distance, c.lateral, h, g.centre[0], g.centre[1],
                         g.centre[2], int32_t(g.yaw), int32_t(g.pitch + e.pitch),
                         int32_t(g.roll + e.roll), 0);
    }
}

void replayRender(void) {
    // Tests the published flag, not the ring's, which the tick thread may change during the draw.
    if (s_v.publishedPresent) replayDrawView();
}

bool replayDrawView(void) {
    const Picture& p = s_v.published;
    if (!p.ready) return false;
    const CameraRecord& cam = p.camera;
    // The sky round the eye, just above it, then the land round the track in the world, as
    // the driving view draws them.
    Obj3d* sky = s_v.sky ? s_v.sky : trackSkyModel();
    // Follows the choice of sky, so models from two sources are not mixed.
    Obj3d* horizon = s_v.sky ? s_v.horizon : trackHorizonModel();
    if (sky && activeClipper) {
        // The camera position is left out of this matrix, so the sky does not shift as the camera
        // moves. It is drawn first, and the rest goes over it.
        viewPushMatrix(0, 0, BACKDROP_EYE_HEIGHT, cam.heading, cam.pitch, cam.roll);
        sky->Draw(activeClipper, 0);
        viewPopMatrix();
    }
    TrackCoord at{};
    XYZtoDFromLast(&at, cam.x, cam.y, cam.z);
    viewPushMatrix(cam.x, cam.y, cam.z, cam.heading, cam.pitch, cam.roll);
    if (horizon && activeClipper) horizon->Draw(activeClipper, 0);
    // Opens the queue for this camera position. Cars are added below and drawn by the flush once
    // the track sections are down.
    drawQueueBegin(at.distance, at.lateral, at.height, cam.heading);
    replayCarsQueue();
    replayParticlesDraw(p.particles, p.particleCount);
    // The replay's skid marks are selected for the track drawing and switched back after it.
    skidmarksSelect(1);
    // With aim 1 the track is drawn round the camera's own distance, using its heading relative to
    // the track. Otherwise the sections and the flush follow the target's distance.
    if (p.aim == 1) {
        TrackPose t{};
        DtoXYZ(&t, at.distance, 0);
        trackDrawSections(cam.x, cam.y, cam.z, at.distance, cam.heading - t.heading);
        drawQueueFlushAround(at.distance);
    } else {
        trackDrawSectionsReplay(cam.x, cam.y, cam.z, at.distance, p.targetDistance);
        drawQueueFlushAround(p.targetDistance);
    }
    viewPopMatrix();
    skidmarksSelect(0);
    // Only these two mounted modes show the viewed car; in modes 2, 3, 6 and 7 it is left out of
    // the picture.
    if ((p.mode == 4 || p.mode == 5) && s_v.viewedKept) {
        // The car the camera rides in, drawn around the camera.
        viewPushMatrix(0, 0, 0, 0, 0, 0);
        const CarPoseEntry& e = s_v.viewedPose;
        int32_t off[3] = {0, 0, 0};
        BinaryAngle pitch = 0;
        camOnCarOffsets(p.mode, off, &pitch);
        // The view matrix is at the origin, so the camera's offset on the car is turned into a car
        // position relative to the eye.
        const int32_t pose[6] = {-off[0], off[1], -off[2], 0, int32_t(0u - pitch), 0};
        // The wheel heights are zero here, so the wheels do not follow the road surface in this
        // view.
        const int32_t zero[4] = {0, 0, 0, 0};
        carDraw(e.slot, e.damage, pose, e.wheelSpeed, e.wheelSpin, e.wheelAngle, 0, 0, zero);
        viewPopMatrix();
    }
    gfxCountFrame();
    return true;
}
