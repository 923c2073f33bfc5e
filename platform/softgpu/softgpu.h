// softgpu: the software triangle and line rasteriser that the device stand-ins (ddraw, glide)
// and the software rasteriser library draw with.
//
// Stateless unless asked: every call gets its target and its state and draws at once, so any
// number of targets and threads may use it. A frame (band threads, at the end) records draws
// instead and replays them on several threads. The same calls give the same pixels on every
// machine, every pixel path and every worker count: coverage and the span loops are integer
// arithmetic; the per-triangle set-up and the perspective division are IEEE double operations
// with no contraction (the library is built with -ffp-contract=off) and no library maths.
//
// Colours are 0xAARRGGBB throughout. A "pixel" is a value in the target's own layout.
#pragma once

#include <cstdint>
#include <vector>

enum class SgFormat : uint8_t {
    Rgb565, // 16-bit: red 11-15, green 5-10, blue 0-4
    Rgb555, // 16-bit: red 10-14, green 5-9, blue 0-4; bit 15 is written 0
    Index8, // one byte a pixel: rectangle fills, stepped lines and pixel values only
};

// Right and bottom edges exclusive.
struct SgRect {
    int32_t x0, y0, x1, y1;
};

struct SgFrame; // a frame under recording (band threads, below)

struct SgTarget {
    void* pixels = nullptr; // first pixel of the top row
    int32_t width = 0, height = 0;
    int32_t stride = 0; // bytes from one row to the next, at least width x pixel bytes
    SgFormat format = SgFormat::Rgb565;
    SgRect clip{0, 0, INT32_MAX, INT32_MAX}; // drawing stays inside clip and the target
    // Set by sgFrameBegin: draws through this target are recorded into the frame. Null: every
    // call draws at once.
    SgFrame* frame = nullptr;
};

// Pixel values of a colour in a 16-bit layout (channels truncated; Index8: the colour's low
// byte) and back (16-bit layouts widen each channel by repeating its top bits; alpha 255).
uint32_t sgPack(SgFormat format, uint32_t color);
uint32_t sgUnpack(SgFormat format, uint32_t pixel);

// ---- Textures ------------------------------------------------------------------------------

enum class SgTexelFormat : uint8_t {
    Index4,       // one byte a texel, low 4 bits through a 16-colour table
    Index8,       // one byte a texel through a 256-colour table
    AlphaIndex88, // 16-bit: alpha in the high byte, index in the low byte through a 256-colour
                  // table
    Intensity8,   // one byte: grey level, alpha 255
    Rgb565,       // 16-bit, alpha 255
    Argb1555,     // 16-bit, bit 15 alpha
    Argb4444,     // 16-bit, alpha in bits 12-15
    Argb8888,     // 32-bit
};

// One level of source texels.
struct SgImage {
    const void* pixels;
    int32_t width, height;
    int32_t stride; // bytes
};

struct SgTexelSource {
    SgTexelFormat format = SgTexelFormat::Rgb565;
    const uint32_t* colors = nullptr; // the table of the index formats; its alpha is used as is
    // Colour key: texels whose stored value (the index for the index formats, the whole word
    // otherwise) lies in [keyLow, keyHigh] become transparent (0x00000000).
    bool keyed = false;
    uint32_t keyLow = 0, keyHigh = 0;
};

// A texture converted once into the sampling layout. Level 0 is width x height (powers of
// two up to 2048); level i is max(1, width >> i) x max(1, height >> i).
struct SgTexture {
    int32_t width = 0, height = 0, levels = 0;
    // Sampling layout: 0xAARRGGBB texels, rows packed, levels one after the other.
    uint8_t log2Width = 0, log2Height = 0;
    uint32_t levelOffset[12] = {};
    std::vector<uint32_t> texels;
    // Every texel's alpha is 255 (blending with it alone is a copy); set by sgTextureBuild.
    bool opaque = false;
};

// Converts `levelCount` levels. False (and an empty texture) for sizes that are not powers of
// two or do not halve, a missing colour table, a null pixel pointer or a short stride.
bool sgTextureBuild(SgTexture& texture, const SgTexelSource& source, const SgImage* levels,
                    int levelCount);
