// A sample track drawn through a rasteriser library (see w3d_scene.h).
#include "tests/world3d/w3d_scene.h"

#include "app/app.h"
#include "platform/os/os.h"
#include "sim/data/data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace w3dscene {

namespace {

// Brings up a window, a rasteriser library, a screen mode and a track, draws frames from a camera
// and reads the back buffer out as pixels to hash or save. Scene::Begin has to succeed before
// anything is drawn, and it calls End itself when a step fails. Draw and DrawFrom work out both a
// world position and a track position for their camera and meet in DrawAt, which holds the back
// buffer's lock for the whole frame; Pixels takes a lock of its own.
OsLResult sceneProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

// The track's palette: the conversion palette for its textures and the current palette for
// its flat colours, as the track loader and the driving screen set them. The picture stays
// loaded, one per library (their records differ): the library keeps pointing at its palette.
std::vector<std::pair<std::string, Bitmap*>> s_palettePictures;

// The conversion palette is set on every call, but the picture is loaded only until one load
// succeeds for that library, then reused. Success needs both.
bool usePalette(const char* name, const char* library) {
    Bitmap* s_palettePicture = nullptr;
    for (const auto& p : s_palettePictures)
        if (p.first == library) s_palettePicture = p.second;
    file_tag* f = nullptr;
    // A library without the conversion palette (vexglide) samples textures through the
    // current palette.
    bool converted = true;
    if (g_rasterProcs.bitmapSetConversionPalette) {
        if (!libfileOpenRead(&f, name)) return false;
        converted = bitmapSetConversionPalette(f);
        libfileClose(f);
    }
    if (!s_palettePicture) {
        // The file is opened afresh because the handle used for the conversion palette is already
        // closed.
        if (!libfileOpenRead(&f, name)) return false;
        const bool loaded = bitmapLoad(&s_palettePicture, f, false);
        libfileClose(f);
        if (!loaded) s_palettePicture = nullptr;
        if (s_palettePicture) s_palettePictures.emplace_back(library, s_palettePicture);
    }
    if (s_palettePicture) paletteSetCurrentFromBitmap(s_palettePicture, 0, 256);
    return converted && s_palettePicture;
}

// On failure *out is left as it was, so a Scene member stays null and End does not release it.
bool reference(Obj3d** out, const char* name) {
    void* o = nullptr;
    if (!ObjReference::ReferenceByName(&o, OBJREF_MODEL, name, nullptr)) return false;
    *out = static_cast<Obj3d*>(o);
    return true;
}

} // namespace

bool Scene::Begin(const std::string& home, int32_t modeWidth, const char* name, std::string* error,
                  const char* library) {
    world3dWire(); // as the program does at start
    setenv("SORVIK_HOME", home.c_str(), 1);
    // The reason is stored first, then End takes down what was started, so End has to cope with a
    // Begin that stopped at any step.
    auto fail = [&](const char* why) {
        *error = why;
        End();
        return false;
    };
    if (!fileBegin() || !libfileBegin(nullptr)) return fail("vexcore");
    if (!rasterLoadDll(library)) return fail(library);
    osRegisterClass("W3dScene", sceneProc);
    window_ = osCreateWindow("W3dScene", "world3d", OS_WS_POPUP, 0, 0, 800, 600);
    if (!window_) return fail("window");
    setFxAA(1);
    if (!ScreenBegin(window_, 1)) return fail("ScreenBegin");
    if (const char* why = beginDevice(modeWidth)) return fail(why);
    if (!windowInit()) return fail("windowInit");
    if (!trackListBuild()) return fail("track list");
    const int i = trackFindByName(name);
    if (i < 0) return fail("track");
    trackSetCurrent(i);
    // The track's files are named without a folder from here on, so this must come before they are
    // loaded.
    if (!trackChDir()) return fail("track folder");
    const std::string base = name;
    if (!trackTextLoad((base + ".txt").c_str()) || !trackLoadTrk((base + ".trk").c_str()))
        return fail("geometry");
    if (!usePalette("sunny.pcx", library)) return fail("palette");
    if (!reference(&sky, "sky.3do") || !reference(&horizon, "horiz.3do") ||
        !reference(&track, (base + ".3do").c_str()))
        return fail("models");
    ObjPrimitive* root = track->Root();
    // When the model's root is a group, its first item is what the track drawing gets as root.
    if (root && root->Type() == OBJ_GROUP) root = ObjGROUP::Item(root, 0);
    trackSetRoot(root);
    if (!flaggerBegin()) return fail("flagger");
    return true;
}

