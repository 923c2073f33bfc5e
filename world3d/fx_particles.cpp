// The particle pool: 255 particles on a free list and an active list (newest first), the
// emitters of smoke, dust, sparks, loose wheels and flying body parts, and their motion per
// simulation step and half step.
#include "world3d/fx_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <atomic>

// Runs the particles in a fixed array linked by 16-bit indices. The emitters get a cleared slot
// from take(), find its place on the track and fill in motion, life and look. particlesUpdate then
// moves each active particle, looks up its track position again, applies the rules of its kind and
// releases it when its life is over, while particlesHalfStep only moves. World x and y are what
// the motion changes; distance, lateral and height are derived from them. effectsPoolReset must
// run before the first emission, since the free list starts empty, and g_effects3d must be set by
// then because it decides which kind of puff is made.
bool g_effects3d = false;

namespace {

constexpr int32_t SURFACE_LIFT = 2000;  // smoke and dust ride this far above the track
constexpr int32_t DEBRIS_LIFT = 8500;   // loose wheels and parts start and bounce here
constexpr int32_t DEBRIS_REST = 8400;   // and come to rest here
constexpr int32_t WIND_DRAG = 51200000; // 1/50000 per unit of speed
constexpr int32_t SPARK_DRAG = 81920000;

// Every slot is on exactly one list. The active list is linked both ways; the free list uses next
// alone. -1 ends a list, and active counts the slots on the active one.
struct Pool {
    Particle p[PARTICLE_POOL];
    int16_t head = -1, tail = -1, free = -1;
    int32_t active = 0;
    bool force = false;
} s;

// The particles draw from a stream of their own: a restore resets the effects, and drawing
// from the race's generator would then move every later draw of the computer drivers.
std::atomic<uint32_t> s_fxSeed{0x2545F491u};

uint32_t rnd() {
    const uint32_t v = s_fxSeed.load(std::memory_order_relaxed) * 1664525u + 1013904223u;
    s_fxSeed.store(v, std::memory_order_relaxed);
    // The folding goes into the result alone; the stored seed remains the bare value.
    return v ^ (v >> 15); // the bare generator's low bits repeat quickly
}

// Brings a distance into 0 to L - 1, so callers may add offsets across the start line: -100 on a
// track of 1000 gives 900. Without a track it passes through.
int32_t wrapDistance(int64_t d) {
    const int64_t L = trackLength();
    if (L <= 0) return int32_t(d);
    d %= L;
    return int32_t(d < 0 ? d + L : d);
}

// Where there is no neighbour on a side, the head or tail of the list is moved instead.
void unlink(int16_t i) {
    Particle& p = s.p[i];
    (p.prev >= 0 ? s.p[p.prev].next : s.head) = p.next;
    (p.next >= 0 ? s.p[p.next].prev : s.tail) = p.prev;
    p.prev = p.next = -1;
}

void pushHead(int16_t i) {
    Particle& p = s.p[i];
    p.prev = -1;
    p.next = s.head;
    if (s.head >= 0) s.p[s.head].prev = i;
    s.head = i;
    if (s.tail < 0) s.tail = i;
}

// The key by which an active particle may be taken over; -1 for kinds never taken.
int64_t reuseKey(const Particle& p) {
    // The lowest key goes first. The factor 8 shields sparks, whose lives are short: one with 3
    // steps left counts as 24, like a puff with 24. Of the body parts only part 0 can be taken
    // over; the others, flames and flat sparks fall to the default.
    switch (p.kind) {
    case PK_SMOKE:
    case PK_DUST:
    case PK_WHEEL:
    case PK_SMOKE_SEGMENT:
    case PK_DUST_SEGMENT:
    case PK_BODY_PART: return p.life;
    case PK_SPARK: return int64_t(p.life) * 8;
    default: return -1;
    }
}

// A cleared particle at the head of the active list, or null when none can be had.
Particle* take(void) {
    // With the free list empty, the active particle with the lowest key is taken over. The walk
    // starts at the oldest and replaces its choice only for a lower key, so among equals the
    // oldest goes. The active count does not change then.
    int16_t i = s.free;
    if (i >= 0) {
        s.free = s.p[i].next;
        ++s.active;
    } else {
        int64_t best = -1;
        for (int16_t j = s.tail; j >= 0; j = s.p[j].prev) {
            const int64_t k = reuseKey(s.p[j]);
            if (k >= 0 && (best < 0 || k < best)) best = k, i = j;
        }
        if (i < 0) return nullptr;
        unlink(i);
    }
    s.p[i] = Particle{};
    s.p[i].prev = s.p[i].next = -1;
    pushHead(i);
    return &s.p[i];
}

// Reuses next as the free list's link, so a walk over the active list must read next before it
// calls this.
void release(int16_t i) {
    unlink(i);
    s.p[i].kind = 0;
    s.p[i].next = s.free;
    s.free = i;
    --s.active;
}

bool smokeAllowed(void) {
    // The low three bits are the option's level; bit 3, the automatic control's mark, is masked
    // off. Dust and sparks obey this same test.
    return (g_gameOptions.detail[7] & 7) == 1 || s.force || g_prefs.forceSmoke;
}

TrackPose trackPoint(int32_t distance, int32_t lateral, int32_t height = 0) {
    TrackPose p{};
    DtoXYZAbove(&p, wrapDistance(distance), lateral, height);
    return p;
}

// v drawn toward a target: its difference d from the target shrinks to k / (k / d + 1024).
int32_t drag(int32_t v, int32_t target, int32_t k) {
    const int64_t d = int64_t(v) - target;
    // A zero difference would divide by zero below. With k = 51200000 a difference of 1000 shrinks
    // to 980 and one of 50000 to 25000, so fast motion is slowed much more strongly. No result
    // lies further than k / 1024 from the target.
    if (d == 0) return target;
    const int64_t m = d < 0 ? -d : d;
    const int64_t r = k / (k / m + 1024);
    return int32_t(target + (d < 0 ? -r : r));
}

int32_t airDrag(int32_t v, int32_t k) {
    // Takes off v * |v| / k, which keeps the sign: with k = 2000000 a speed of 2000 falls to 1998
    // and -2000 rises to -1998. Below about 1414 the loss rounds to 0, and friction has to do the
    // rest.
    return int32_t(v - int64_t(v) * (v < 0 ? -int64_t(v) : int64_t(v)) / k);
}

// The particle's life from the requested one: a share of it at random.
int32_t lifeFrom(int32_t life, int32_t fallback) {
    // From a quarter of the life up to one less than the whole: 24 gives 6 to 23. The varied lives
    // keep puffs emitted together from vanishing together.
    if (life <= 0) life = fallback;
    return (life >> 2) + int32_t(rnd() % uint32_t(life - (life >> 2)));
}

// Where a world point lies on the track, the search starting from a section of the last
// point found (or a car's).
struct Spot {
    int32_t section, distance, lateral, surface;
};
// Section of the last point looked up, shared by the emitters. Successive puffs tend to lie close
// together, so the search is short.
int32_t s_hint = 0;

Spot spotAt(int32_t x, int32_t y, int32_t hint = -1) {
    Spot out{};
    const int32_t ns = g_track.sectionCount;
    if (ns <= 0) return out;
    // A missing or out-of-range hint falls back to the last section found, and to 0 if the track
    // now has fewer sections.
    if (hint < 0 || hint >= ns) hint = s_hint < ns ? s_hint : 0;
    TrackCoord c{};
    out.section = XYZtoDSearch(hint, &c, x, y, 0);
    TrackPose under{};
    // Gives the height of the track surface below the point, which the emitters add their lift to.
    out.section = DtoXYZSection(out.section, &under, c.distance, c.lateral);
    s_hint = out.section;
    out.distance = c.distance;
    out.lateral = c.lateral;
    out.surface = under.z;
    return out;
}

// Emits a puff of smoke (dust: true) at a world point with a world drift.
bool puff(bool dust, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t variant,
          int32_t strength, int32_t life, int32_t spread) {
    if (!smokeAllowed()) return false;
    Particle* p = take();
    if (!p) return false;
    const Spot at = spotAt(x, y);
    p->section = at.section;
    p->distance = at.distance;
    p->lateral = at.lateral;
    p->height = SURFACE_LIFT;
    // The puff drifts at two fifths of the given motion: 1000 gives 400.
    p->vx = dx * 2 / 5;
    p->vy = dy * 2 / 5;
    p->frame = int32_t((rnd() >> 5) & 7);
    p->life = lifeFrom(life, dust ? 24 : 21);
    p->x = x;
    p->y = y;
    p->z = at.surface + SURFACE_LIFT;
    // The limit to 16 bits keeps the shifts below in range: 0xFFFF << 15 is still positive.
    if (strength < 0) strength = 0;
    if (strength > 0xFFFF) strength = 0xFFFF;
    if (g_effects3d) {
        p->kind = dust ? PK_DUST_SEGMENT : PK_SMOKE_SEGMENT;
        // The far end starts one drift vector behind the near end and has a velocity of its own in
        // r1 and r2, so the segment stretches or shrinks as the two move apart.
        p->a1 = x - dx;
        p->a2 = y - dy;
        p->a3 = p->z;
        p->r1 = drag(p->vx, g_weather.windX, WIND_DRAG);
        p->r2 = drag(p->vy, g_weather.windY, WIND_DRAG);
        p->variant = dust ? 2 : variant & 3;
        p->fade = strength << 15;
        // A base of 1000 plus a part that grows with strength, with a random share on top. For
        // 0xC000 without the random share, 9000 * 46080 >> 16 = 6328, which makes 7328 << 14.
        p->size =
            (((9000 * (strength - strength / 16 + int32_t(rnd() & uint32_t(strength / 8)))) >> 16) +
             1000)
            << 14;
        // Varies the strength by up to an eighth either way, so that puffs of one source do not
        // grow alike.
        strength += int32_t(rnd() & uint32_t(strength / 4)) - strength / 8;
        p->growth = dust ? (((3000 * strength) >> 16) + 1000) << 14
                         : (((3500 * strength) >> 16) + 1500) << 14;
    } else {
        p->kind = dust ? PK_DUST : PK_SMOKE;
        // Moves the start along the drift in 256ths: a spread of 128 puts the puff half a drift
        // vector ahead. Segments ignore it.
        if (spread) {
            p->x += int32_t(int64_t(dx) * spread / 256);
            p->y += int32_t(int64_t(dy) * spread / 256);
        }
        p->a1 = int32_t(uint32_t(strength) << 16);
        p->a2 = dust ? 0x2000000 : int32_t(uint32_t(variant & 3) << 24);
        // These sizes run past the top of 32 bits on purpose. Dust gains 81920000 in each half
        // move and turns negative on the seventh.
        p->size = dust ? 1638400000 : 655360000;
        p->growth = dust ? 163840000 : 81920000;
    }
    return true;
}

// A track point in the world, and the world difference to a second one.
void worldPoints(int32_t d, int32_t l, int32_t dd, int32_t dl, int32_t* x, int32_t* y, int32_t* dx,
                 int32_t* dy) {
    const TrackPose a = trackPoint(d, l), b = trackPoint(d + dd, l + dl);
    *x = a.x;
    *y = a.y;
    *dx = b.x - a.x;
    *dy = b.y - a.y;
}

// The slot is stored as the particle's frame and later used as an index when drawing, so it is
// checked before emission.
bool validSlot(const RaceCar* car) {
    return car && car->slot >= 0 && car->slot < RACE_CAR_SLOTS;
}

// The world direction of rising laterals at a track point (Fixed30).
void lateralDirection(int32_t d, int32_t l, Fixed30* ux, Fixed30* uy) {
    // Samples the track at two laterals 65536 apart and scales the difference to length 1 << 30.
    // If both fall on one point, the y axis is taken, which avoids a division by zero.
    const TrackPose a = trackPoint(d, l), b = trackPoint(d, l + 65536);
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    const uint32_t len = fixHypot(dx, dy);
    if (!len) {
        *ux = 0, *uy = 1 << 30;
        return;
    }
    *ux = Fixed30((int64_t(dx) << 30) / len);
    *uy = Fixed30((int64_t(dy) << 30) / len);
}

// A wall beside a loose wheel or part stops the motion into it.
void wallContact(Particle& p) {
    TrackWalls w;
    if (!trackWallsAt(&w, p.distance, p.lateral)) return;
    Fixed30 ux, uy;
    lateralDirection(p.distance, p.lateral, &ux, &uy);
    // Both sides are brought to one form: room is the lateral space left before the wall, and sign
    // turns the direction so that it points into the wall.
    struct Side {
        bool present;
        int32_t room;
        BinaryAngle angle;
        int32_t sign;
    } const sides[2] = {
        {w.rightLateral != TRK_NO_WALL_RIGHT, w.rightLateral - p.lateral, w.rightAngle, 1},
        {w.leftLateral != TRK_NO_WALL_LEFT, p.lateral - w.leftLateral, w.leftAngle, -1},
    };
    for (const Side& side : sides) {
        if (!side.present) continue;
        const Fixed30 c = fixCos(side.angle), sn = fixSin(side.angle);
        // The lateral direction turned by the wall's angle, which gives the wall's normal.
        const int64_t nx = side.sign * ((int64_t(ux) * c - int64_t(uy) * sn) >> 30);
        const int64_t ny = side.sign * ((int64_t(ux) * sn + int64_t(uy) * c) >> 30);
        const int64_t vn = (p.vx * nx + p.vy * ny) >> 30;
        // vn is the speed into the wall per step. Nothing happens when moving away or when the
        // step ends short of the wall; with 200 of room, a vn of 300 counts as contact. Past the
        // wall room is negative, and then any motion further in is stopped.
        if (vn <= 0 || vn < side.room) continue;
        // Removes the part of the motion into the wall and keeps 85 percent of what runs along it,
        // so debris slides instead of bouncing back.
        p.vx = int32_t((p.vx - ((vn * nx) >> 30)) * 85 / 100);
        p.vy = int32_t((p.vy - ((vn * ny) >> 30)) * 85 / 100);
    }
}

// Takes a fixed amount off the speed along its own direction: (60, 80) with c = 21 becomes (48,
// 64). At or below c the motion stops, which also prevents reversal and division by zero.
void friction(Particle& p, int32_t c) {
    const uint32_t speed = fixHypot(p.vx, p.vy);
    if (speed <= uint32_t(c)) {
        p.vx = p.vy = 0;
        return;
    }
    p.vx -= int32_t(int64_t(c) * p.vx / speed);
    p.vy -= int32_t(int64_t(c) * p.vy / speed);
}

int32_t wrapMul(int32_t a, int32_t b) {
    // Multiplying as unsigned lets the result wrap, as angles do; a signed overflow would be
    // undefined.
    return int32_t(uint32_t(a) * uint32_t(b));
}

// Gravity, the bounce and the rest of a loose wheel or body part; true when it touched.
bool debrisFall(Particle& p, int32_t restSpeed, int32_t surface) {
    p.vz -= 859;
    // Still above the contact height or on its way up.
    if (p.height >= DEBRIS_LIFT || p.vz > 0) return false;
    // restSpeed is negative, so this means falling slowly enough to stay down. Only this case
    // returns true; a bounce returns false and so gets no ground friction.
    if (p.vz > restSpeed) {
        p.z = surface + DEBRIS_REST;
        p.height = DEBRIS_REST;
        p.vz = 0;
        return true;
    }
    // The bounce returns 45 percent of the fall: -4000 becomes 1800.
    p.vz = p.vz * -45 / 100;
    p.vx = p.vx * 85 / 100;
    p.vy = p.vy * 85 / 100;
    return false;
}

int32_t wrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Angles and sizes run round 32 bits: a flat puff's size passes the top and shrinks back
// towards 0 (its drawing takes the magnitude), which ends it.
void halfMove(Particle& p) {
    // Half a step's motion. step and particlesHalfStep both call this, so one call of each adds up
    // to a full step.
    p.x += p.vx / 2;
    p.y += p.vy / 2;
    p.z += p.vz / 2;
    p.a1 = wrapAdd(p.a1, p.r1 / 2);
    p.a2 = wrapAdd(p.a2, p.r2 / 2);
    p.a3 = wrapAdd(p.a3, p.r3 / 2);
    p.size = wrapAdd(p.size, p.growth / 2);
}

int64_t lifeSquared(const Particle& p) {
    return int64_t(p.life) * p.life;
}

// The puffs' frame runs on three steps in four; a flat puff lives a step longer otherwise.
void puffAge(Particle& p) {
    // Two random bits, not both zero in three cases of four. Frame 20 is the last one drawPuff
    // accepts. The added life cancels the one particlesUpdate takes off.
    if (rnd() & 0xC0) {
        if (p.frame < 20) ++p.frame;
    } else if (!g_effects3d) {
        ++p.life;
    }
    // A flat puff whose size has come near 0 is over, whatever life it had left.
    if (!g_effects3d && (p.size < 8192000 && p.size > -8192000)) p.life = 0;
}

void step(Particle& p) {
    const bool body = p.kind >= PK_BODY_PART;
    // 150 is the life a part is emitted with, so its first step leaves it where it was placed.
    if (!(body && p.life == 150)) halfMove(p);
    const int32_t oldDistance = p.distance, oldLateral = p.lateral;
    TrackCoord c{};
    // The search starts from the particle's last section, so section has to be kept current.
    p.section = XYZtoDSearch(p.section, &c, p.x, p.y, p.z);
    TrackPose under{};
    p.section = DtoXYZSection(p.section, &under, c.distance, c.lateral);
    // trackDeltaSigned gives the short signed way across the start line, where a plain difference
    // would be about a whole lap.
    p.distanceStep = trackLength() > 0 ? trackDeltaSigned(oldDistance, c.distance) : 0;
    p.lateralStep = c.lateral - oldLateral;
    p.distance = c.distance;
    p.lateral = c.lateral;
    p.height = p.z - under.z;
    switch (p.kind) {
    case PK_FLAT_SPARK:
        if (p.frame < 4) ++p.frame;
        break;
    case PK_FLAME:
        p.frame = 0;
        // On its last step, the one after which particlesUpdate releases it, a flame leaves a puff
        // of smoke. The life of 0 asks for the default.
        if (p.life == 0) puff(false, p.x, p.y, 0, 0, 1, 0xC000, 0, 0);
        break;
    case PK_WHEEL: {
        wallContact(p);
        const bool ground = debrisFall(p, -1600, under.z);
        if (ground) friction(p, 21);
        p.vx = airDrag(p.vx, 2000000);
        p.vy = airDrag(p.vy, 2000000);
        // On or near the ground the wheel's spin follows its speed; in the air it keeps the spin
        // it had.
        if (ground || p.height < DEBRIS_LIFT) p.r2 = wrapMul(int32_t(fixHypot(p.vx, p.vy)), 109385);
        break;
    }
    case PK_SMOKE_SEGMENT:
    case PK_DUST_SEGMENT: {
        p.growth = int32_t(int64_t(p.growth) * 96 / 100);
        const int64_t l2 = lifeSquared(p);
        // Scaling by l2 / (l2 + 1) hardly shows while much life is left and ends at nothing: life
        // 10 keeps 100/101, life 1 keeps a half, life 0 keeps none.
        p.fade = int32_t(((int64_t(p.fade) >> 1) * l2 / (l2 + 1)) << 1);
        p.z = under.z + SURFACE_LIFT;
        p.a3 = p.z;
        puffAge(p);
        p.vx = drag(p.vx, g_weather.windX, WIND_DRAG);
        p.vy = drag(p.vy, g_weather.windY, WIND_DRAG);
        p.r1 = drag(p.r1, g_weather.windX, WIND_DRAG);
        p.r2 = drag(p.r2, g_weather.windY, WIND_DRAG);
        break;
    }
    case PK_SPARK:
        if (p.frame < 4) ++p.frame;
        // Below the surface the fall is turned round at half speed: -800 becomes 400.
        if (p.height < 0) p.vz = -(p.vz >> 1);
        p.vz -= 860;
        p.vx = drag(p.vx, 0, SPARK_DRAG);
        p.vy = drag(p.vy, 0, SPARK_DRAG);
        p.vz = drag(p.vz, 0, SPARK_DRAG);
        break;
    case PK_SMOKE:
    case PK_DUST: {
        // Flat puffs keep their growth, as their size has to run right round.
        if (g_effects3d) p.growth = int32_t(int64_t(p.growth) * 96 / 100);
        const int64_t l2 = lifeSquared(p);
        // The strength fills the top bits of a1, so it is scaled as unsigned 64-bit; as a signed
        // value a strong puff would be negative.
        p.a1 = int32_t(uint32_t(uint64_t(uint32_t(p.a1)) * uint64_t(l2) / uint64_t(l2 + 1)));
        p.z = under.z + SURFACE_LIFT;
        puffAge(p);
        p.vx = drag(p.vx, g_weather.windX, WIND_DRAG);
        p.vy = drag(p.vy, g_weather.windY, WIND_DRAG);
        break;
    }
    default:
        if (!body) break;
        wallContact(p);
        if (debrisFall(p, -5800, under.z)) {
            // A part comes to rest lying flat: angles within a quarter turn of 0 become 0, others
            // a half turn. 0x30000000 gives 0 and 0x50000000 gives INT32_MIN.
            auto level = [](int32_t a) {
                return a > -0x40000000 && a < 0x40000000 ? 0 : INT32_MIN;
            };
            p.a2 = level(p.a2);
            p.a3 = level(p.a3);
            p.r2 = p.r3 = 0;
            // The turning about the remaining axis runs down by 0x2000000 a step and stops once it
            // is within that amount of 0.
            p.r1 = p.r1 > 0x2000000 ? p.r1 - 0x2000000 : p.r1 < -0x2000000 ? p.r1 + 0x2000000 : 0;
            friction(p, 286);
        }
        p.vx = airDrag(p.vx, 1300000);
        p.vy = airDrag(p.vy, 1300000);
        break;
    }
}

} // namespace

