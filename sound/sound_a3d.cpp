// The 16-bit 3D driver: opening and closing the spatial device, the deferred setters and the
// service pass that applies them.
#include "sound/sound_local.h"

#include "platform/audio/audio.h"
#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <new>

namespace {

// The one driver object, reached through soundA3D(). Its calls go in the order Open, Init, the
// setters, Close. The setters only change fields here; the device hears of them when Service runs.
sndDriverA3D a3dDriver;

// A plain function, so that GetServiceFunction can hand it out as a callback; a member function
// would need an object with it.
void a3dService() {
    a3dDriver.Service();
}

// The fixed 3D parameter of each sample type: how fast its sound falls with distance.
constexpr double kFixed3D[SOUND_TYPES] = {1.0, 0.1, 0.1, 0.25, 1.0, 1.0, 0.1, 0.45, 1.0, 1.0};

// Sources quieter than this are stopped instead of being played unheard. On the 0 to 0x7FFF scale
// the border lies between 655 (0.01999, stopped) and 656 (0.02002, played).
constexpr double kMinGain = 0.02;

} // namespace

sndDriverA3D& soundA3D() {
    return a3dDriver;
}

bool sndDriverA3D::Register() {
    return true;
}

// Creates the device and the geometry object and resets the type table, but starts nothing: Init
// does that and needs device_ and geometry_ from here. The current folder is the home directory
// afterwards. If the geometry cannot be allocated, device_ stays set until Close releases it.
bool sndDriverA3D::Open(int32_t rate, int32_t bits) {
    if (soundHostIsMainThread())
        DebugPrintf("sndDriverA3D::Open() called from the foreground thread\n");
    if (!libfileChDir(homedir)) {
        _Error("Cannot change to the home directory\n");
        return false;
    }
    device_ = spatialCreate();
    if (!device_) {
        _Error("A3dCreate() failed for the A3D interface.  Error code %x\n", 1u);
        return false;
    }
    geometry_ = new (std::nothrow) sndGeometry(device_);
    if (!geometry_) {
        _Error("Error - sndGeometry() constructor mem allocation failed\n");
        return false;
    }
    for (int t = 0; t < SOUND_TYPES; ++t) {
        types_[t] = SoundTypeParams{};
        types_[t].fixed3D = kFixed3D[t];
    }
    rate_ = rate;
    bits_ = bits;
    // Counting from 0 makes the first Service call after opening an idle one and the second the
    // first full pass.
    serviceCalls_ = 0;
    return true;
}

bool sndDriverA3D::Init(int32_t level) {
    if (!device_) return false;
    // Only bit 3 of level counts: 8 and 12 pass true, 7 passes false.
    if (!spatialInit(device_, (level & 8) != 0)) {
        _Error("Init() failed for the A3D interface\n");
        _Error("Error - Init() failed in sndDriverA3D::Open\n");
        return false;
    }
    // Kept for FeatureEnable, which refuses 3D when the device offers no reflections.
    reflections_ = spatialReflectionsAvailable(device_);
    if (!spatialSetExclusive(device_, soundHostMainWindow(), true)) {
        _Error("Error - SetCooperativeLevel() failed for the A3D interface\n");
        return false;
    }
    spatialSetMaxSources(device_, SOUND_SLOTS);
    // The master volume ramps up from silence as a session begins.
    masterGain_ = 0;
    // The device gets its gain of 0 directly on the next line, so nothing is pending. Output stays
    // silent until MasterVolumeSet brings a value above 0 and a service pass applies it.
    masterDirty_ = false;
    spatialSetOutputGain(device_, 0);
    spatialSetEqualizer(device_, 1.0);
    spatialFrameClear(device_);
    if (!geometry_->Init()) {
        _Error("Error - sndGeometry::Init() failed\n");
        return false;
    }
    permanent_ = spatialSourceCreate(device_, 0);
    initialised_ = true;
    return true;
}

