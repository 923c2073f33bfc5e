// The Glide 2 stand-in, libvexfx.so: a Voodoo-class 3D board of our own. Board query and
// selection, a full-screen output window opened and closed per resolution with front and back
// buffers (and a depth buffer when asked for) in the board's frame-buffer memory, the buffer
// swap that shows the frame in an OS window, linear frame-buffer locks and pipeline writes, the
// colour-combine, alpha-combine and blend state machine, triangles, polygons and lines with
// edge anti-aliasing, gamma, and per texture unit a real texture-memory address space into
// which textures are downloaded in their texel layouts and from which the drawing samples.
// Drawing is done by softgpu into the buffers.
//
// One instance per process (a shared library), so tests reach the board the rasteriser
// library uses: its settings (fxConfigure), its recording mode and its statistics.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/os.h"

#if defined(__GNUC__)
#define FX_API __attribute__((visibility("default")))
#else
#define FX_API
#endif

// ---- boards -----------------------------------------------------------------------------

enum class FxBoardType : uint8_t { Voodoo, Sst96, Other };

struct FxBoardInfo {
    FxBoardType type = FxBoardType::Voodoo;
    int32_t frameBufferMB = 4; // frame-buffer memory
    int32_t textureUnits = 2;  // 1 to 2
    int32_t textureKB = 4096;  // texture memory of each unit, 64 KB to 16 MB
    bool sli = false;          // two boards scan-line interleaved: twice the frame buffer
};

enum { FX_MAX_BOARDS = 4, FX_MAX_UNITS = 2 };

struct FxHardware {
    int32_t boardCount = 0;
    FxBoardInfo boards[FX_MAX_BOARDS];
};

// The machine's boards (settings for tests; by default one board with the defaults above).
// Takes effect for the next fxInit; an open window is closed first.
FX_API void fxConfigure(const std::vector<FxBoardInfo>& boards);
FX_API int32_t fxQueryBoards(void);
FX_API bool fxQueryHardware(FxHardware* out);
FX_API void fxInit(void);
FX_API void fxShutdown(void);
// False for a board that does not exist or before fxInit.
FX_API bool fxSelect(int32_t board);

// ---- the output window --------------------------------------------------------------------

enum class FxResolution : uint8_t { R640x480, R800x600, R1024x768 };
enum class FxRefresh : uint8_t { Hz60, Hz72, Hz85 };
enum class FxColorFormat : uint8_t { Argb, Abgr };
enum class FxOrigin : uint8_t { UpperLeft, LowerLeft };

// Rows of every buffer are this many bytes apart, whatever the resolution.
enum { FX_LFB_STRIDE = 2048 };

// Opens the board's output at a resolution, shown in window (null: the window that has the
// focus). colourBuffers 2 or 3, auxBuffers 0 or 1 (a depth buffer); false when they do not fit
// the frame-buffer memory, no board is selected, a window is already open or the format is not
// ARGB with the upper-left origin. The buffers start black.
FX_API bool fxWinOpen(OsWindow* window, FxResolution resolution, FxRefresh refresh,
                      FxColorFormat format, FxOrigin origin, int32_t colourBuffers,
                      int32_t auxBuffers);
FX_API void fxWinClose(void);
FX_API bool fxWinIsOpen(void);
FX_API int32_t fxScreenWidth(void);  // 0 when closed
FX_API int32_t fxScreenHeight(void); // 0 when closed
// Shows the back buffer in the window (through the gamma table) and makes it the front buffer.
FX_API void fxBufferSwap(int32_t interval);

// ---- linear frame-buffer access -------------------------------------------------------------

enum class FxLockType : uint8_t { ReadOnly, WriteOnly };
enum class FxBuffer : uint8_t { Front, Back, Aux };
enum class FxLfbWriteMode : uint8_t { Rgb565, Argb8888 };

struct FxLfbInfo {
    void* pointer = nullptr; // the buffer's first pixel (5-6-5, or the 16-bit depth values)
    int32_t strideBytes = 0;
};

// Direct access to a buffer's 16-bit pixels. Write locks take the 5-6-5 write mode with the
// pixel pipeline off (pipeline writes go through fxLfbWriteRegion); false with no window, for
// a buffer that does not exist or an unsupported mode. Locks nest; each is unlocked once.
FX_API bool fxLfbLock(FxLockType type, FxBuffer buffer, FxLfbWriteMode mode, FxOrigin origin,
                      bool pixelPipeline, FxLfbInfo* out);
