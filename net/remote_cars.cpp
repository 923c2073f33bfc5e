// The cars another machine drives: each is moved every simulation step from the position
// samples that arrive for it. Successive samples give rates and accelerations. The shown
// car is carried on at the stream's pace, and what a sample says against what was shown at
// its step is worked off by halves when small, eased off when larger, and snapped when it
// is too large; after a gap in the stream the car is taken afresh from the newest sample.
// Samples are kept and carried on in track coordinates (distance, lateral against the
// racing line followed, heading against the track), so a car carried on through a turn
// follows the turn instead of cutting it.
#include "net/net_local.h"

#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

enum : uint8_t { F_PRESENT = 1, F_RATES = 2, F_ACCEL = 4, F_FRESH = 8, F_STILL = 16 };

struct NetCarRecord {
    int32_t d, l, h;    // distance, lateral, heading against the track
    int32_t rd, rl, rh; // change per simulation step
    int32_t ad, al, ah; // change of the rates per step
    int32_t smooth;     // steps of smoothing since the last snap
    uint8_t tick, prevTick, flags;
    bool resync;
};

struct ShownPose {
    bool valid;
    uint8_t tick;
    int32_t d, l, h;
    uint32_t applied[3]; // the corrections applied up to this step (wrapping sums)
};

// What the stepping keeps per car between samples: the racing line the lateral is taken
// against, and the pending correction with the sums of what was applied of it.
struct Tracking {
    int32_t line;
    int32_t corr[3]; // distance, lateral, heading still to be worked off
    bool correcting;
    uint32_t applied[3];
};

NetCarRecord s_recv[NET_CAR_SLOTS];
NetCarRecord s_work[NET_CAR_SLOTS];
ShownPose s_shown[NET_CAR_SLOTS][32];
Tracking s_tracking[NET_CAR_SLOTS];
int32_t s_own[3];
bool s_haveOwn = false;

constexpr int32_t kMaxAccel = 4265;
constexpr int32_t kMaxYawAccel = 89478485; // 7.5 degrees
constexpr int32_t kSmallCorrection = 36000;
constexpr int32_t kLargeCorrection = 90000;
// Far beyond any car's pace (per step): a bound that keeps the sums in range.
constexpr int32_t kMaxRate = 1 << 22, kMaxYawRate = 1 << 28;

int32_t slotOf(const RaceCar* car) {
    const int32_t s = raceCarSlot(car);
    return s >= 0 && s < NET_CAR_SLOTS ? s : -1;
}

