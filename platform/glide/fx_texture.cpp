// Texture units: each has its own texture memory, into which textures are downloaded in their
// texel layouts, and samples the texture its source names straight from that memory (through a
// cache of converted textures that forgets a texture once its bytes or palette change).
#include "platform/glide/fx_local.h"

#include <algorithm>
#include <cstring>

namespace fx {
namespace {

// Keeps texture bytes in each unit's memory and converts the texture a unit's source names only
// when drawing asks for it. fxTexSource just stores an address and layout; sampledTexture later
// picks the unit and calls convert, which reuses a cached conversion or builds one. Conversions
// are matched by address, levels, aspect, format and palette hash, so a palette change is noticed
// by itself, but code that writes texture memory must call forgetRange. Queued drawing may still
// use a conversion, so flushDrawing has to run before one is freed.
constexpr uint32_t kBoundary = 2u << 20; // a texture may not cross a 2 MB line of its unit
// Counted per unit; when a cache is this full, the next new conversion evicts the entry with the
// lowest lastUse.
constexpr size_t kCacheLimit = 512;

// Checks against the units the board has, not FX_MAX_UNITS, and returns null for the others, which
// callers must test.
Unit* unitOf(int32_t tmu) {
    Machine& m = machine();
    return tmu >= 0 && tmu < m.unitCount ? &m.units[tmu] : nullptr;
}

// Level numbers grow as textures shrink, so largeLod must not exceed smallLod. The later loops and
// the level array in convert rely on these bounds.
bool validInfo(const FxTexInfo* info) {
    return info && info->largeLod >= FX_LOD_256 && info->smallLod <= FX_LOD_1 &&
           info->largeLod <= info->smallLod && uint8_t(info->aspect) <= uint8_t(FxAspect::A1x8) &&
           uint8_t(info->format) <= uint8_t(FxTexFormat::Argb4444);
}

const char* formatName(FxTexFormat f) {
    // The order must follow FxTexFormat, since the enum value is the index.
    static const char* const names[] = {"intensity8", "p8",       "ap88",
                                        "rgb565",     "argb1555", "argb4444"};
    return names[size_t(f) < std::size(names) ? size_t(f) : 0];
}

// Each step multiplies the running value, so the position of an entry matters as well as its
// colour.
uint64_t hashPalette(const uint32_t* p) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 256; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

bool paletted(FxTexFormat f) {
    return f == FxTexFormat::P8 || f == FxTexFormat::Ap88;
}

SgTexelFormat texelFormat(FxTexFormat f) {
    switch (f) {
    case FxTexFormat::Intensity8: return SgTexelFormat::Intensity8;
    case FxTexFormat::P8: return SgTexelFormat::Index8;
    case FxTexFormat::Ap88: return SgTexelFormat::AlphaIndex88;
    case FxTexFormat::Rgb565: return SgTexelFormat::Rgb565;
    case FxTexFormat::Argb1555: return SgTexelFormat::Argb1555;
    case FxTexFormat::Argb4444: return SgTexelFormat::Argb4444;
    }
    return SgTexelFormat::Rgb565;
}

// The unit's source read from its memory into softgpu's layout.
Converted* convert(Unit& u) {
    const Source& s = u.source;
    const FxTexInfo& info = s.info;
    const uint32_t size =
        fxTexCalcMemRequired(info.smallLod, info.largeLod, info.aspect, info.format);
    // Added in 64 bits, as an address near the top of the 32-bit range would wrap and pass the
    // test.
    if (uint64_t(s.address) + size > u.memory.size()) return nullptr;
    // Direct-colour formats use 0, so loading a palette does not make their conversions stale.
    const uint64_t hash = paletted(info.format) ? u.paletteHash : 0;
    Machine& m = machine();
    const auto same = [&](const Converted* c) {
        return c->address == s.address && c->smallLod == info.smallLod &&
               c->largeLod == info.largeLod && c->aspect == info.aspect &&
               c->format == info.format && c->paletteHash == hash;
    };
    // Repeated draws with one texture end here, without searching the cache or advancing the use
    // clock.
    if (u.last && same(u.last)) return u.last;
    for (auto& c : u.cache)
        if (c->address == s.address && c->smallLod == info.smallLod &&
            c->largeLod == info.largeLod && c->aspect == info.aspect && c->format == info.format &&
            c->paletteHash == hash) {
            c->lastUse = ++m.useClock;
            u.last = c.get();
            return c.get();
        }
    // One slot for each level from 0 to 8, the longest chain validInfo lets through.
    SgImage levels[FX_LOD_1 + 1];
    const int32_t bpp = fxTexBytesPerTexel(info.format);
    uint32_t at = s.address;
    int32_t count = 0;
    for (FxLod lod = info.largeLod; lod <= info.smallLod; ++lod) {
        int32_t w, h;
        fxTexLevelSize(lod, info.aspect, &w, &h);
        // The level points straight into the unit's memory; rows are packed, so the stride is the
        // row's own byte count.
        levels[count++] = {u.memory.data() + at, w, h, w * bpp};
        // Levels follow each other without padding: for a square 256-texel P8 texture they start
        // at offsets 0, 65536, 81920 and so on.
        at += uint32_t(w * h * bpp);
    }
    uint32_t colours[256];
    // Palette entries are stored without alpha, so each is made opaque here.
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (u.palette[i] & 0xFFFFFF);
    SgTexelSource source;
    source.format = texelFormat(info.format);
    source.colors = colours;
    auto c = std::make_unique<Converted>();
    if (!sgTextureBuild(c->texture, source, levels, count)) return nullptr;
    c->address = s.address;
    c->size = size;
    c->smallLod = info.smallLod;
    c->largeLod = info.largeLod;
    c->aspect = info.aspect;
    c->format = info.format;
    c->paletteHash = hash;
    c->lastUse = ++m.useClock;
    // Worked out once per conversion, so a draw can learn it without scanning the texels.
    c->opaque = std::all_of(c->texture.texels.begin(), c->texture.texels.end(),
                            [](uint32_t t) { return t >> 24 == 255; });
    if (u.cache.size() >= kCacheLimit) {
        auto oldest = std::min_element(u.cache.begin(), u.cache.end(),
                                       [](auto& a, auto& b) { return a->lastUse < b->lastUse; });
        flushDrawing(); // it may be drawn with still
        u.cache.erase(oldest);
    }
    u.cache.push_back(std::move(c));
    // The cache holds unique_ptrs, so this pointer stays good when the vector grows or moves its
    // elements.
    u.last = u.cache.back().get();
    return u.last;
}

} // namespace

// Drops conversions that overlap the half-open range from address to end. One at 4096 of 1024
// bytes goes when byte 5000 is written, but stays for a write starting at 5120.
void forgetRange(Unit& u, uint32_t address, uint32_t size) {
    const uint64_t end = uint64_t(address) + size;
    flushDrawing();
    // Cleared even if its conversion survives; the next convert finds that one again in the cache.
    u.last = nullptr;
    std::erase_if(u.cache, [&](const std::unique_ptr<Converted>& c) {
        return c->address < end && uint64_t(c->address) + c->size > address;
    });
}

void forgetAll(void) {
    flushDrawing();
    for (Unit& u : machine().units) {
        u.last = nullptr;
        u.cache.clear();
    }
}

// With a single unit the answer is 0, whatever that unit's combine says.
int32_t sampledUnit(void) {
    const Machine& m = machine();
    // Unit 0 passes the next unit's output on when it scales the other input by one.
    if (m.unitCount > 1 && m.units[0].rgbFunction == FxFunc::ScaleOther &&
        m.units[0].rgbFactor == FxFactor::One)
        return 1;
    return 0;
}

// On a null return neither state nor opaque has been written. The returned texture belongs to the
// unit's cache and lasts until it is forgotten or evicted.
const SgTexture* sampledTexture(SgState* state, bool* opaque) {
    Machine& m = machine();
    if (m.unitCount < 1) return nullptr;
    Unit& u = m.units[sampledUnit()];
    if (!u.source.set) return nullptr;
    Converted* c = convert(u);
    if (!c) return nullptr;
    state->filter = u.magFilter == FxFilter::Bilinear ? SgFilter::Bilinear : SgFilter::Point;
    // A texture with a single level has nothing to choose between, so mipmapping stays off for it.
    state->mipmap = u.mipMode != FxMipMapMode::Disable && c->texture.levels > 1;
    state->addressU = u.clampS == FxClamp::Clamp ? SgAddress::Clamp : SgAddress::Wrap;
    state->addressV = u.clampT == FxClamp::Clamp ? SgAddress::Clamp : SgAddress::Wrap;
    *opaque = c->opaque;
    return &c->texture;
}

// Asks sampledUnit as sampledTexture does, so the ranges belong to the texture being drawn. A4x1
// gives s 256 and t 64; A1x2 gives s 128 and t 256.
void sampledRanges(float* sRange, float* tRange) {
    const Machine& m = machine();
    const FxAspect a = m.units[sampledUnit()].source.info.aspect;
    static const float kSmall[] = {32, 64, 128, 256, 128, 64, 32};
    const float small = kSmall[size_t(a) < 7 ? size_t(a) : 3];
    const bool wide = a <= FxAspect::A1x1;
    *sRange = wide ? 256 : small;
    *tRange = wide ? small : 256;
}

} // namespace fx