void effectsPoolReset(void) {
    s.head = s.tail = -1;
    s.free = -1;
    // Counts down so that the free list hands out slot 0 first. The forced smoke setting is left
    // alone.
    for (int16_t i = PARTICLE_POOL - 1; i >= 0; --i) {
        s.p[i] = Particle{};
        s.p[i].prev = -1;
        s.p[i].next = s.free;
        s.free = i;
    }
    s.active = 0;
}

void effectsSetForceSmoke(bool on) {
    s.force = on;
}

bool effectsGetForceSmoke(void) {
    return s.force;
}

int32_t particlesActiveCount(void) {
    return s.active;
}

// The pointers lead into the pool itself and hold good only until particles are next updated or
// emitted.
int32_t particlesCopyActive(const Particle** out, int32_t max) {
    int32_t n = 0;
    for (int16_t i = s.head; i >= 0 && n < max; i = s.p[i].next) out[n++] = &s.p[i];
    return n;
}

bool effectsCarHasLoosePart(const RaceCar* car) {
    if (!car) return false;
    for (int16_t i = s.head; i >= 0; i = s.p[i].next)
        if (s.p[i].kind >= PK_BODY_PART && s.p[i].frame == car->slot) return true;
    return false;
}

void effectsSmokeEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t variant,
                      int32_t strength, int32_t life, int32_t spread) {
    puff(false, x, y, dx, dy, variant, strength, life, spread);
}