int32_t clampInt(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Distance from a to b along the track (wrapping when a track is loaded).
int32_t along(int32_t a, int32_t b) {
    return trackDeltaSigned(a, b);
}

int32_t wrapDistance(int64_t d) {
    const int32_t length = trackLength();
    if (length <= 0) return static_cast<int32_t>(d);
    d %= length;
    return static_cast<int32_t>(d < 0 ? d + length : d);
}

int32_t angleDelta(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
}

uint8_t stepTick(void) {
    return netStepByte();
}

void hide(RaceCar* car) {
    car->lateral = LATERAL_OFF_WORLD;
    car->advance = 0;
}

void storeSample(int32_t slot, uint8_t tick, int32_t d, int32_t l, int32_t h) {
    // Too old to compare with what was shown.
    if (static_cast<int8_t>(stepTick() - tick) > 59) return;
    ShownPose shown = s_shown[slot][(tick / 2) % 32];
    if (!shown.valid || shown.tick != tick) {
        // A sample of a step not shown yet (it came as fast as the step itself) is compared
        // with the newest shown pose carried on to its step.
        const NetCarRecord& w = s_work[slot];
        const ShownPose& last = s_shown[slot][(w.tick / 2) % 32];
        const int32_t ahead = static_cast<int8_t>(tick - w.tick) / 2;
        if (!(w.flags & F_PRESENT) || !last.valid || last.tick != w.tick || ahead < 1 || ahead > 17)
            return;
        shown = last;
        shown.d = wrapDistance(static_cast<int64_t>(last.d) + static_cast<int64_t>(ahead) * w.rd);
        shown.l = clampInt(static_cast<int64_t>(last.l) + static_cast<int64_t>(ahead) * w.rl,
                           -LINE_MAX_LATERAL, LINE_MAX_LATERAL);
        shown.h = static_cast<int32_t>(static_cast<uint32_t>(last.h) +
                                       static_cast<uint32_t>(static_cast<int64_t>(ahead) * w.rh));
    }
    Tracking& t = s_tracking[slot];
    // What was corrected since that step is already on the way and does not count again;
    // without that, a late sample would be corrected once per step it is late.
    auto since = [&](int k) { return static_cast<int32_t>(t.applied[k] - shown.applied[k]); };
    const int32_t dd =
        clampInt(static_cast<int64_t>(along(shown.d, d)) - since(0), -kMaxRate, kMaxRate);
    const int32_t dl = clampInt(static_cast<int64_t>(l) - shown.l - since(1), -kMaxRate, kMaxRate);
    const int32_t dh = static_cast<int32_t>(static_cast<uint32_t>(angleDelta(shown.h, h)) -
                                            static_cast<uint32_t>(since(2)));
    const int64_t size = std::abs(static_cast<int64_t>(dd)) + std::abs(static_cast<int64_t>(dl));
    if (size < kSmallCorrection) {
        t.corr[0] = dd;
        t.corr[1] = dl;
        t.corr[2] = dh;
        t.correcting = true;
    } else if (size > kLargeCorrection) {
        // What was shown is too far off: the car snaps to the next target.
        s_work[slot] = NetCarRecord{};
        t.correcting = false;
    } else {
        // Between the two the car is eased back onto the newest sample.
        s_work[slot].resync = true;
        t.correcting = false;
    }
}

void sampleIn(RaceCar* car, uint8_t tick, int32_t d, int32_t l, int32_t h, bool haveYaw,
              int32_t yawRate) {
    const int32_t slot = slotOf(car);
    if (slot < 0) return;
    if (car == g_playerCar) {
        // The host's view of this machine's own car, kept for a placement.
        s_own[0] = d;
        s_own[1] = l;
        s_own[2] = h;
        s_haveOwn = true;
        return;
    }
    NetCarRecord& r = s_recv[slot];
    if (l == LATERAL_OFF_WORLD) {
        r.flags = 0;
        r.d = d;
        return;
    }
    if (r.resync) {
        r = NetCarRecord{};
        r.resync = false;
    }
    if (r.flags & F_PRESENT) {
        const int32_t steps = static_cast<int8_t>(tick - r.tick) / 2;
        if (steps >= -2 && steps <= 0) return; // repeated or out of order
    }
    storeSample(slot, tick, d, l, h);
    if (r.flags & F_PRESENT) {
        const int32_t steps = static_cast<int8_t>(tick - r.tick) / 2;
        if (r.d == d && r.l == l && r.h == h) {
            r.rd = r.rl = r.rh = r.ad = r.al = r.ah = 0;
            r.flags = F_PRESENT | F_RATES | F_ACCEL | F_STILL;
        } else if (steps >= 1 && steps <= 17) {
            // Rates and their changes are bounded so that a wild sample cannot overflow them.
            const int32_t rd = clampInt(along(r.d, d) / steps, -kMaxRate, kMaxRate);
            const int32_t rl =
                clampInt((static_cast<int64_t>(l) - r.l) / steps, -kMaxRate, kMaxRate);
            const int32_t rh =
                clampInt(haveYaw ? yawRate : angleDelta(r.h, h) / steps, -kMaxYawRate, kMaxYawRate);
            if (r.flags & F_RATES) {
                r.ad = (rd - r.rd) / steps;
                r.al = (rl - r.rl) / steps;
                r.ah = (rh - r.rh) / steps;
                r.flags |= F_ACCEL;
            }
            r.rd = rd;
            r.rl = rl;
            r.rh = rh;
            r.flags |= F_RATES;
        } else {
            r.rd = r.rl = r.rh = r.ad = r.al = r.ah = 0;
            r.flags &= static_cast<uint8_t>(~(F_RATES | F_ACCEL));
        }
        r.prevTick = r.tick;
    } else {
        r.prevTick = tick;
    }
    r.tick = tick;
    r.d = d;
    r.l = l;
    r.h = h;
    r.flags |= F_PRESENT | F_FRESH;
}

// The racing line a lateral is taken against: line 0, or line 5 (6) when the car lies
// beyond it on its side of line 0.
int32_t lineFollowed(int32_t d, int32_t l) {
    if (!lineIsPresent(LINE_RACE)) return LINE_RACE;
    const int32_t mid = lineLateralAt(LINE_RACE, d);
    for (const int line : {LINE_MINRACE, LINE_MAXRACE}) {
        if (!lineIsPresent(line)) continue;
        const int32_t edge = lineLateralAt(line, d);
        if ((edge < mid && l < edge) || (edge > mid && l > edge)) return line;
    }
    return LINE_RACE;
}

struct Target {
    int32_t d, l, h;    // where the car is at the step
    int32_t rd, rl, rh; // its rates there
};

// The source record carried on to the step tick: b steps of its rates and (for at most 4
// steps) of the accelerations, the lateral kept at its offset from the racing line it
// follows, so that a car carried on through a turn follows the turn.
Target extrapolate(int32_t slot, const NetCarRecord& src, int32_t ad, int32_t al, int32_t ah,
                   uint8_t now) {
    const int32_t b = std::clamp(static_cast<int8_t>(now - src.tick) / 2, -4, 17);
    const int32_t ab = b < 0 ? 0 : (b > 4 ? 4 : b);
    const int64_t td = static_cast<int64_t>(src.d) + static_cast<int64_t>(b) * src.rd +
                       static_cast<int64_t>(ad) * ab * ab / 2;
    Target t{};
    t.d = wrapDistance(td);
    const int32_t line = lineFollowed(src.d, src.l);
    s_tracking[slot].line = line;
    const int32_t lineSpeed = lineSpeedAt(line, src.d);
    const int64_t lineDrift =
        lineSpeed != 0 ? static_cast<int64_t>(src.rd) * lineLatSpeedAt(line, src.d) / lineSpeed : 0;
    const int64_t relRate = static_cast<int64_t>(src.rl) - lineDrift;
    const int64_t offset = static_cast<int64_t>(src.l) - lineLateralAt(line, src.d);
    const int64_t tl =
        lineLateralAt(line, t.d) + offset + b * relRate + static_cast<int64_t>(al) * ab * ab / 2;
    t.l = clampInt(tl, -LINE_MAX_LATERAL, LINE_MAX_LATERAL);
    t.h = static_cast<int32_t>(static_cast<uint32_t>(src.h) +
                               static_cast<uint32_t>(static_cast<int64_t>(b) * src.rh) +
                               static_cast<uint32_t>(static_cast<int64_t>(ah) * ab * ab / 2));
    t.rd = clampInt(static_cast<int64_t>(src.rd) + ab * ad, -kMaxRate, kMaxRate);
    t.rl = clampInt(static_cast<int64_t>(src.rl) + ab * al, -kMaxRate, kMaxRate);
    t.rh = clampInt(static_cast<int64_t>(src.rh) + ab * ah, -kMaxYawRate, kMaxYawRate);
    return t;
}

// Half of what remains of the pending correction goes onto the target; true when some did.
bool workOffCorrection(int32_t slot, Target* t) {
    Tracking& k = s_tracking[slot];
    if (!k.correcting) return false;
    int32_t part[3];
    for (int i = 0; i < 3; ++i) {
        part[i] = k.corr[i] / 2;
        if (part[i] == 0) part[i] = k.corr[i];
        k.corr[i] -= part[i];
        k.applied[i] += static_cast<uint32_t>(part[i]);
    }
    t->d = wrapDistance(static_cast<int64_t>(t->d) + part[0]);
    t->l = clampInt(static_cast<int64_t>(t->l) + part[1], -LINE_MAX_LATERAL, LINE_MAX_LATERAL);
    t->h = static_cast<int32_t>(static_cast<uint32_t>(t->h) + static_cast<uint32_t>(part[2]));
    if (k.corr[0] == 0 && k.corr[1] == 0 && k.corr[2] == 0) k.correcting = false;
    return true;
}

// Moves the shown pose toward a target: eased while the error is small and rates are known,
// else snapped.
void applyPose(int32_t slot, bool host, const Target& t, bool rates) {
    NetCarRecord& w = s_work[slot];
    const int32_t ed = along(w.d, t.d);
    const int32_t el = clampInt(static_cast<int64_t>(t.l) - w.l, -kMaxRate, kMaxRate);
    const int64_t error = static_cast<int64_t>(std::abs(ed)) + std::abs(el);
    const int32_t limit = host ? 180000 : 90000;
    if (rates && (w.flags & F_PRESENT) && error <= limit) {
        w.smooth = error > 22500 ? (w.smooth < 12 ? w.smooth + 1 : 12) : w.smooth + 1;
        if (w.smooth > 1000) w.smooth = 1000;
        const int32_t eh = angleDelta(w.h, t.h);
        const int32_t nd = static_cast<int32_t>((7LL * t.rd + 3LL * ed) / 10);
        const int32_t nl = static_cast<int32_t>((7LL * t.rl + 3LL * el) / 10);
        const int32_t nh = static_cast<int32_t>((7LL * t.rh + 3LL * eh) / 10);
        // The rates change by a bounded amount per step, so a car never jumps.
        w.rd = clampInt(w.rd + clampInt(static_cast<int64_t>(nd) - w.rd, -kMaxAccel, kMaxAccel),
                        -kMaxRate, kMaxRate);
        w.rl = clampInt(w.rl + clampInt(static_cast<int64_t>(nl) - w.rl, -kMaxAccel, kMaxAccel),
                        -kMaxRate, kMaxRate);
        w.rh =
            clampInt(w.rh + clampInt(static_cast<int64_t>(nh) - w.rh, -kMaxYawAccel, kMaxYawAccel),
                     -kMaxYawRate, kMaxYawRate);
        w.d = wrapDistance(static_cast<int64_t>(w.d) + w.rd);
        w.l = clampInt(static_cast<int64_t>(w.l) + w.rl, -LINE_MAX_LATERAL, LINE_MAX_LATERAL);
        w.h = static_cast<int32_t>(static_cast<uint32_t>(w.h) + static_cast<uint32_t>(w.rh));
    } else {
        w.d = t.d;
        w.l = t.l;
        w.h = t.h;
        w.rd = w.rl = w.rh = 0;
        w.smooth = 0;
        w.flags = F_PRESENT;
    }
}

// The shown car carried on by its own rates: the pose is the target itself.
void carryPose(int32_t slot, const Target& t, bool corrected) {
    NetCarRecord& w = s_work[slot];
    const Tracking& k = s_tracking[slot];
    const int64_t left = std::abs(static_cast<int64_t>(k.corr[0])) + std::abs(k.corr[1]);
    w.smooth = corrected && left > 22500 ? (w.smooth < 12 ? w.smooth + 1 : 12) : w.smooth + 1;
    if (w.smooth > 1000) w.smooth = 1000;
    w.d = t.d;
    w.l = t.l;
    w.h = t.h;
    w.rd = t.rd;
    w.rl = t.rl;
    w.rh = t.rh;
}

void showCar(int32_t slot, RaceCar* car, bool corrected) {
    NetCarRecord& w = s_work[slot];
    // A car just corrected may have been put against a wall: the wall pushes it back, and
    // what is shown (and carried on) is where the wall left it.
    if (RigidBody* body = carBody(car)) {
        rigidBodyMove(body, w.d, w.l, static_cast<BinaryAngle>(w.h), car->rideHeight);
        if (corrected && crashCarWall(body)) {
            int32_t d = w.d, l = w.l, yaw = 0;
            BinaryAngle h = static_cast<BinaryAngle>(w.h);
            if (rigidBodyPose(body, &d, &l, &h, &yaw)) {
                w.d = wrapDistance(d);
                w.l = l;
                w.h = static_cast<int32_t>(h);
            }
        }
    }
    car->distance = w.d;
    car->lateral = w.l;
    car->heading = static_cast<BinaryAngle>(w.h);
    car->advance = w.rd;
    // The speeds the field sound, the flag rules and the wheels' effects read.
    car->speed = w.rd;
    car->lateralSpeed = w.rl;
    car->totalSpeed = static_cast<int32_t>(
        std::hypot(static_cast<double>(w.rd), static_cast<double>(w.rl))); // rates bounded
    if (g_track.sectionCount > 0) {
        // The pose holds the track's direction at the car; the heading is the car's own
        // against it, as for every other car.
        TrackPose pose{};
        car->sectionHint = DtoXYZSection(car->sectionHint, &pose, w.d, w.l);
        car->pose[0] = pose.x;
        car->pose[1] = pose.y;
        car->pose[2] = pose.z;
        car->pose[3] = static_cast<int32_t>(pose.heading);
        car->pose[4] = static_cast<int32_t>(pose.pitch);
        car->pose[5] = static_cast<int32_t>(pose.bank);
        if (car->totalSpeed > 5860 && sessionCurKind() != KIND_QUAL) carSlideEffects(car);
    }
    const Tracking& k = s_tracking[slot];
    ShownPose& shown = s_shown[slot][(stepTick() / 2) % 32];
    shown = ShownPose{true, stepTick(), w.d, w.l, w.h, {k.applied[0], k.applied[1], k.applied[2]}};
}

void stepCar(int32_t slot, bool host) {
    RaceCar* car = raceCarAt(slot);
    if (!car || car == g_playerCar) return;
    // A car in its warp grace stands where its driver put it.
    if (host && g_slots.warpGrace[slot]) return;
    NetCarRecord& r = s_recv[slot];
    NetCarRecord& w = s_work[slot];
    Tracking& k = s_tracking[slot];
    if (!(r.flags & F_PRESENT)) {
        w.flags = 0;
        k.correcting = false;
        hide(car);
        return;
    }
    const uint8_t now = stepTick();
    const int32_t since = static_cast<int8_t>(now - r.tick) / 2;
    if (since < -4 || since > 17) {
        // The samples stopped: the car waits for the next one, out of sight.
        r.resync = true;
        r.flags = 0;
        w = NetCarRecord{};
        k.correcting = false;
        hide(car);
        return;
    }
    // The received record is the source after a snap or a large difference, and when a
    // fresh sample comes 3 or more steps after the one before it (the car is taken afresh
    // from it; beyond 17 its rates are forgotten too); otherwise the shown car is carried
    // on at the stream's pace.
    bool fromReceived = !(w.flags & F_PRESENT) || w.resync;
    if (r.flags & F_FRESH) {
        r.flags &= static_cast<uint8_t>(~F_FRESH);
        const int32_t gap = static_cast<int8_t>(r.tick - r.prevTick) / 2;
        if (gap >= 3) {
            fromReceived = true;
            k.correcting = false;
        } else if (!fromReceived) {
            w.rd = r.rd;
            w.rl = r.rl;
            w.rh = r.rh;
        }
    }
    int32_t ad = 0, al = 0, ah = 0;
    if (r.flags & F_ACCEL) {
        ad = r.ad;
        al = r.al;
        ah = r.ah;
        if (std::abs(ad) > kMaxAccel || std::abs(al) > kMaxAccel || std::abs(ah) > kMaxYawAccel)
            ad = al = ah = 0;
    }
    bool corrected = false;
    if (fromReceived) {
        w.resync = false;
        Target t = extrapolate(slot, r, ad, al, ah, now);
        applyPose(slot, host, t, (r.flags & F_RATES) != 0);
    } else {
        Target t = extrapolate(slot, w, ad, al, ah, now);
        corrected = workOffCorrection(slot, &t);
        carryPose(slot, t, corrected);
    }
    w.tick = now;
    showCar(slot, car, corrected);
    if (!host) carRingInsertQuiet(car);
}

bool remoteDriven(const RaceCar* car) {
    const int32_t slot = slotOf(car);
    if (slot < 0 || car == g_playerCar) return false;
    if (netIsHost()) return carCategoryIs(car, CAT_REMOTE) || channelIsActive(slot - 2);
    return netIsClient();
}

bool tracked(int32_t slot) {
    return (s_recv[slot].flags & F_ACCEL) && s_work[slot].smooth > 12;
}

} // namespace

