// The effect objects of the "EFFECTS" folder, the snapshot of the live particles that the
// frame draws, each particle's drawing by kind, and the particles of a replay frame.
#include "world3d/fx_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

// Turns particles into draw records and draws them. particlesSnapshot copies the live pool into
// records, particlesQueueDraw hands these to the draw queue, and particleDraw draws one particle
// from its kind, frame, position and four values. Replay frames take the same path, with
// decodeReplay building the records from packed bytes. What the four values mean depends on the
// kind, so particlesSnapshot, decodeReplay and the draw functions must agree on it. effectsBegin
// has to load the models first, and it sets g_effects3d before that because the choice of model
// files depends on it.
Mip* g_skidMip = nullptr;

namespace {

constexpr int32_t SMOKE_FRAMES = 21;
constexpr int32_t SPARK_FRAMES = 5;
// Loose wheels and parts come to rest 8400 above the track; the objects are drawn this much
// lower, so that what lies on the track touches it.
constexpr int32_t WHEEL_DRAW_DROP = 1400;
// A part at rest at 8400 is thus drawn at 1000, and a wheel at 7000.
constexpr int32_t PART_DRAW_DROP = 7400;

const uint32_t kPuffColours[3] = {0xF8F0FF, 0xB0A8B8, 0xB09880};
const uint32_t kSparkColours[SPARK_FRAMES] = {0xFFFFC090, 0xE8FFB080, 0xD0FFA068, 0xB0FF8850,
                                              0x80FF7030};

struct Effects {
    Obj3d* smoke = nullptr;
    Obj3d* dust = nullptr;
    Obj3d* flame = nullptr;
    Obj3d* sparks = nullptr;
    ParticleDrawRecord snapshot[PARTICLE_POOL];
    int32_t snapshotCount = 0;
    ParticleDrawRecord replay[PARTICLE_POOL];
    int32_t replayCount = 0;
} s;

// Clears the pointer as well, so releaseAll may run on a partly loaded or already released set.
void release(Obj3d** m) {
    if (*m) ObjReference::Release(OBJREF_MODEL, *m);
    *m = nullptr;
}

void releaseAll(void) {
    release(&s.sparks);
    release(&s.flame);
    release(&s.dust);
    release(&s.smoke);
    if (g_skidMip) ObjReference::Release(OBJREF_MIP, g_skidMip);
    g_skidMip = nullptr;
}

// The sprite an effect frame draws: the frame itself or below a transform or reference.
ObjPrimitive* spriteOf(ObjPrimitive* p) {
    // The depth limit ends the walk if references lead back to themselves; the result is then
    // null, as for a frame without a sprite.
    for (int32_t depth = 0; p && depth < 8; ++depth) {
        switch (p->Type()) {
        case OBJ_PATCHMAP: return p;
        case OBJ_DYNAMIC:
        case OBJ_TRANSFORM: p = static_cast<ObjDYNAMIC*>(p)->child; break;
        case OBJ_EXTERN: {
            ObjEXTERN* e = static_cast<ObjEXTERN*>(p);
            p = e->model ? e->model->Root() : nullptr;
            break;
        }
        default: return nullptr;
        }
    }
    return nullptr;
}

// Effect sprites stand upright on the screen, or stretch as streaks.
void setFlat(Obj3d* m) {
    for (int32_t i = 0; i < objRootCount(m); ++i) {
        ObjPrimitive* frame = objRootItem(m, i);
        ObjPrimitive* sprite = spriteOf(frame);
        if (!sprite) {
            DebugPrintf("Unhandled Effect Object Type %d in effectSetFlat\n",
                        frame ? frame->Type() : 0);
            continue;
        }
        ObjPATCHMAP* p = static_cast<ObjPATCHMAP*>(sprite);
        if (p->sprite) p->sprite->mode = 1;
    }
}

// On failure *out is left as it was, which after releaseAll is null.
bool load(Obj3d** out, const char* accelerated, const char* flat) {
    void* o = nullptr;
    if (!ObjReference::ReferenceByName(&o, OBJREF_MODEL, g_effects3d ? accelerated : flat, nullptr))
        return false;
    *out = static_cast<Obj3d*>(o);
    setFlat(*out);
    return true;
}

// The 3D models have one sprite for the whole animation; the flat ones have a root item per frame.
ObjPrimitive* frameOf(Obj3d* m, int32_t frame) {
    return objRootItem(m, g_effects3d ? 0 : frame);
}

void drawObjectAt(ObjPrimitive* obj, int32_t x, int32_t y, int32_t z, int32_t a1, int32_t a2,
                  int32_t a3) {
    Clipper* k = activeClipper;
    if (!obj || !k) return;
    if (viewPushObject(x, y, z, BinaryAngle(a1), BinaryAngle(a2), BinaryAngle(a3), 0x10000))
        obj->Draw(k, 0);
    // Popped whatever viewPushObject returned; its result decides only whether the object is
    // drawn.
    viewPopMatrix();
}

// Negating as unsigned also works for INT32_MIN, which gives 0x80000000.
uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}