// Row t of the table serves sample type t; row 0 is not read, so type 0 keeps what Open gave it.
// The scaled volume is worked out again because its scale may have changed, and marking it makes
// the next pass set the gain of each source of that type.
bool sndDriverA3D::SetTypeParameters(const SoundTweakRow* table) {
    for (int t = 1; t < SOUND_TYPES; ++t) {
        SoundTypeParams& p = types_[t];
        p.volumeScale = table[t].volumeScale;
        p.param3D[0] = table[t].param3D1;
        p.param3D[1] = table[t].param3D2;
        p.scaledVolume = p.typeVolume * p.volumeScale;
        p.scaledDirty = true;
    }
    return true;
}

// Takes things down in reverse: the geometry, which was built on the device, then the sources, and
// the device last. The lock is held until the return. The null checks let it run after an Open or
// Init that stopped halfway, and clearing device_ turns later Service calls into no-ops.
bool sndDriverA3D::Close() {
    SoundMainThreadLock lock;
    delete geometry_;
    geometry_ = nullptr;
    DestroyAll();
    if (permanent_) spatialSourceRelease(permanent_);
    permanent_ = nullptr;
    if (device_) {
        spatialSetExclusive(device_, soundHostMainWindow(), false);
        spatialRelease(device_);
    }
    device_ = nullptr;
    initialised_ = reflections_ = threeD_ = false;
    geometryUsers_ = 0;
    return true;
}

SoundServiceFunction sndDriverA3D::GetServiceFunction() {
    return a3dService;
}

bool sndDriverA3D::GetCaps(SosCaps* caps) {
    SpatialCaps c{};
    // The device's answer only shows that it responds; the values reported come from Open's bits
    // and fixed entries.
    if (!device_ || !spatialGetCaps(device_, &c)) return false;
    caps->bitsPerSample = bits_;
    caps->stereo = true;
    caps->name = "3D sound, 16 bit";
    return true;
}

bool sndDriverA3D::FeatureQuery(int32_t feature) {
    switch (feature) {
    case 1: return geometryUsers_ > 0;
    case 2: return true;
    case 8: return threeD_;
    default: return false;
    }
}

// Feature 8 is the only one that can be switched, and only after a successful Init on a device
// with reflections. Each success adds a geometry user, which is what feature 1 reports.
bool sndDriverA3D::FeatureEnable(int32_t feature) {
    if (feature != 8 || !initialised_ || !reflections_) return false;
    spatialGeometryEnable(device_, true);
    threeD_ = true;
    ++geometryUsers_;
    return true;
}

bool sndDriverA3D::FeatureDisable(int32_t feature) {
    if (feature != 8) return false;
    if (device_) spatialGeometryEnable(device_, false);
    threeD_ = false;
    if (geometryUsers_ > 0) --geometryUsers_;
    return true;
}

// ---- setters: each only stores the value and marks it for the next service pass ----

bool sndDriverA3D::MasterVolumeSet(int32_t volume) {
    // Clamping first keeps the gain within 0 to 1: -5 gives 0, 0x7FFF gives exactly 1.0.
    double g = std::clamp(volume, 0, 0x7FFF) / 32767.0;
    if (g != masterGain_) {
        masterGain_ = g;
        masterDirty_ = true;
    }
    return true;
}

bool sndDriverA3D::TypeVolumeSet(int32_t type, int32_t volume) {
    if (type < 0 || type >= SOUND_TYPES) return false;
    SoundTypeParams& p = types_[type];
    double v = std::clamp(volume, 0, 0x7FFF) / 32767.0;
    if (v != p.typeVolume) {
        p.typeVolume = v;
        p.typeDirty = true;
    }
    // The product is compared separately from the type volume, since it is the value Service
    // multiplies into each source's gain.
    double scaled = p.typeVolume * p.volumeScale;
    if (scaled != p.scaledVolume) {
        p.scaledVolume = scaled;
        p.scaledDirty = true;
    }
    return true;
}

bool sndDriverA3D::SampleVolumeSet(int32_t driverSample, int32_t volume) {
    sndSource* s = source(driverSample, "SampleVolumeSet");
    if (!s) return false;
    double g = std::clamp(volume, 0, 0x7FFF) / 32767.0;
    if (g != s->gain) {
        s->gain = g;
        s->gainDirty = true;
    }
    return true;
}