void netCarSampleIn(RaceCar* car, uint8_t tick, int32_t distance, int32_t lateral,
                    int32_t heading) {
    sampleIn(car, tick, distance, lateral, heading, false, 0);
}

void netCarSampleInFull(RaceCar* car, uint8_t tick, int32_t distance, int32_t lateral,
                        int32_t heading, int32_t, int32_t, int32_t, int32_t, int32_t yawRate) {
    // The world velocities ride along for the record's sake; the rates along the track come
    // from successive samples, the yaw rate from the sample itself.
    sampleIn(car, tick, distance, lateral, heading, true, yawRate);
}

void netCarsReset(void) {
    for (int32_t s = 0; s < NET_CAR_SLOTS; ++s) netCarReset(s);
    netCarStatesClear();
    s_haveOwn = false;
}

void netCarReset(int32_t slot) {
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    s_recv[slot].resync = true;
    s_recv[slot].flags &= static_cast<uint8_t>(~(F_FRESH | F_PRESENT));
    s_work[slot] = NetCarRecord{};
    s_tracking[slot] = Tracking{};
    memset(s_shown[slot], 0, sizeof s_shown[slot]);
}

void netOwnSample(int32_t* distance, int32_t* lateral, int32_t* heading) {
    *distance = s_haveOwn ? s_own[0] : 0;
    *lateral = s_haveOwn ? s_own[1] : 0;
    *heading = s_haveOwn ? s_own[2] : 0;
}