void drawPuff(bool dust, int32_t frame, int32_t x, int32_t y, int32_t z, const int32_t v[4]) {
    if (frame < 0 || frame >= SMOKE_FRAMES) {
        DebugPrintf(dust ? "EFFECTS: DUST OUT OF RANGE\n" : "EFFECTS: SMOKE OUT OF RANGE\n");
        return;
    }
    ObjPrimitive* obj = frameOf(dust ? s.dust : s.smoke, frame);
    ObjPrimitive* sprite = spriteOf(obj);
    if (!sprite) return;
    // A flat puff's size may have run past the top of 32 bits and be negative, hence the
    // magnitude. A new flat smoke puff of 655360000 is drawn at 655360000 >> 16 = 10000, a new
    // dust puff of 1638400000 at 1638400000 >> 17 = 12500.
    const uint32_t size = magnitude(v[3]) >> (g_effects3d ? 14 : dust ? 17 : 16);
    const uint32_t a2 = uint32_t(v[1]);
    // The variant is the top byte, and the limit keeps it within the three colours: 0x02000000
    // gives 2, while 0x03000000 falls back to 0.
    const uint32_t variant = a2 <= 0x2FFFFFFu ? a2 >> 24 : 0;
    patchmapResize(sprite, size);
    // The top byte of v[0] becomes the top byte of the colour. A puff of strength 0xC000 starts
    // with v[0] = 0xC0000000 and, in variant 1, is drawn in 0xC0B0A8B8.
    patchmapSetBaseColor(sprite, (uint32_t(v[0]) & 0xFF000000u) | kPuffColours[variant]);
    drawObjectAt(obj, x, y, z, 0, 0, 0);
}

void drawSegment(bool dust, int32_t x, int32_t y, int32_t z, const int32_t v[4]) {
    ObjPrimitive* obj = objRootItem(dust ? s.dust : s.smoke, 0);
    ObjPrimitive* sprite = spriteOf(obj);
    if (!sprite) return;
    // Packed by particlesSnapshot or decodeReplay: the variant in bits 24 and 25, the fade in bits
    // 16 to 23, the size in the low 16 bits.
    const uint32_t packed = uint32_t(v[3]);
    const uint32_t variant = (packed >> 24) & 3;
    patchmapResize(sprite, (packed & 0xFFFF) * (g_effects3d ? 4 : 1));
    // The shift by 8 moves the fade into the top byte and pushes the variant out: 0x02C01200 gives
    // 0xC0000000, to which the colour of variant 2 is added.
    patchmapSetBaseColor(sprite,
                         (packed & 0xFFFF0000u) << 8 | kPuffColours[variant > 2 ? 0 : variant]);
    // For segments v holds the far end as a world point, so the near end is subtracted to get an
    // offset. Sparks carry an offset already.
    if (g_effects3d) patchmapSetSecondPosition(sprite, v[0] - x, v[1] - y, v[2] - z);
    drawObjectAt(obj, x, y, z, 0, 0, 0);
}