FX_API bool fxLfbUnlock(FxLockType type, FxBuffer buffer);
// Writes a rectangle of 5-6-5 or 0xAARRGGBB pixels at (x, y) of a colour buffer, clipped to
// the screen. Through the pixel pipeline each pixel stands for the texture and iterated colour
// of the combine units, and is blended as the blend function says; else it is stored as is.
FX_API bool fxLfbWriteRegion(FxBuffer buffer, int32_t x, int32_t y, FxLfbWriteMode format,
                             int32_t width, int32_t height, int32_t strideBytes, const void* data,
                             bool pixelPipeline);

// ---- the pixel pipeline's state -------------------------------------------------------------

enum class FxFunc : uint8_t {
    Zero,
    Local,
    LocalAlpha,
    ScaleOther,
    ScaleOtherAddLocal,
    ScaleOtherAddLocalAlpha,
    ScaleOtherMinusLocal,
    ScaleOtherMinusLocalAddLocal,
};
enum class FxFactor : uint8_t {
    Zero,
    Local,
    OtherAlpha,
    LocalAlpha,
    TextureAlpha,
    One,
    OneMinusLocal,
    OneMinusOtherAlpha,
    OneMinusLocalAlpha,
    OneMinusTextureAlpha,
};
enum class FxLocal : uint8_t { Iterated, Constant };
enum class FxOther : uint8_t { Iterated, Texture, Constant };
enum class FxBlend : uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha };
enum class FxCull : uint8_t { Disable, Negative, Positive };

// out = function(factor x other, local); colour and alpha each have a unit of their own.
FX_API void fxColorCombine(FxFunc function, FxFactor factor, FxLocal local, FxOther other,
                           bool invert);
FX_API void fxAlphaCombine(FxFunc function, FxFactor factor, FxLocal local, FxOther other,
                           bool invert);
// Source and destination factors of colour and of alpha (the board keeps no alpha buffer).
FX_API void fxAlphaBlendFunction(FxBlend rgbSource, FxBlend rgbDestination, FxBlend alphaSource,
                                 FxBlend alphaDestination);
FX_API void fxConstantColorValue(uint32_t argb);
FX_API void fxCullMode(FxCull mode);
// The rectangle drawing stays inside (right and bottom edges exclusive), within the screen;
// the whole screen after the window opens.
FX_API void fxClipWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Applied when a frame is shown; 1.0 shows the buffers as they are.
FX_API void fxGammaCorrectionValue(float gamma);

// ---- drawing ---------------------------------------------------------------------------

struct FxTexVertex {
    float sow = 0, tow = 0, oow = 1; // texture coordinates over w, and 1/w
};
struct FxVertex {
    float x = 0, y = 0, z = 0;     // pixels; snapped positions (3 x 2^18 added) are understood
    float r = 0, g = 0, b = 0;     // 0 to 255
    float ooz = 0;                 // depth
    float a = 0;                   // 0 to 255
    float oow = 1;                 // 1/w: texture coordinates are perspective-correct
    FxTexVertex tmu[FX_MAX_UNITS]; // s and t of the larger side run 0 to 256 over the texture
};

FX_API void fxDrawTriangle(const FxVertex* a, const FxVertex* b, const FxVertex* c);
// Draws the triangle, then an anti-aliased fringe outside each flagged edge.
FX_API void fxAADrawTriangle(const FxVertex* a, const FxVertex* b, const FxVertex* c, bool ab,
                             bool bc, bool ca);
// A convex polygon as a fan from its first vertex.
FX_API void fxDrawPolygonVertexList(int32_t count, const FxVertex* vertices);
// An anti-aliased line in the colour and alpha of the first vertex through the combine units.
FX_API void fxAADrawLine(const FxVertex* a, const FxVertex* b);

// ---- textures --------------------------------------------------------------------------

// Level numbers: 0 for 256 texels on the larger side down to 8 for 1.
typedef int32_t FxLod;
enum { FX_LOD_256 = 0, FX_LOD_1 = 8 };
// Aspect ratios, width to height.
enum class FxAspect : uint8_t { A8x1, A4x1, A2x1, A1x1, A1x2, A1x4, A1x8 };
enum class FxTexFormat : uint8_t { Intensity8, P8, Ap88, Rgb565, Argb1555, Argb4444 };