bool effectsSmoke(int32_t distance, int32_t lateral, int32_t dd, int32_t dl, int32_t variant,
                  int32_t strength, int32_t life, int32_t spread) {
    // puff tests this again; testing here saves the two track lookups when smoke is off.
    if (!smokeAllowed()) return false;
    int32_t x, y, dx, dy;
    worldPoints(distance, lateral, dd, dl, &x, &y, &dx, &dy);
    return puff(false, x, y, dx, dy, variant, strength, life, spread);
}

void effectsDustEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t strength, int32_t life,
                     int32_t spread) {
    puff(true, x, y, dx, dy, 2, strength, life, spread);
}

void effectsDust(int32_t distance, int32_t lateral, int32_t dd, int32_t dl, int32_t strength,
                 int32_t life, int32_t spread) {
    if (!smokeAllowed()) return;
    int32_t x, y, dx, dy;
    worldPoints(distance, lateral, dd, dl, &x, &y, &dx, &dy);
    puff(true, x, y, dx, dy, 2, strength, life, spread);
}

void effectsSparks(int32_t distance, int32_t lateral, int32_t height, int32_t dd, int32_t dl,
                   int32_t strength) {
    if (!smokeAllowed()) return;
    const TrackPose p0 = trackPoint(distance, lateral, height);
    const TrackPose p1 = trackPoint(distance + dd, lateral + dl, height);
    const int32_t ex = p1.x - p0.x, ey = p1.y - p0.y, ez = p1.z - p0.z;
    // One spark per 1500 of strength, at most four: 4000 gives two, and below 1500 there are none.
    int32_t n = strength / 1500;
    if (n > 4) n = 4;
    for (int32_t i = 0; i < n; ++i) {
        Particle* p = take();
        if (!p) return;
        p->kind = PK_SPARK;
        p->vx = ex * 2 / 5 + int32_t(rnd() % 2000) - 1000;
        p->vy = ey * 2 / 5 + int32_t(rnd() % 2000) - 1000;
        p->vz = ez * 2 / 5 + int32_t(rnd() % 1500) - 500;
        // Sets each spark back by a random part of the motion, so they form a trail and not a
        // clump. Distance and lateral stay those of the given point until the first step looks
        // them up.
        const int64_t back = rnd() & 1023;
        p->x = p0.x - int32_t(ex * back / 1024);
        p->y = p0.y - int32_t(ey * back / 1024);
        p->z = p0.z - int32_t(ez * back / 1024);
        p->distance = wrapDistance(distance);
        p->lateral = lateral;
        p->height = height;
        // The first step raises this to 0, so the animation starts at its first frame.
        p->frame = -1;
        p->life = 2 + int32_t((rnd() >> 3) & 3);
    }
}