using namespace fx;

// The larger side is 256 shifted down by the level and the smaller one is divided by the aspect's
// ratio. Level 2 of A4x1 is 64x16; level 7 of A8x1 is 2x1, because a side never falls below one
// texel. Either output pointer may be null.
void fxTexLevelSize(FxLod lod, FxAspect aspect, int32_t* width, int32_t* height) {
    static const int32_t kRatio[] = {8, 4, 2, 1, 2, 4, 8};
    lod = std::clamp<FxLod>(lod, FX_LOD_256, FX_LOD_1);
    const int32_t large = 256 >> lod;
    const int32_t ratio = kRatio[size_t(aspect) < 7 ? size_t(aspect) : 3];
    const int32_t small = std::max(1, large / ratio);
    const bool wide = aspect <= FxAspect::A1x1;
    if (width) *width = wide ? large : small;
    if (height) *height = wide ? small : large;
}

int32_t fxTexBytesPerTexel(FxTexFormat format) {
    return format == FxTexFormat::Intensity8 || format == FxTexFormat::P8 ? 1 : 2;
}

// Sums the levels and rounds up to 8 bytes: a full square P8 chain is 87381 bytes and counts as
// 87384. A largeLod beyond smallLod gives 0.
uint32_t fxTexCalcMemRequired(FxLod smallLod, FxLod largeLod, FxAspect aspect, FxTexFormat format) {
    uint32_t total = 0;
    for (FxLod lod = std::max<FxLod>(largeLod, FX_LOD_256);
         lod <= std::min<FxLod>(smallLod, FX_LOD_1); ++lod) {
        int32_t w, h;
        fxTexLevelSize(lod, aspect, &w, &h);
        total += uint32_t(w * h * fxTexBytesPerTexel(format));
    }
    return (total + 7) & ~7u;
}