bool sndDriverA3D::SamplePanSet(int32_t driverSample, uint32_t pan) {
    sndSource* s = source(driverSample, "SamplePanSet");
    if (!s) return false;
    // Only the low 16 bits count. The side panned away from fades while the other stays at 1.0:
    // 0x8000 gives 1.0 on both, 0x4000 gives left 1.0 and right 0.5, 0xFFFF gives left 0 and right
    // 1.0.
    pan &= 0xFFFF;
    double left = 1.0, right = 1.0;
    if (pan > 0x8000)
        left = (0xFFFF - pan) / 32768.0;
    else
        right = pan / 32768.0;
    if (left != s->panLeft || right != s->panRight) {
        s->panLeft = left;
        s->panRight = right;
        s->panDirty = true;
    }
    return true;
}

bool sndDriverA3D::SampleRateSet(int32_t driverSample, int32_t rate) {
    sndSource* s = source(driverSample, "SampleRateSet");
    if (!s || rate_ <= 0) return false;
    // Pitch is a ratio to the driver's rate, held between two octaves down and one up. With a
    // driver rate of 22050, 11025 gives 0.5 and 88200 is cut to 2.0. The check above also keeps
    // the division from meeting a rate of 0.
    double ratio = std::clamp(static_cast<double>(rate) / rate_, 0.25, 2.0);
    if (ratio != s->pitch) {
        s->pitch = ratio;
        s->pitchDirty = true;
    }
    return true;
}

bool sndDriverA3D::Sample3DPosSet(int32_t driverSample, const FixVec* p) {
    sndSource* s = source(driverSample, "Sample3DPosSet");
    if (!s) return false;
    // The game's z is up; the device's y is.
    double x = p->x / SOUND_UNITS_PER_METRE, y = p->z / SOUND_UNITS_PER_METRE,
           z = -p->y / SOUND_UNITS_PER_METRE;
    if (x != s->x || y != s->y || z != s->z) {
        s->x = x;
        s->y = y;
        s->z = z;
        s->positionDirty = true;
    }
    return true;
}

bool sndDriverA3D::ListenerSet(const SoundListener* l) {
    // Must use the same axis mapping as Sample3DPosSet, or sources would sit wrongly around the
    // listener. Negating y makes the swap a rotation, not a mirror image, so left and right stay
    // put: 10 m along y and 2 m up becomes (0, 2, -10).
    double pos[3] = {l->position.x / SOUND_UNITS_PER_METRE, l->position.z / SOUND_UNITS_PER_METRE,
                     -l->position.y / SOUND_UNITS_PER_METRE};
    // Binary angle to degrees, with a quarter turn taken off; the signed cast gives -180 up to
    // just under 180. Heading 0x40000000 gives 0, heading 0 gives -90.
    double yaw = static_cast<int32_t>(l->heading - 0x40000000u) * 180.0 / 2147483648.0;
    if (!std::equal(pos, pos + 3, listenerPos_) || yaw != listenerAngles_[0]) {
        std::copy(pos, pos + 3, listenerPos_);
        listenerAngles_[0] = yaw;
        listenerAngles_[1] = listenerAngles_[2] = 0;
        listenerDirty_ = true;
    }
    return true;
}

// Goes by the flags, so a one-shot that has run out still counts until a service pass notices it.
bool sndDriverA3D::SamplesPlaying(int32_t* outCount) {
    int32_t n = 0;
    for (const sndSource* s : slots_)
        if (s && s->playing && !s->stopped) ++n;
    *outCount = n;
    return true;
}

// ---- the service pass ----