void drawSpark(int32_t frame, int32_t x, int32_t y, int32_t z, const int32_t v[4]) {
    // A spark is emitted with frame -1 and may be copied before its first step, so the frame is
    // clamped at both ends.
    const int32_t f = frame < 0 ? 0 : frame > 4 ? 4 : frame;
    if (!g_effects3d) {
        drawObjectAt(objRootItem(s.sparks, f), x, y, z, 0, 0, 0);
        return;
    }
    const uint32_t colour = kSparkColours[f];
    ObjPrimitive* obj = objRootItem(s.sparks, 0);
    // The sprite is stretched from the spark to one step's motion further on. A model without a
    // sprite gets a plain line over the same stretch.
    if (ObjPrimitive* sprite = spriteOf(obj)) {
        patchmapResize(sprite, 512);
        patchmapSetBaseColor(sprite, colour);
        patchmapSetSecondPosition(sprite, v[0], v[1], v[2]);
        drawObjectAt(obj, x, y, z, 0, 0, 0);
        return;
    }
    if (Clipper* k = activeClipper) {
        SourceVertex a{nullptr, x, y, z}, b{nullptr, x + v[0], y + v[1], z + v[2]};
        const int32_t mark = vertexPoolTop();
        k->DrawLine(&a, &b, colour);
        // Gives back the pool vertices taken while the line was drawn.
        vertexPoolSetTop(mark);
    }
}

bool carSlotOk(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS;
}

// Replay records: the bytes as little-endian fields.
int32_t u16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}
int32_t s16(const uint8_t* p) {
    return int16_t(uint16_t(u16(p)));
}
int32_t s24(const uint8_t* p) {
    // Shifting up and back down extends the sign: the bytes FF FF FF give -1.
    return int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
}
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t s10(uint32_t w, int shift) {
    // Ten bits from the given shift, sign extended, so 0x3FF gives -1 and the range is -512 to
    // 511.
    return int32_t((w >> shift) << 22) >> 22;
}

// Unpacks one replay record into the form particlesSnapshot makes. False means the record is to be
// skipped, because its kind is out of range or its car slot is.
bool decodeReplay(const uint8_t* r, ParticleDrawRecord* out) {
    const int32_t kind = r[0], frame = r[1];
    if (kind < PK_SMOKE || kind > PARTICLE_KIND_MAX) return false;
    // For wheels and body parts the second byte is a car slot and not an animation frame.
    if ((kind == PK_WHEEL || kind >= PK_BODY_PART) && !carSlotOk(frame)) return false;
    *out = ParticleDrawRecord{};
    out->item.kind = 1;
    out->item.particleKind = int16_t(kind);
    out->item.particleVariant = int16_t(frame);
    TrackPose p{};
    if (kind == PK_SPARK) {
        // Sparks are stored as world positions in units of 32. The draw queue also needs distance
        // and lateral, so these are looked up from the position.
        out->x = s24(r + 2) * 32;
        out->y = s24(r + 5) * 32;
        out->z = s16(r + 9) * 32;
        TrackCoord c{};
        XYZtoDFromLast(&c, out->x, out->y, out->z);
        out->distance = c.distance;
        out->lateral = c.lateral;
        out->v[0] = int8_t(r[11]) * 256;
        out->v[1] = int8_t(r[12]) * 256;
        return true;
    }
    // The other kinds are stored by track position. The three bytes are the upper 24 bits of the
    // distance; its low 8 bits are not kept.
    out->distance = int32_t(uint32_t(r[2] | r[3] << 8 | r[4] << 16) << 8);
    out->lateral = s16(r + 5) * 256;
    if (kind == PK_SMOKE_SEGMENT || kind == PK_DUST_SEGMENT) {
        const uint32_t w = u32(r + 7);
        // The height of a segment is not in the record, as smoke always rides 2000 above the
        // track. The word holds the far end's offset as three signed 10-bit fields in units of
        // 512, and the variant in its top two bits.
        out->height = 2000;
        DtoXYZAbove(&p, out->distance, out->lateral, out->height);
        out->x = p.x, out->y = p.y, out->z = p.z;
        out->v[0] = p.x + s10(w, 0) * 512;
        out->v[1] = p.y + s10(w, 10) * 512;
        out->v[2] = p.z + s10(w, 20) * 512;
        // The same layout as in particlesSnapshot, so drawSegment need not know where the record
        // came from.
        out->v[3] = int32_t((w >> 30) << 24 | uint32_t(r[13]) << 16 | uint32_t(r[11]) << 8);
        return true;
    }
    out->height = u16(r + 7) * 256;
    DtoXYZAbove(&p, out->distance, out->lateral, out->height);
    out->x = p.x, out->y = p.y, out->z = p.z;
    // Only the top byte of each angle is stored. For puffs these two values are the strength and
    // the variant, and the last byte is the size instead of a third angle.
    out->v[0] = int32_t(uint32_t(r[9]) << 24);
    out->v[1] = int32_t(uint32_t(r[10]) << 24);
    if (kind == PK_SMOKE || kind == PK_DUST)
        out->v[3] = int32_t(uint32_t(r[11]) << 24);
    else
        out->v[2] = int32_t(uint32_t(r[11]) << 24);
    return true;
}

} // namespace