bool netCarPackState(int32_t slot, int32_t* distance, int32_t* lateral, int32_t* heading,
                     int32_t* vx, int32_t* vy, int32_t* ax, int32_t* ay, int32_t* yaw) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || !(s_recv[slot].flags & F_PRESENT)) return false;
    const NetCarRecord& r = s_recv[slot];
    *distance = r.d;
    *lateral = r.l;
    *heading = r.h;
    *vx = *vy = *ax = *ay = 0;
    *yaw = r.rh;
    return true;
}

// The tick of the newest sample of a slot (for the position records' tick offsets).
bool netCarSampleTick(int32_t slot, uint8_t* tick) {
    if (slot < 0 || slot >= NET_CAR_SLOTS || !(s_recv[slot].flags & F_PRESENT)) return false;
    *tick = s_recv[slot].tick;
    return true;
}

void multiRemoteCarsTick(void) {
    if (netRole() == NET_SINGLE) return;
    netStepByteSet(g_sess.tickByte);
    for (uint8_t& grace : g_slots.warpGrace)
        if (grace) --grace;
    if (netIsHost()) {
        for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1))
            if (c + 2 < NET_CAR_SLOTS) stepCar(c + 2, true);
        return;
    }
    // The client's ring is made again each step from where its cars are shown.
    carRingRestart(g_playerCar);
    const int32_t cars = raceCarCount();
    for (int32_t slot = 0; slot < cars && slot < NET_CAR_SLOTS; ++slot) stepCar(slot, false);
    carRingRelink();
}

