// Internals shared by the files of the Glide stand-in.
#pragma once

#include "platform/glide/glide.h"
#include "platform/softgpu/softgpu.h"

#include <cstdarg>
#include <memory>

namespace fx {

struct Combine {
    FxFunc function = FxFunc::Local;
    FxFactor factor = FxFactor::Zero;
    FxLocal local = FxLocal::Iterated;
    FxOther other = FxOther::Iterated;
    bool operator==(const Combine&) const = default;
};

// A texture as a unit samples it: where it lies and how it is laid out.
struct Source {
    bool set = false;
    uint32_t address = 0;
    FxTexInfo info;
};

// A texture converted into softgpu's layout, kept until its memory or palette changes.
struct Converted {
    uint32_t address = 0, size = 0;
    FxLod smallLod = 0, largeLod = 0;
    FxAspect aspect = FxAspect::A1x1;
    FxTexFormat format = FxTexFormat::P8;
    uint64_t paletteHash = 0; // of the palette it was made with (palette formats only)
    uint64_t lastUse = 0;
    bool opaque = false; // every texel's alpha is 255
    SgTexture texture;
};

struct Unit {
    std::vector<uint8_t> memory;
    uint32_t palette[256] = {};
    uint64_t paletteHash = 0;
    FxFunc rgbFunction = FxFunc::Local, alphaFunction = FxFunc::Local;
    FxFactor rgbFactor = FxFactor::Zero, alphaFactor = FxFactor::Zero;
    FxFilter minFilter = FxFilter::Point, magFilter = FxFilter::Point;
    FxMipMapMode mipMode = FxMipMapMode::Disable;
    FxClamp clampS = FxClamp::Wrap, clampT = FxClamp::Wrap;
    Source source;
    std::vector<std::unique_ptr<Converted>> cache;
    Converted* last = nullptr; // the source's conversion, while it is valid
};

struct Machine {
    std::vector<FxBoardInfo> boards{FxBoardInfo{}};
    bool initialised = false;
    int32_t selected = -1;

    // The output window and the buffers in frame-buffer memory.
    bool open = false;
    OsWindow* window = nullptr;
    int32_t width = 0, height = 0;
    int32_t colourBuffers = 0;
    std::vector<uint16_t> colour[3]; // FX_LFB_STRIDE bytes a row
    std::vector<uint16_t> aux;
    int32_t front = 0, back = 1;
    int32_t locks = 0;

    // The pixel pipeline.
    Combine colourCombine, alphaCombine;
    FxBlend blend[4] = {FxBlend::One, FxBlend::Zero, FxBlend::One, FxBlend::Zero};
    uint32_t constant = 0;
    FxCull cull = FxCull::Disable;
    SgRect clip{0, 0, 0, 0};
    float gamma = 1.0f;
    uint8_t gammaTable[256] = {};

    int32_t unitCount = 0;
    Unit units[FX_MAX_UNITS];
    uint64_t useClock = 0;

    // Triangles and lines are recorded into a frame and drawn by softgpu's band threads when
    // their pixels are wanted.
    SgFrame* frame = nullptr;
    const void* framedOn = nullptr;
    SgTarget framed;

    bool recording = false;
    std::vector<FxCall> calls;
    FxPerfStats stats;
};

Machine& machine();

// ---- recording ----
void record(const FxVertex* vertices, int32_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
const char* name(FxFunc f);
const char* name(FxFactor f);
const char* name(FxLocal l);
const char* name(FxOther o);
const char* name(FxBlend b);

// ---- buffers ----
// The colour buffer's pixels, or null (no window, no such buffer).
uint16_t* bufferPixels(FxBuffer buffer);
// The back buffer as a softgpu target (framed: draws wait for flushDrawing).
bool backTarget(SgTarget* out);
// Everything drawn so far is in the buffers (before they are read, written, shown or freed,
// and before a texture drawn with goes).
void flushDrawing(void);

// ---- the combine units ----
// A colour of the pipeline's inputs as 0..255 channels.
struct Rgba {
    int32_t r = 0, g = 0, b = 0, a = 0;
};
Rgba unpackArgb(uint32_t argb);
uint32_t packArgb(const Rgba& c);
// Both combine units over iterated, constant and texture colours.
Rgba combine(const Rgba& iterated, const Rgba& texture);
// The current blend function over a pixel: source over the 5-6-5 destination.
uint16_t blendPixel(const Rgba& source, uint16_t destination);
bool blending(void);

// ---- textures ----
// The texture the combine units sample (the units' own combine decides which unit's source),
// converted; null when no source is set or it cannot be read. Sets the filter state, and
// whether every texel is opaque.
const SgTexture* sampledTexture(SgState* state, bool* opaque);
// The texture coordinate ranges of the sampled texture's aspect (256 on the larger side).
void sampledRanges(float* sRange, float* tRange);
int32_t sampledUnit(void);
// Forgets the converted textures of a unit whose memory range or palette changed.
void forgetRange(Unit& unit, uint32_t address, uint32_t size);
void forgetAll(void);

} // namespace fx