bool effectsBegin(void) {
    g_effects3d = g_rasterProcs.screenIsAccelerated && screenIsAccelerated();
    effectsPoolReset();
    skidmarksResetAll();
    // The preference can only switch forced smoke on; if it was already on, it stays on.
    effectsSetForceSmoke(effectsGetForceSmoke() || g_prefs.forceSmoke);
    releaseAll();
    if (!libfileSetDrive(homedrivenum) || !libfileChDir(homedir) || !libfileChDir("EFFECTS")) {
        _Error("couldn't change to EFFECTS dir\n");
        return false;
    }
    const char* failure = nullptr;
    void* mip = nullptr;
    // The chain stops at the first file that fails, and what was loaded before it is released
    // below.
    if (!load(&s.smoke, "smoke3d.3do", "smoke.3do"))
        failure = "Could not load smoke effect\n";
    else if (!load(&s.dust, "dust3d.3do", "dust.3do"))
        failure = "Could not load dust effect\n";
    else if (!load(&s.flame, "flame.3do", "flame.3do"))
        failure = "Could not load flame effect\n";
    else if (!load(&s.sparks, "sparks3d.3do", "sparks.3do"))
        failure = "Could not load sparks effect\n";
    else if (!ObjReference::ReferenceByName(&mip, OBJREF_MIP, "skidmark.mip", nullptr))
        failure = "Could not load skidmark mip\n";
    else
        g_skidMip = static_cast<Mip*>(mip);
    // Goes back to the home directory on success and failure alike, before either return.
    libfileChDir(homedir);
    if (failure) {
        _Error("%s", failure);
        releaseAll();
        return false;
    }
    return true;
}

void effectsEnd(void) {
    releaseAll();
    s.snapshotCount = s.replayCount = 0;
}

// For a restart: the particles and marks go, the loaded models stay.
void effectsReset(void) {
    effectsPoolReset();
    skidmarksResetAll();
    s.snapshotCount = 0;
}

// Copies the pool by value, so what is drawn does not change when the particles move on.
void particlesSnapshot(void) {
    const Particle* live[PARTICLE_POOL];
    const int32_t n = particlesCopyActive(live, PARTICLE_POOL);
    for (int32_t i = 0; i < n; ++i) {
        const Particle& p = *live[i];
        ParticleDrawRecord& r = s.snapshot[i];
        r.item = DrawItem{1, int16_t(p.kind), int16_t(p.frame), nullptr};
        r.x = p.x, r.y = p.y, r.z = p.z;
        r.distance = p.distance, r.lateral = p.lateral, r.height = p.height;
        if (p.kind == PK_SMOKE_SEGMENT || p.kind == PK_DUST_SEGMENT) {
            r.v[0] = p.a1, r.v[1] = p.a2, r.v[2] = p.a3;
            // Keeps the top byte of fade and size. A size of 7328 << 14 has the top byte 7, is
            // stored as 7 << 8 = 1792 and is drawn by drawSegment at 4 * 1792 = 7168 in 3D.
            r.v[3] = int32_t(uint32_t(p.variant & 3) << 24 | (uint32_t(p.fade) >> 24) << 16 |
                             (uint32_t(p.size) >> 24) << 8);
        } else if (p.kind == PK_SPARK) {
            r.v[0] = p.vx, r.v[1] = p.vy, r.v[2] = p.vz, r.v[3] = p.size;
        } else {
            r.v[0] = p.a1, r.v[1] = p.a2, r.v[2] = p.a3, r.v[3] = p.size;
        }
    }
    s.snapshotCount = n;
}