void sgTextureClear(SgTexture& texture);
// The converted texel (0 outside the texture).
uint32_t sgTextureTexel(const SgTexture& texture, int level, int x, int y);

// ---- Triangles -----------------------------------------------------------------------------

struct SgVertex {
    float x, y;        // screen position; pixel (i, j) has its centre at (i + 0.5, j + 0.5)
    float rhw;         // 1/w, above 0 when textured: texture coordinates are perspective-correct
    float u, v;        // texture coordinates; 1.0 spans level 0 once
    uint32_t color;    // diffuse
    uint32_t specular; // red, green and blue added when the state asks for it
};

enum class SgShade : uint8_t {
    Flat,    // every triangle takes the colours of the call's first vertex
    Gouraud, // colours interpolated across the triangle
};
enum class SgTexOp : uint8_t {
    Copy,     // colour = texel
    Modulate, // colour = texel x diffuse
};
enum class SgAlpha : uint8_t {
    Diffuse, // untextured triangles always take this
    Texture,
    Product, // texel alpha x diffuse alpha
};
enum class SgBlend : uint8_t {
    Opaque,
    SrcAlpha, // source x alpha + destination x (1 - alpha)
};
enum class SgFilter : uint8_t { Point, Bilinear };
enum class SgAddress : uint8_t { Wrap, Clamp };

struct SgState {
    SgShade shade = SgShade::Flat;
    const SgTexture* texture = nullptr; // null: colour = diffuse
    SgTexOp texOp = SgTexOp::Modulate;
    SgAlpha alpha = SgAlpha::Diffuse;
    bool specular = false; // add the specular colour, each channel saturating at 255
    bool colorKey =
        false; // pixels whose texel alpha is below one half (keyed texels) are not drawn
    SgBlend blend = SgBlend::Opaque;
    SgFilter filter = SgFilter::Point;
    bool mipmap = false; // the nearest level to the pixel's texel footprint, else level 0
    SgAddress addressU = SgAddress::Wrap, addressV = SgAddress::Wrap;
    bool dither = false; // 4x4 ordered dither when reducing to 5 and 6 bits
};

// Edge flags of sgDrawTriangle: an anti-aliased fringe is drawn outside the edge.
inline constexpr unsigned SgEdgeAB = 1, SgEdgeBC = 2, SgEdgeCA = 4;

// One triangle, either winding. Pixels whose centres lie inside are drawn; a centre on an edge
// belongs to the triangle on the edge's right or lower side (top-left rule), so triangles that
// share an edge cover each pixel once. Positions are snapped to 1/16 pixel. False, drawing
// nothing, for a non-finite value, rhw not above 0 on a textured triangle, a 8-bit or damaged
// target, or a state naming an empty texture; degenerate and off-target triangles draw nothing
// and answer true.
bool sgDrawTriangle(const SgTarget& target, const SgState& state, const SgVertex& a,
                    const SgVertex& b, const SgVertex& c, unsigned aaEdges = 0);

// A fan: triangles (v0, v1, v2), (v0, v2, v3), ... A bad vertex anywhere rejects the whole fan.
bool sgDrawFan(const SgTarget& target, const SgState& state, const SgVertex* vertices, int count);

// ---- Pixel paths -----------------------------------------------------------------------------

// The span loops a draw uses. Every path gives the same pixels; the choice is there for tests
// and benchmarks.
enum class SgPath : uint8_t {
    Best,   // the widest the processor has (the default)
    Plain,  // one pixel at a time, any processor
    Sse2,   // eight pixels a step, any x86-64 processor
    Avx2,   // eight pixels a step in one register, where the processor has AVX2
    Avx512, // sixteen pixels a step in one register, where the processor has AVX-512 (F, BW,
            // VL and DQ)
};
// Sets the path of the draws that follow (a path the processor lacks gives the widest it has)
// and returns the path now in use.
SgPath sgSetPath(SgPath path);
SgPath sgCurrentPath();

// ---- Lines, fills and pixel writes -----------------------------------------------------------

// A line of whole pixels by the stepping rule the device halves share: a horizontal line fills
// the span between the two x values; otherwise from (x0, y0) one pixel per step along the longer
// axis (x when the lengths are equal), stepping the shorter one by the decision value
// 2 x shorter - longer; both ends are set. Any target format; clipped pixel by pixel.
void sgStepLine(const SgTarget& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                uint32_t pixel);