struct FxTexInfo {
    FxLod smallLod = FX_LOD_1, largeLod = FX_LOD_256;
    FxAspect aspect = FxAspect::A1x1;
    FxTexFormat format = FxTexFormat::P8;
    const void* data = nullptr; // the levels from the largest to the smallest, rows packed
};

enum class FxFilter : uint8_t { Point, Bilinear };
enum class FxMipMapMode : uint8_t { Disable, Nearest };
enum class FxClamp : uint8_t { Wrap, Clamp };
enum class FxEvenOdd : uint8_t { Even, Odd, Both };
enum class FxTable : uint8_t { Palette };

// Width and height of a level of an aspect; texels of a level; bytes of the levels from
// large to small in a format (a multiple of 8).
FX_API void fxTexLevelSize(FxLod lod, FxAspect aspect, int32_t* width, int32_t* height);
FX_API int32_t fxTexBytesPerTexel(FxTexFormat format);
FX_API uint32_t fxTexCalcMemRequired(FxLod smallLod, FxLod largeLod, FxAspect aspect,
                                     FxTexFormat format);
// The unit's address range: the first address and the address one past the last byte.
FX_API uint32_t fxTexMinAddress(int32_t tmu);
FX_API uint32_t fxTexMaxAddress(int32_t tmu);
// Copies the levels into the unit's memory at address; false (nothing written) for a range
// outside the memory or one that crosses a 2 MB boundary of the unit.
FX_API bool fxTexDownloadMipMap(int32_t tmu, uint32_t address, FxEvenOdd evenOdd,
                                const FxTexInfo* info);
// The texture the unit samples: the levels at address as info describes them.
FX_API void fxTexSource(int32_t tmu, uint32_t address, FxEvenOdd evenOdd, const FxTexInfo* info);
// The unit's output: its own texture (Local), or the next unit's passed through (ScaleOther
// with factor One).
FX_API void fxTexCombine(int32_t tmu, FxFunc rgbFunction, FxFactor rgbFactor, FxFunc alphaFunction,
                         FxFactor alphaFactor, bool rgbInvert, bool alphaInvert);
FX_API void fxTexFilterMode(int32_t tmu, FxFilter minFilter, FxFilter magFilter);
FX_API void fxTexMipMapMode(int32_t tmu, FxMipMapMode mode, bool lodBlend);
FX_API void fxTexClampMode(int32_t tmu, FxClamp s, FxClamp t);
// Entries first to last (inclusive) of the unit's palette, 0x00RRGGBB.
FX_API void fxTexDownloadTablePartial(int32_t tmu, FxTable table, const uint32_t* entries,
                                      int32_t first, int32_t last);
FX_API void fxTexDownloadTable(int32_t tmu, FxTable table, const uint32_t* entries);

// ---- statistics, recording and inspection (tests and benchmarks) ---------------------------

struct FxPerfStats {
    uint64_t trianglesIn = 0;  // given to the drawing calls
    uint64_t trianglesOut = 0; // drawn (not culled, not rejected)
    uint64_t linesOut = 0;
    uint64_t lfbPixelsOut = 0; // written through fxLfbWriteRegion
    uint64_t downloads = 0;    // fxTexDownloadMipMap calls that wrote texture memory
    uint64_t downloadBytes = 0;
    uint64_t bufferSwaps = 0;
};
FX_API void fxPerfStatsGet(FxPerfStats* out);
FX_API void fxPerfStatsReset(void);

// One call the board was given, as text ("colorCombine scaleOther one constant texture"),
// with the vertices of the drawing calls.
struct FxCall {
    std::string text;
    std::vector<FxVertex> vertices;
};
FX_API void fxRecord(bool on); // on also clears what was recorded
FX_API const std::vector<FxCall>& fxRecorded(void);
// The texts of the recorded calls that start with prefix.
FX_API std::vector<std::string> fxRecordedTexts(const char* prefix);

// A copy of bytes of a unit's texture memory (tests of the texel layouts); false outside it.
FX_API bool fxTexMemoryRead(int32_t tmu, uint32_t address, void* out, uint32_t size);
// The pixel at (x, y) of a colour buffer, 5-6-5; 0 outside it or with no window.
FX_API uint16_t fxPixel(FxBuffer buffer, int32_t x, int32_t y);