int32_t particlesSnapshotRecords(const ParticleDrawRecord** out) {
    *out = s.snapshot;
    return s.snapshotCount;
}

void particleQueue(ParticleDrawRecord* r) {
    drawQueueAdd(&r->item, r->distance, r->lateral, r->height, r->x, r->y, r->z, r->v[0], r->v[1],
                 r->v[2], r->v[3]);
}

void particlesQueueDraw(void) {
    for (int32_t i = 0; i < s.snapshotCount; ++i) particleQueue(&s.snapshot[i]);
}

// A rejected record does not advance replayCount, so the next one overwrites its slot. Records
// past the pool size are dropped.
void replayParticlesDraw(const uint8_t* records, int32_t count) {
    s.replayCount = 0;
    if (!records) return;
    for (int32_t i = 0; i < count && s.replayCount < PARTICLE_POOL; ++i)
        if (decodeReplay(records + REPLAY_PARTICLE_BYTES * i, &s.replay[s.replayCount]))
            particleQueue(&s.replay[s.replayCount++]);
}

// v1 to v4 are the v[] of the draw record: angles for wheels, parts and flat sparks, the far end
// and packed look for segments, the motion for sparks.
void particleDraw(int32_t kind, int32_t frame, int32_t x, int32_t y, int32_t z, int32_t v1,
                  int32_t v2, int32_t v3, int32_t v4) {
    const int32_t v[4] = {v1, v2, v3, v4};
    switch (kind) {
    case PK_SMOKE: drawPuff(false, frame, x, y, z, v); return;
    case PK_DUST: drawPuff(true, frame, x, y, z, v); return;
    case PK_FLAT_SPARK:
        if (frame < 0 || frame >= SPARK_FRAMES) {
            DebugPrintf("EFFECTS: SPARKS OUT OF RANGE\n");
            return;
        }
        drawObjectAt(frameOf(s.sparks, frame), x, y, z, v1, v2, v3);
        return;
    case PK_FLAME:
        if (frame != 0) {
            DebugPrintf("EFFECTS: FLAME OUT OF RANGE\n");
            return;
        }
        drawObjectAt(objRootItem(s.flame, 0), x, y, z, 0, 0, 0);
        return;
    case PK_WHEEL:
        if (carSlotOk(frame))
            carLooseWheelDraw(frame, x, y, z - WHEEL_DRAW_DROP, BinaryAngle(v1), BinaryAngle(v2),
                              BinaryAngle(v3));
        return;
    case PK_SMOKE_SEGMENT: drawSegment(false, x, y, z, v); return;
    case PK_DUST_SEGMENT: drawSegment(true, x, y, z, v); return;
    case PK_SPARK: drawSpark(frame, x, y, z, v); return;
    default: break;
    }
    // Flying body parts, of damage parts up to 16, by car slot.
    if (kind < PK_BODY_PART || kind > PARTICLE_KIND_MAX || !carSlotOk(frame)) return;
    CDriver* d = rosterDriver(frame);
    if (!d) return;
    const int32_t part = kind - PK_BODY_PART;
    // The mask keeps the chassis inside the table, which needs CAR_MODEL_SETS to be a power of
    // two.
    ObjPrimitive* piece = carPartVariant[d->GetCarChassis() & (CAR_MODEL_SETS - 1)][part][2];
    const int32_t pose[6] = {x, y, z - PART_DRAW_DROP, v1, v2, v3};
    carDrawSubObject(frame, piece, pose);
}