void netCarRecordImpact(RaceCar* car, int32_t tick, int32_t impulseX, int32_t impulseY,
                        int32_t yawChange) {
    if (netRole() == NET_SINGLE || !remoteDriven(car)) return;
    const int32_t slot = slotOf(car);
    NetCarRecord& r = s_recv[slot];
    if (r.resync) {
        r.tick = static_cast<uint8_t>(tick);
        r.resync = false;
    }
    // The world impulse turned into the track's frame at the car.
    double along = impulseX, across = impulseY;
    if (g_track.sectionCount > 0) {
        TrackPose pose{};
        DtoXYZ(&pose, s_work[slot].d, s_work[slot].l);
        const double a = static_cast<uint32_t>(pose.heading) * (2.0 * M_PI / 4294967296.0);
        along = impulseX * std::cos(a) + impulseY * std::sin(a);
        across = -impulseX * std::sin(a) + impulseY * std::cos(a);
    }
    // The knock goes onto the stream's pace too, which the shown car takes up with the next
    // sample: it lasts until the samples show where the car really went.
    const int32_t kd = static_cast<int32_t>(std::clamp(along, -1e7, 1e7));
    const int32_t kl = static_cast<int32_t>(std::clamp(across, -1e7, 1e7));
    for (NetCarRecord* rec : {&s_work[slot], &r}) {
        rec->rd = clampInt(static_cast<int64_t>(rec->rd) + kd, -kMaxRate, kMaxRate);
        rec->rl = clampInt(static_cast<int64_t>(rec->rl) + kl, -kMaxRate, kMaxRate);
        rec->rh = clampInt(static_cast<int64_t>(rec->rh) + yawChange, -kMaxYawRate, kMaxYawRate);
    }
    r.ad = r.al = r.ah = 0;
    r.flags &= static_cast<uint8_t>(~F_ACCEL);
}

int32_t netCollisionWeight(const RaceCar* a, const RaceCar* b) {
    auto weight = [](const RaceCar* car) -> int32_t {
        if (!car) return 15;
        if (remoteDriven(car)) return clampInt(s_work[slotOf(car)].smooth - 12, 0, 15);
        if (car == g_playerCar && cautionActive()) return 7;
        return 15;
    };
    return weight(a) * weight(b);
}

bool carIsRemoteCoasting(const RaceCar* car) {
    const int32_t slot = slotOf(car);
    if (slot < 0 || !carIsHuman(slot)) return true;
    return tracked(slot);
}

bool carIsRemoteBehind(const RaceCar* car) {
    const int32_t slot = slotOf(car);
    if (slot < 0 || !carIsHuman(slot)) return true;
    return tracked(slot) && onPitStalls(s_recv[slot].d, s_recv[slot].l);
}