// The device and the screen mode of that width, its deepest row; the reason when one fails.
const char* Scene::beginDevice(int32_t modeWidth) {
    RasterStartBlock start{window_, {0, 0, 0, 0}, sceneProc};
    if (!rasterBegin(0, 1, &start)) return "rasterBegin";
    ScreenMode m, found;
    int32_t bits = 0;
    if (!screenGetFirstMode(&m)) return "modes";
    do {
        // Keeps the deepest row of the wanted width: with 8-bit and 16-bit rows at 640, bits goes
        // 0, 8, 16 and the second row is found. Rows of equal depth keep the first, and bits still
        // 0 after the loop means no row had that width.
        if (m.width == modeWidth && m.bitsPerPixel > bits) {
            found = m;
            bits = m.bitsPerPixel;
        }
    } while (screenGetNextMode(&m));
    if (!bits) return "mode";
    m = found;
    if (!screenBegin(&m)) return "screenBegin";
    // Set only once the screen has begun, since End uses it to decide whether the window and
    // screen need ending.
    begun_ = true;
    width = m.width;
    height = m.height;
    return nullptr;
}

bool Scene::RestartDevice(std::string* error) {
    if (!begun_) {
        *error = "no device begun";
        return false;
    }
    screenEnd();
    begun_ = false;
    rasterEnd();
    // width still holds the ended mode's width, so the same width is looked up again.
    if (const char* why = beginDevice(width)) {
        *error = why;
        return false;
    }
    return true;
}

void Scene::End() {
    flaggerEnd();
    // The root points into the track model, so it is cleared before that model is released below.
    trackSetRoot(nullptr);
    for (Obj3d** m : {&track, &horizon, &sky}) {
        if (*m) ObjReference::Release(OBJREF_MODEL, *m);
        *m = nullptr;
    }
    trackFreeTrk();
    if (begun_) {
        windowClose();
        windowEnd();
        screenEnd();
        begun_ = false;
    }
    // The table entry is tested rather than begun_, because the library can be bound without a
    // screen mode having begun.
    if (g_rasterProcs.rasterEnd) rasterEnd();
    osShutdown();
    window_ = nullptr;
}

void Scene::Draw(const Camera& c, const std::function<void()>& queue) {
    TrackPose p{};
    DtoXYZ(&p, c.distance, c.lateral);
    // The camera's height is given in feet above the track, so it is scaled to track units and
    // added to the track's own z.
    const int32_t z = p.z + int32_t(c.heightFeet * TRACK_UNITS_PER_FOOT);
    BinaryAngle heading = p.heading + c.heading, pitch = c.pitch;
    if (c.aim) {
        const int32_t dx = c.target[0] - p.x, dy = c.target[1] - p.y, dz = c.target[2] - z;
        // Aiming replaces both angles with world bearings to the target, so neither the track's
        // heading nor the camera's is added. The pitch is taken from the horizontal distance and
        // the height difference.
        heading = fixAtan2(dx, dy);
        pitch = fixAtan2(int32_t(fixHypot(dx, dy)), dz);
    }
    // DrawAt subtracts the track's heading again, so for a camera without aim the relative heading
    // comes back to c.heading.
    DrawAt(CameraRecord{p.x, p.y, z, heading, pitch, 0, c.fieldOfView}, c.distance, c.lateral,
           p.heading, queue, {});
}

void Scene::DrawFrom(const CameraRecord& c, const std::function<void()>& queue,
                     const std::function<void()>& after) {
    TrackCoord at{};
    // The world position is turned into a distance and lateral, and those back into a pose, only
    // to learn the track's heading under the camera.
    XYZtoDFromLast(&at, c.x, c.y, c.z);
    TrackPose under{};
    DtoXYZ(&under, at.distance, at.lateral);
    DrawAt(c, at.distance, at.lateral, under.heading, queue, after);
}

void Scene::DrawAt(const CameraRecord& c, int32_t distance, int32_t lateral,
                   BinaryAngle trackHeading, const std::function<void()>& queue,
                   const std::function<void()>& after) {
    // When the lock fails the frame is skipped, and neither queue nor after is called.
    if (!lockBitmap()) return;
    Bitmap* back = screenGetBackBuffer();
    fillRect(back, 0, 0, 0, width, height);
    windowSetProjection(windowCurrent(), width / 2, height / 2, c.fieldOfView);
    viewPushMatrix(c.x, c.y, c.z, c.heading, c.pitch, c.roll);
    Clipper* k = activeClipper;
    // The sky and then the horizon go first, so that the track and the queued objects are painted
    // over them.
    sky->Draw(k, 0);
    horizon->Draw(k, 0);
    drawQueueBegin(distance, lateral, c.z, c.heading);
    // The callback has to run between drawQueueBegin and the flush below, or its objects miss this
    // frame.
    if (queue) queue();
    trackDrawSections(c.x, c.y, c.z, distance, c.heading - trackHeading);
    if (mirrorsActive())
        drawQueueFlushView(distance, c.heading - trackHeading);
    else
        drawQueueFlushAround(distance);
    // Popped before after runs, so what it draws does not inherit the main camera; the back buffer
    // is still locked for it.
    viewPopMatrix();
    if (after) after();
    unlockBitmap();
}