// A loose wheel or part starts at a world point with its world heading, raised above the
// track there.
void looseAt(Particle* p, const RaceCar* car, int32_t x, int32_t y) {
    const Spot at = spotAt(x, y, car->sectionHint);
    p->section = at.section;
    p->x = x, p->y = y, p->z = at.surface + DEBRIS_LIFT;
    p->distance = at.distance;
    p->lateral = at.lateral;
    p->height = DEBRIS_LIFT;
}

void effectsLooseWheel(RaceCar* car, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vz,
                       BinaryAngle heading, BinaryAngle a2) {
    if (!validSlot(car)) return;
    Particle* p = take();
    if (!p) return;
    p->kind = PK_WHEEL;
    looseAt(p, car, x, y);
    p->vx = vx, p->vy = vy, p->vz = vz;
    p->a1 = int32_t(heading);
    p->a2 = int32_t(a2);
    // The initial spin comes from vx; near the ground step replaces it by one that follows the
    // speed.
    p->r2 = wrapMul(vx, -854550);
    p->frame = car->slot;
    p->life = 150;
}

void effectsLoosePart(RaceCar* car, int32_t part, int32_t x, int32_t y, BinaryAngle heading,
                      int32_t vx, int32_t vy, int32_t vz) {
    // Kinds past the last damage part index nothing.
    if (!validSlot(car) || part < 0 || part > 16) return;
    Particle* p = take();
    if (!p) return;
    // The part number is carried in the kind, since frame holds the car slot; particleDraw
    // subtracts it out again.
    p->kind = PK_BODY_PART + part;
    looseAt(p, car, x, y);
    p->vx = vx, p->vy = vy, p->vz = vz;
    p->a1 = int32_t(heading);
    // The three rates share one budget of 0x40000000, a quarter turn per step. A draw of
    // 0x10000000 makes r1 -0x10000000 and leaves 0x30000000, which is split at random between r2
    // and r3.
    p->r1 = int32_t(rnd() & 0x3FFFFFFF) - 0x20000000;
    const uint32_t left = uint32_t(0x40000000 - (p->r1 + 0x20000000));
    const uint32_t share = left ? rnd() % (left + 1) : 0;
    p->r2 = int32_t(share);
    p->r3 = int32_t(left - share);
    p->frame = car->slot;
    p->life = 150;
    p->section = car->sectionHint;
}

void particlesUpdate(void) {
    for (int16_t i = s.head; i >= 0;) {
        Particle& p = s.p[i];
        // Read before the step, because release links the slot into the free list. Particles
        // emitted during the walk go in at the head, behind it, so new slots are first stepped on
        // the next update.
        const int16_t next = p.next;
        step(p);
        // Tested before counting down, so a particle with a life of n gets n + 1 steps unless its
        // step changes the life.
        if (p.life <= 0)
            release(i);
        else
            --p.life;
        i = next;
    }
}

// Motion between simulation steps: no track lookup, contact, drag or ageing, so distance, lateral
// and height stay as the last step left them.
void particlesHalfStep(void) {
    for (int16_t i = s.head; i >= 0; i = s.p[i].next) halfMove(s.p[i]);
}