void sndDriverA3D::Service() {
    if (!device_) return;
    // One pass in two: the tick runs at 30 a second, the driver at 15.
    if (++serviceCalls_ & 1) return;
    if (masterDirty_) {
        spatialSetOutputGain(device_, masterGain_);
        masterDirty_ = false;
    }
    if (listenerDirty_) {
        if (!spatialListenerSetPosition(device_, listenerPos_[0], listenerPos_[1], listenerPos_[2]))
            _Error("Error - SetPosition3f() failed in UpdateSetMicrophone()\n");
        if (!spatialListenerSetOrientationAngles(device_, listenerAngles_[0], listenerAngles_[1],
                                                 listenerAngles_[2]))
            _Error("Error - SetOrientationAngles3f() failed in UpdateSetMicrophone()\n");
        listenerDirty_ = false;
    }
    for (int i = 0; i < SOUND_SLOTS; ++i) {
        sndSource* s = slots_[i];
        if (!s) continue;
        // Starts a loaded source that is loud enough and either not playing or a stopped loop. A
        // loop silenced by the next branch therefore resumes once its gain is back, while a
        // one-shot marked both playing and stopped is not started again.
        if ((!s->playing || (s->stopped && s->loop)) && s->loaded && s->gain >= kMinGain) {
            startSource(s);
        } else if (s->playing && !s->stopped && s->gain < kMinGain) {
            stopSource(s, true);
        } else if (s->playing && !s->stopped && !s->loop && !s->streaming &&
                   !spatialSourceIsPlaying(s->source)) {
            // A one-shot has played out.
            stopSource(s, true);
        }
        const SoundTypeParams& t = types_[s->type];
        // Comes after the start and stop decisions so that the gain matches the new state; a
        // stopped source gets 0. A scaled type volume of 0.4 and a source gain of 0.5 give 0.2.
        if (t.scaledDirty || s->gainDirty || s->stateDirty) {
            double g = s->playing && !s->stopped ? t.scaledVolume * s->gain : 0.0;
            if (!spatialSourceSetGain(s->source, g))
                _Error("Error - SetGain() failed in UpdateSetVolume()\n");
            s->gainDirty = s->stateDirty = false;
        }
        // Pan is for 2D sources and position for 3D ones. The mark of the unused kind is kept, so
        // the stored value is applied if the source changes over.
        if (!s->is3D && s->panDirty) {
            if (!spatialSourceSetPanValues(s->source, s->panLeft, s->panRight))
                _Error("Error - SetPanValues() failed in UpdateSetPan()\n");
            s->panDirty = false;
        }
        if (s->pitchDirty) {
            spatialSourceSetPitch(s->source, s->pitch);
            s->pitchDirty = false;
        }
        if (s->is3D && s->positionDirty) {
            if (!spatialSourceSetPosition(s->source, s->x, s->y, s->z))
                _Error("Error - SetPosition3f() failed in UpdateSet3DPos()\n");
            s->positionDirty = false;
        }
        // Last: the stream function may stop and delete the source.
        if (s->streaming && s->playing && !s->stopped) serviceStream(s);
    }
    // Cleared only after the loop, because several sources can share a type and each must see the
    // mark.
    for (SoundTypeParams& t : types_) t.typeDirty = t.scaledDirty = false;
    if (geometryOn()) PolyListRenderAll();
    // The geometry has to be rendered before the flush to belong to this frame. The clear then
    // prepares the next frame, as Init did for the first.
    spatialFrameFlush(device_);
    spatialFrameClear(device_);
}

// ---- geometry: nothing while it is off ----

bool sndDriverA3D::PolyListCreate(int32_t* outList, int32_t kind) {
    *outList = 0;
    // With geometry off this reports success and list 0, so callers need no separate path; the
    // other list and polygon calls likewise return true.
    return !geometryOn() || geometry_->PolyListCreate(outList, kind);
}
bool sndDriverA3D::PolyListDestroy(int32_t list) {
    return !geometryOn() || geometry_->PolyListDestroy(list);
}
bool sndDriverA3D::PolyListAddList(int32_t list) {
    return !geometryOn() || geometry_->PolyListAddList(list);
}
bool sndDriverA3D::PolyListClear(int32_t list) {
    return !geometryOn() || geometry_->PolyListClear(list);
}
bool sndDriverA3D::PolyListDestroyAll() {
    if (geometryOn()) geometry_->PolyListDestroyAll();
    return true;
}
bool sndDriverA3D::PolyListRespecify(int32_t list) {
    return !geometryOn() || geometry_->PolyListRespecify(list);
}
bool sndDriverA3D::PolyListRenderAll() {
    return !geometryOn() || geometry_->PolyListRenderAll();
}
bool sndDriverA3D::PolygonAdd(int32_t id, int32_t list, int32_t count, const FixVec* vertices,
                              int32_t kind) {
    return !geometryOn() || geometry_->PolygonAdd(id, list, count, vertices, kind);
}
bool sndDriverA3D::PolygonRemove(int32_t id, int32_t list) {
    return !geometryOn() || geometry_->PolygonRemove(id, list);
}