void Scene::DrawWith(BinaryAngle fieldOfView, const std::function<void()>& draw) {
    if (!lockBitmap()) return;
    fillRect(screenGetBackBuffer(), 0, 0, 0, width, height);
    windowSetProjection(windowCurrent(), width / 2, height / 2, fieldOfView);
    // No view matrix is pushed here, so the callback sets up its own camera.
    draw();
    unlockBitmap();
}

std::vector<uint32_t> Scene::Pixels() const {
    std::vector<uint32_t> out;
    ScreenLock lock;
    if (!getScreenInternalLock(&lock) || !lock.pixels) return out;
    out.resize(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        // The pitch counts bytes, so the row is found on a byte pointer before it is read as
        // 16-bit pixels.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(lock.pixels) + size_t(y) * lock.pitch);
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t v = row[x];
            // Splits a 5-6-5 pixel and widens each part by repeating its top bits at the bottom,
            // so that full intensity becomes 255 and not 248 or 252. For example 0x8410 holds 16,
            // 32 and 16, which become 0x84, 0x82 and 0x84.
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            out[size_t(y) * width + x] =
                (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        }
    }
    freeScreenInternalLock(&lock);
    return out;
}

namespace {

// The value is inverted on entry and on return, so an earlier result can be passed as c to
// continue over more bytes.
uint32_t crc(const uint8_t* p, size_t n, uint32_t c = 0) {
    c = ~c;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, while the CRC below covers the type and the data; an empty
    // IEND has length 0 and a CRC over its four letters.
    be32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, crc(body.data(), body.size()));
}

} // namespace

Camera lapCamera(int frame, int frames) {
    Camera c;
    // The product is taken in 64 bits so that a long track times a high frame number does not
    // overflow. Frame 50 of 200 lands a quarter of the way round; frames must not be zero.
    c.distance = int32_t(int64_t(trackLength()) * frame / frames);
    c.lateral = lineLateralAt(LINE_RACE, c.distance);
    c.heightFeet = 3.8;
    return c;
}

namespace {

// The kit made for this process (tens of megabytes): removed when the process ends, so that
// runs of the benchmarks do not fill /tmp.
std::string s_madeHome;

void removeMadeHome() {
    std::error_code ec;
    if (!s_madeHome.empty()) std::filesystem::remove_all(s_madeHome, ec);
}

} // namespace

// Prefers the environment's folder, which is never removed here, then the one already made, and
// only then builds a new one.
std::string kitHome(const char* sourceDir) {
    if (const char* h = std::getenv("SORVIK_TEST_HOME")) return h;
    if (!s_madeHome.empty()) return s_madeHome;
    char tmpl[] = "/tmp/sorvik_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    s_madeHome = tmpl;
    std::atexit(removeMadeHome);
    char dir[4096];
    const std::string bin = osProgramDir(dir, sizeof dir) ? dir : ".";
    const std::string cmd = bin + "/datakit " + sourceDir + "/data " + tmpl + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        // A half-built kit is deleted and its name cleared, so a later call tries again and the
        // exit handler finds nothing to remove.
        removeMadeHome();
        s_madeHome.clear();
        return {};
    }
    return s_madeHome;
}

bool writePng(const std::string& path, int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    if (px.size() != size_t(w) * h) return false;
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (3 * w + 1));
    for (int32_t y = 0; y < h; ++y) {
        // Each row starts with filter type 0, meaning unfiltered bytes, which is the extra 1 in
        // the reserved size.
        raw.push_back(0);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = px[size_t(y) * w + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    // The Adler-32 sums of the zlib trailer: b must add the a already updated by this byte, so the
    // order matters.
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    for (size_t off = 0; off < raw.size();) {
        // A stored block's length field has 16 bits, so the data is cut at 65535. A 640 x 480
        // image has 922080 raw bytes: 14 full blocks and a last one of 4590, the only one flagged
        // final.
        const size_t n = std::min<size_t>(65535, raw.size() - off);
        z.push_back(off + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The length is followed by its complement, which decoders check.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(off), raw.begin() + long(off + n));
        off += n;
    }
    be32(z, b << 16 | a);
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    be32(ihdr, uint32_t(w));
    be32(ihdr, uint32_t(h));
    // Eight bits a channel, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write, and a failed flush
    // also counts as failure.
    return std::fclose(f) == 0 && ok;
}

// Takes all four bytes of each pixel, lowest first, with the product wrapping at 64 bits. Changing
// the byte order or the constants would invalidate every stored golden hash.
uint64_t frameHash(const std::vector<uint32_t>& px) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : px)
        for (int s = 0; s < 32; s += 8) h = (h ^ ((p >> s) & 0xFF)) * 1099511628211ull;
    return h;
}

} // namespace w3dscene