uint32_t fxTexMinAddress(int32_t tmu) {
    return unitOf(tmu) ? 0 : 0;
}

uint32_t fxTexMaxAddress(int32_t tmu) {
    const Unit* u = unitOf(tmu);
    return u ? uint32_t(u->memory.size()) : 0;
}

bool fxTexDownloadMipMap(int32_t tmu, uint32_t address, FxEvenOdd, const FxTexInfo* info) {
    Machine& m = machine();
    Unit* u = unitOf(tmu);
    const bool valid = validInfo(info);
    // The info is read only once it is known to be valid, so that even a refused call can be
    // recorded with its details.
    const uint32_t size =
        valid ? fxTexCalcMemRequired(info->smallLod, info->largeLod, info->aspect, info->format)
              : 0;
    record(nullptr, 0, "texDownload %d %08X %u %s lod %d-%d aspect %d", tmu, address, size,
           valid ? formatName(info->format) : "?", valid ? info->largeLod : -1,
           valid ? info->smallLod : -1, valid ? int(info->aspect) : -1);
    if (!u || !valid || !info->data) return false;
    if (uint64_t(address) + size > u->memory.size()) return false;
    // Compares the lines of the first and last byte, so a texture may end exactly at a boundary:
    // 256 bytes at 0x1FFF00 are accepted, 264 are refused.
    if (size && address / kBoundary != (address + size - 1) / kBoundary) {
        record(nullptr, 0, "texDownload refused: crosses a 2 MB boundary");
        return false;
    }
    // The texels as given; the final rounding to 8 bytes is left as it was.
    uint32_t bytes = 0;
    for (FxLod lod = info->largeLod; lod <= info->smallLod; ++lod) {
        int32_t w, h;
        fxTexLevelSize(lod, info->aspect, &w, &h);
        bytes += uint32_t(w * h * fxTexBytesPerTexel(info->format));
    }
    std::memcpy(u->memory.data() + address, info->data, bytes);
    // Runs once the new bytes are in place, so the next draw from this range converts them afresh.
    // The rounded size is used, matching the size stored with each conversion.
    forgetRange(*u, address, size);
    ++m.stats.downloads;
    m.stats.downloadBytes += bytes;
    return true;
}