enum class SgLineMode : uint8_t {
    Plain,       // one pixel per pixel centre along the longer axis, from the first end up to
                 // but not including the second
    AntiAliased, // two pixels per step, sharing the colour by their distance to the line
};
// A sub-pixel line on a 16-bit target, blended by the colour's alpha. False for non-finite ends
// or an 8-bit target.
bool sgLine(const SgTarget& target, float x0, float y0, float x1, float y1, uint32_t color,
            SgLineMode mode);

// Fills the rectangle (clipped) with a pixel value.
void sgFillRect(const SgTarget& target, SgRect rect, uint32_t pixel);

// Writes `count` colours into row y from column x of a 16-bit target (clipped), replacing the
// pixels or blending them by each colour's alpha.
void sgWriteSpan(const SgTarget& target, int32_t x, int32_t y, const uint32_t* colors,
                 int32_t count, SgBlend blend);

// ---- Band threads --------------------------------------------------------------------------
//
// A frame records the draws made through the target sgFrameBegin returns and replays them per
// horizontal band of the target on a few persistent worker threads: what is recorded goes to
// them in batches of about a screenful of drawing while recording goes on, each band taking the
// next batch as soon as it is done with the one before, and sgFrameFlush replays the rest (the
// flushing thread takes bands too). Every row belongs to one band and each band replays the
// draws in their order, so the pixels are those of drawing each call at once; until the flush
// returns they may be anywhere in between. One frame at a time has the workers while it is
// recorded; another thread's frame is drawn on its own thread meanwhile.
//
// Ignoring all of this is safe: a target without a frame draws at once, as does everything with
// one worker. A device that frames its back buffer begins the frame on it, draws through the
// framed target, and flushes before it reads, locks, presents or swaps the buffer or frees a
// texture (raster/soft does so).

// Number of threads that draw a frame, the caller's included: 1 draws every call at once with
// no recording (sgFrameBegin returns the target unframed); 0 or below restores the default:
// $SORVIK_SOFTGPU_WORKERS when it is a number from 1 to kSgMaxWorkers, else the processors the
// process may run on (its affinity, held to its cgroup's quota), at most kSgDefaultWorkers. Held
// to kSgMaxWorkers. A frame replays with the number set when it is flushed. Returns the number
// now set. Waiting workers sleep in the kernel: they cost nothing between frames. With the
// processors' default, a frame whose drawing thread spends most of its time waiting (a program
// held to its clock) draws at once, as with one worker: bands cost more processor time in all,
// and would only finish sooner a frame nothing waits for.
inline constexpr int kSgDefaultWorkers = 8, kSgMaxWorkers = 32;
int sgSetWorkers(int count);
int sgWorkers();

// A frame is used by one thread at a time.
SgFrame* sgFrameCreate();
void sgFrameDestroy(SgFrame* frame); // flushes first

// Flushes what the frame holds, then starts recording on the target's memory and returns the
// target to draw with. Draws through it, through a copy of it with another clip, or through a
// copy pointed at a part of the same memory (same format and stride, rows inside) are recorded,
// with the answers the calls give when drawing at once; a copy pointed at other memory draws at
// once after a flush. Draws through an unframed target over the frame's memory are not ordered
// with the recorded ones: flush before them. A damaged target, or one worker, gives `target`
// back unframed.
SgTarget sgFrameBegin(SgFrame* frame, const SgTarget& target);

// Whether the frame leaves out the anti-aliased fringe pixels that a later triangle of the
// frame overwrites whole (the pixels are the same). On, a frame is recorded even where it
// would draw at once (one worker, or paced so), and then replayed on the flushing thread
// alone; from the next sgFrameBegin on. Off by default.
void sgFrameCullFringes(SgFrame* frame, bool on);

// Draws what the frame holds and returns when every pixel is in memory. Call it before the
// pixels are read, presented or written by anything but the framed target. A texture the frame
// draws with must stay as it is until then: sgTextureBuild and sgTextureClear flush the frames
// that use the texture first, but destroying one needs a flush (or sgTextureClear) before.
void sgFrameFlush(SgFrame* frame);