void fxTexSource(int32_t tmu, uint32_t address, FxEvenOdd, const FxTexInfo* info) {
    record(nullptr, 0, "texSource %d %08X", tmu, address);
    Unit* u = unitOf(tmu);
    // A bad description leaves the unit's previous source in force.
    if (!u || !validInfo(info)) return;
    u->source.set = true;
    // The range is not checked here; convert tests it against the unit's memory when the texture
    // is wanted.
    u->source.address = address;
    u->source.info = *info;
    // Sampling reads the unit's memory, so the caller's pointer is not kept beyond this call.
    u->source.info.data = nullptr;
}

void fxTexCombine(int32_t tmu, FxFunc rgbFunction, FxFactor rgbFactor, FxFunc alphaFunction,
                  FxFactor alphaFactor, bool, bool) {
    record(nullptr, 0, "texCombine %d %s %s %s %s", tmu, name(rgbFunction), name(rgbFactor),
           name(alphaFunction), name(alphaFactor));
    Unit* u = unitOf(tmu);
    if (!u) return;
    // sampledUnit reads the colour function and factor of unit 0 to decide which unit's source is
    // drawn.
    u->rgbFunction = rgbFunction;
    u->rgbFactor = rgbFactor;
    u->alphaFunction = alphaFunction;
    u->alphaFactor = alphaFactor;
}

void fxTexFilterMode(int32_t tmu, FxFilter minFilter, FxFilter magFilter) {
    record(nullptr, 0, "texFilter %d %s %s", tmu,
           minFilter == FxFilter::Bilinear ? "bilinear" : "point",
           magFilter == FxFilter::Bilinear ? "bilinear" : "point");
    // Filter, mipmap and clamp modes are not part of a conversion's key, so changing them keeps
    // the cache; sampledTexture reads them at the next draw.
    if (Unit* u = unitOf(tmu)) {
        u->minFilter = minFilter;
        u->magFilter = magFilter;
    }
}

void fxTexMipMapMode(int32_t tmu, FxMipMapMode mode, bool lodBlend) {
    record(nullptr, 0, "texMipMap %d %s%s", tmu,
           mode == FxMipMapMode::Nearest ? "nearest" : "disable", lodBlend ? " blend" : "");
    if (Unit* u = unitOf(tmu)) u->mipMode = mode;
}

void fxTexClampMode(int32_t tmu, FxClamp s, FxClamp t) {
    record(nullptr, 0, "texClamp %d %s %s", tmu, s == FxClamp::Clamp ? "clamp" : "wrap",
           t == FxClamp::Clamp ? "clamp" : "wrap");
    if (Unit* u = unitOf(tmu)) {
        u->clampS = s;
        u->clampT = t;
    }
}

void fxTexDownloadTablePartial(int32_t tmu, FxTable, const uint32_t* entries, int32_t first,
                               int32_t last) {
    record(nullptr, 0, "texTable %d %d-%d", tmu, first, last);
    Unit* u = unitOf(tmu);
    if (!u || !entries) return;
    first = std::max(first, 0);
    last = std::min(last, 255);
    // The caller's array is indexed by palette position, not from first: loading 16 to 31 reads
    // entries[16] to entries[31]. A range that is empty after clamping copies nothing.
    for (int32_t i = first; i <= last; ++i) u->palette[i] = entries[i] & 0xFFFFFF;
    // Hashes the whole palette even after a partial load. Conversions made with the old colours
    // stay cached and match again if that palette returns.
    u->paletteHash = hashPalette(u->palette);
}

void fxTexDownloadTable(int32_t tmu, FxTable table, const uint32_t* entries) {
    fxTexDownloadTablePartial(tmu, table, entries, 0, 255);
}

bool fxTexMemoryRead(int32_t tmu, uint32_t address, void* out, uint32_t size) {
    const Unit* u = unitOf(tmu);
    // The end is computed in 64 bits, so a large address plus size cannot wrap past the check.
    if (!u || !out || uint64_t(address) + size > u->memory.size()) return false;
    std::memcpy(out, u->memory.data() + address, size);
    return true;
}
