// ddraw: the DirectDraw and Direct3D 5 stand-in, libvexddraw.so. A display driver of our own
// with one hardware 3D device: display modes, a primary surface with a back buffer and flip,
// surface locks, surfaces lost when the application is deactivated and restored or made
// again, system- and video-memory texture surfaces against a video-memory budget, texture
// formats, render states, and triangle fans and line lists of transformed and lit vertices,
// drawn with softgpu into the back buffer and presented to the OS window.
//
// The calls are shaped so that one step of the Direct3D library's start-up, presentation and
// texture cache is one call; the objects are counted references, as the library expects.
// The result codes carry the values the DirectX 5 interfaces answer with. One instance per
// process (a shared library), so tests reach the same driver the rasteriser library uses:
// its settings (ddConfigure), its failure injection (ddFailNext) and its recording mode.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/os.h"

#if defined(__GNUC__)
#define DD_API __attribute__((visibility("default")))
#else
#define DD_API
#endif

// ---- result codes ----------------------------------------------------------------------

typedef int32_t DdResult;
constexpr DdResult ddCode(uint32_t code) {
    return int32_t(0x88760000u | code);
}
constexpr DdResult DD_OK = 0;
constexpr DdResult DDERR_GENERIC = int32_t(0x80004005u);
constexpr DdResult DDERR_UNSUPPORTED = int32_t(0x80004001u);
constexpr DdResult DDERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr DdResult DDERR_INVALIDPARAMS = int32_t(0x80070057u);
constexpr DdResult DDERR_CANNOTATTACHSURFACE = ddCode(10);
constexpr DdResult DDERR_CURRENTLYNOTAVAIL = ddCode(40);
constexpr DdResult DDERR_INVALIDCAPS = ddCode(100);
constexpr DdResult DDERR_INVALIDCLIPLIST = ddCode(110);
constexpr DdResult DDERR_INVALIDMODE = ddCode(120);
constexpr DdResult DDERR_INVALIDOBJECT = ddCode(130);
constexpr DdResult DDERR_INVALIDPIXELFORMAT = ddCode(145);
constexpr DdResult DDERR_INVALIDRECT = ddCode(150);
constexpr DdResult DDERR_NOEXCLUSIVEMODE = ddCode(225);
constexpr DdResult DDERR_NOTFOUND = ddCode(255);
constexpr DdResult DDERR_NOTEXTUREHW = ddCode(330);
constexpr DdResult DDERR_OUTOFVIDEOMEMORY = ddCode(380);
constexpr DdResult DDERR_SURFACEBUSY = ddCode(430);
constexpr DdResult DDERR_SURFACELOST = ddCode(450);
constexpr DdResult DDERR_NOTLOCKED = ddCode(584);
constexpr DdResult DDERR_TOOBIGHEIGHT = ddCode(470);
constexpr DdResult DDERR_TOOBIGSIZE = ddCode(480);
constexpr DdResult DDERR_TOOBIGWIDTH = ddCode(490);
constexpr DdResult DDERR_WASSTILLDRAWING = ddCode(540);
constexpr DdResult DDERR_NOBLTHW = ddCode(575);
constexpr DdResult DDERR_INVALIDSURFACETYPE = ddCode(592);
constexpr DdResult DDERR_SURFACENOTINVIDMEM = ddCode(747);
constexpr DdResult D3DERR_INVALID_DEVICE = ddCode(705);
constexpr DdResult D3DERR_INITFAILED = ddCode(706);
constexpr DdResult D3DERR_DEVICEAGGREGATED = ddCode(707);
constexpr DdResult D3DERR_EXECUTE_CREATE_FAILED = ddCode(710);
constexpr DdResult D3DERR_EXECUTE_DESTROY_FAILED = ddCode(711);
constexpr DdResult D3DERR_EXECUTE_LOCK_FAILED = ddCode(712);
constexpr DdResult D3DERR_EXECUTE_UNLOCK_FAILED = ddCode(713);
constexpr DdResult D3DERR_EXECUTE_LOCKED = ddCode(714);
constexpr DdResult D3DERR_EXECUTE_NOT_LOCKED = ddCode(715);
constexpr DdResult D3DERR_EXECUTE_FAILED = ddCode(716);
constexpr DdResult D3DERR_EXECUTE_CLIPPED_FAILED = ddCode(717);
constexpr DdResult D3DERR_TEXTURE_NO_SUPPORT = ddCode(720);
constexpr DdResult D3DERR_TEXTURE_CREATE_FAILED = ddCode(721);
constexpr DdResult D3DERR_TEXTURE_DESTROY_FAILED = ddCode(722);
constexpr DdResult D3DERR_TEXTURE_LOCK_FAILED = ddCode(723);
constexpr DdResult D3DERR_TEXTURE_UNLOCK_FAILED = ddCode(724);
constexpr DdResult D3DERR_TEXTURE_LOAD_FAILED = ddCode(725);
constexpr DdResult D3DERR_TEXTURE_SWAP_FAILED = ddCode(726);
constexpr DdResult D3DERR_TEXTURE_LOCKED = ddCode(727);
constexpr DdResult D3DERR_TEXTURE_NOT_LOCKED = ddCode(728);
constexpr DdResult D3DERR_TEXTURE_GETSURF_FAILED = ddCode(729);
constexpr DdResult D3DERR_MATRIX_CREATE_FAILED = ddCode(730);
constexpr DdResult D3DERR_MATRIX_DESTROY_FAILED = ddCode(731);
constexpr DdResult D3DERR_MATRIX_SETDATA_FAILED = ddCode(732);
constexpr DdResult D3DERR_MATRIX_GETDATA_FAILED = ddCode(733);
constexpr DdResult D3DERR_SETVIEWPORTDATA_FAILED = ddCode(734);
constexpr DdResult D3DERR_INVALIDCURRENTVIEWPORT = ddCode(735);
constexpr DdResult D3DERR_INVALIDPRIMITIVETYPE = ddCode(736);
constexpr DdResult D3DERR_INVALIDVERTEXTYPE = ddCode(737);
constexpr DdResult D3DERR_TEXTURE_BADSIZE = ddCode(738);
constexpr DdResult D3DERR_INVALIDRAMPTEXTURE = ddCode(739);
constexpr DdResult D3DERR_MATERIAL_CREATE_FAILED = ddCode(740);
constexpr DdResult D3DERR_MATERIAL_DESTROY_FAILED = ddCode(741);
constexpr DdResult D3DERR_MATERIAL_SETDATA_FAILED = ddCode(742);
constexpr DdResult D3DERR_MATERIAL_GETDATA_FAILED = ddCode(743);
constexpr DdResult D3DERR_LIGHT_SET_FAILED = ddCode(750);
constexpr DdResult D3DERR_SCENE_IN_SCENE = ddCode(760);
constexpr DdResult D3DERR_SCENE_NOT_IN_SCENE = ddCode(761);
constexpr DdResult D3DERR_SCENE_BEGIN_FAILED = ddCode(762);
constexpr DdResult D3DERR_SCENE_END_FAILED = ddCode(763);
constexpr DdResult D3DERR_INBEGIN = ddCode(770);
constexpr DdResult D3DERR_NOTINBEGIN = ddCode(771);

// ---- descriptions ----------------------------------------------------------------------

struct DdGuid {
    uint32_t words[4];
    bool operator==(const DdGuid&) const = default;
};
// The interface a Direct3D device is made with: the hardware one.
DD_API extern const DdGuid DD_IID_HAL_DEVICE;

// Surface capabilities.
enum : uint32_t {
    DD_SCAPS_PRIMARY = 1u << 0,
    DD_SCAPS_BACKBUFFER = 1u << 1,
    DD_SCAPS_FLIP = 1u << 2,
    DD_SCAPS_COMPLEX = 1u << 3,
    DD_SCAPS_3DDEVICE = 1u << 4,
    DD_SCAPS_TEXTURE = 1u << 5,
    DD_SCAPS_MIPMAP = 1u << 6,
    DD_SCAPS_SYSTEMMEMORY = 1u << 7,
    DD_SCAPS_VIDEOMEMORY = 1u << 8,
    DD_SCAPS_ALLOCONLOAD = 1u << 9,
    DD_SCAPS_OFFSCREEN = 1u << 10,
};

// Pixel-format flags.
enum : uint32_t {
    DD_PF_RGB = 1u << 0,
    DD_PF_ALPHAPIXELS = 1u << 1,
    DD_PF_PALETTEINDEXED4 = 1u << 2,
    DD_PF_PALETTEINDEXED8 = 1u << 3,
};

struct DdPixelFormat {
    uint32_t flags = 0;
    uint32_t bitCount = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    bool operator==(const DdPixelFormat&) const = default;
};

struct DdColorKey {
    uint32_t low = 0, high = 0;
};

// Which fields of a surface description hold.
enum : uint32_t {
    DD_SD_CAPS = 1u << 0,
    DD_SD_WIDTH = 1u << 1,
    DD_SD_HEIGHT = 1u << 2,
    DD_SD_PITCH = 1u << 3,
    DD_SD_PIXELFORMAT = 1u << 4,
    DD_SD_BACKBUFFERCOUNT = 1u << 5,
    DD_SD_MIPMAPCOUNT = 1u << 6,
    DD_SD_CKSRCBLT = 1u << 7,
};

struct DdSurfaceDesc {
    uint32_t flags = 0;
    int32_t width = 0, height = 0;
    int32_t pitch = 0; // bytes per row
    int32_t backBufferCount = 0;
    int32_t mipMapCount = 0;
    uint32_t caps = 0;
    DdPixelFormat format;
    DdColorKey srcBltKey;
    void* pixels = nullptr; // the first pixel, while locked
};

// What the DirectDraw object can do.
struct DdCaps {
    uint32_t surfaceCaps = 0; // DD_SCAPS_* the driver supports (DD_SCAPS_MIPMAP among them)
    size_t videoMemoryTotal = 0;
    size_t videoMemoryFree = 0;
};

// Colour models and render-target depths of a Direct3D device description.
enum : uint32_t { D3D_COLORMODEL_MONO = 1, D3D_COLORMODEL_RGB = 2 };
enum : uint32_t { DD_BD_8 = 1u << 0, DD_BD_16 = 1u << 1, DD_BD_24 = 1u << 2, DD_BD_32 = 1u << 3 };
enum : uint32_t {
    D3D_TEXCAPS_PERSPECTIVE = 1u << 0,
    D3D_TEXCAPS_POW2 = 1u << 1,
    D3D_TEXCAPS_ALPHA = 1u << 2,
    D3D_TEXCAPS_TRANSPARENCY = 1u << 3,
};

struct D3dDeviceDesc {
    uint32_t colorModel = 0;   // 0 when the description is empty
    uint32_t renderDepths = 0; // DD_BD_*
    uint32_t triTextureCaps = 0;
    int32_t maxTextureWidth = 0, maxTextureHeight = 0;
};

// ---- the machine's drivers (settings) ---------------------------------------------------

// Calls that ddFailNext can make fail.
enum class DdCall : uint8_t {
    Create,
    QueryDraw2,
    QueryDirect3D,
    SetCooperativeLevel,
    EnumDisplayModes,
    SetDisplayMode,
    GetCaps,
    CreateSurface,
    GetAttachedSurface,
    GetSurfaceDesc,
    Lock,
    Flip,
    Blt,
    Restore,
    CreatePalette,
    CreateDevice,
    EnumTextureFormats,
    DeviceGetCaps,
    CreateViewport,
    AddViewport,
    SetViewport,
    SetCurrentViewport,
    GetRenderTarget,
    SetRenderTarget,
    BeginScene,
    EndScene,
    DrawPrimitive,
    QueryTexture,
    TextureLoad,
    TextureGetHandle,
    SetColorKey,
    Count
};

// One display driver as DirectDrawEnumerate lists it.
struct DdDriverSpec {
    std::string name = "softgpu";
    std::string description = "Sorvik software display";
    bool directDraw2 = true; // answers the second DirectDraw interface and Direct3D
    // The Direct3D devices it offers (hardware descriptions); an entry with colour model 0 is a
    // software-only device.
    std::vector<D3dDeviceDesc> devices;
    std::vector<DdSurfaceDesc> textureFormats; // in the order the device lists them
    bool mipmaps = true;                       // DD_SCAPS_MIPMAP in the caps
    bool display555 = false;                   // 16-bit display modes are 5-5-5, else 5-6-5
    size_t videoMemory = 32u << 20;            // bytes of video memory, frame buffers included
};

// The one driver of this machine: a hardware device of the RGB model rendering to 16-bit
// targets, with textures up to 256 x 256 in 5-6-5, 1-5-5-5, 4-4-4-4 and 8-8-8-8. Its video
// memory is $SORVIK_DDRAW_VIDEO_MB megabytes when that is set, else 32.
DD_API DdDriverSpec ddDefaultDriver();
// Replaces the machine's drivers (tests); an empty list restores the default. Objects made
// before keep the driver they were made from.
DD_API void ddConfigure(const std::vector<DdDriverSpec>& drivers);
// Makes the next `count` calls of a kind answer `code` (tests).
DD_API void ddFailNext(DdCall call, DdResult code, int count = 1);
// Video-memory surfaces of every DirectDraw object become lost, as when another program
// takes the display.
DD_API void ddLoseSurfaces();
// Bytes of video memory in use over all objects (frame buffers and textures).
DD_API size_t ddVideoMemoryUsed();
// DirectDraw objects alive (their surfaces and devices hold them).
DD_API size_t ddLiveObjects();

// ---- recording mode (tests) ------------------------------------------------------------

enum class D3dState : uint8_t {
    CullMode,
    Dither,
    SubPixel,
    Perspective,
    SrcBlend,
    DestBlend,
    AlphaBlendEnable,
    ZEnable,
    ZWriteEnable,
    FogEnable,
    TextureAddress,
    WrapU,
    WrapV,
    FillMode,
    EdgeAntialias,
    ShadeMode,
    TextureMag,
    TextureMin,
    TextureMapBlend,
    SpecularEnable,
    TextureHandle,
    ColorKeyEnable,
    Count
};
constexpr int D3D_STATE_COUNT = int(D3dState::Count);

// Values of the render states.
enum : uint32_t { D3D_CULL_NONE = 1, D3D_CULL_CW = 2, D3D_CULL_CCW = 3 };
enum : uint32_t { D3D_BLEND_SRCALPHA = 5, D3D_BLEND_INVSRCALPHA = 6, D3D_BLEND_ONE = 2 };
enum : uint32_t { D3D_ADDRESS_WRAP = 1, D3D_ADDRESS_CLAMP = 3 };
enum : uint32_t { D3D_FILL_SOLID = 3 };
enum : uint32_t { D3D_SHADE_FLAT = 1, D3D_SHADE_GOURAUD = 2 };
enum : uint32_t {
    D3D_FILTER_NEAREST = 1,
    D3D_FILTER_LINEAR = 2,
    D3D_FILTER_MIPNEAREST = 3,
    D3D_FILTER_MIPLINEAR = 4,
};
enum : uint32_t {
    D3D_TBLEND_DECAL = 1,
    D3D_TBLEND_MODULATE = 2,
    D3D_TBLEND_MODULATEALPHA = 4,
    D3D_TBLEND_COPY = 6,
};

enum class D3dPrimitive : uint8_t {
    PointList = 1,
    LineList = 2,
    TriangleList = 4,
    TriangleFan = 6
};
enum class D3dVertexType : uint8_t { Vertex = 1, LVertex = 2, TLVertex = 3 };

// A transformed and lit vertex.
struct D3dTLVertex {
    float sx, sy, sz, rhw;
    uint32_t color, specular; // 0xAARRGGBB
    float tu, tv;
};

enum class DdEventKind : uint8_t {
    CreateSurface, // caps, width, height, count (mip levels or back buffers), video bytes, result
    ReleaseSurface,
    LoseSurface,
    RestoreSurface,
    SetDisplayMode, // width, height, value (bits per pixel)
    SetCooperativeLevel,
    Lock,
    Flip,
    ColorFill, // rect in x, y, width, height; value the pixel
    SetColorKey,
    TextureLoad, // surface: the destination
    SetRenderState,
    BeginScene,
    EndScene,
    DrawPrimitive, // primitive, vertices, states at the draw
};

struct DdEvent {
    DdEventKind kind = DdEventKind::CreateSurface;
    uint32_t surface = 0; // the surface's id (counting from 1 in creation order)
    uint32_t caps = 0;
    int32_t x = 0, y = 0, width = 0, height = 0, count = 0;
    size_t videoBytes = 0;
    D3dState state = D3dState::Count;
    uint32_t value = 0;
    DdResult result = DD_OK;
    D3dPrimitive primitive = D3dPrimitive::TriangleFan;
    std::vector<D3dTLVertex> vertices;
    uint32_t states[D3D_STATE_COUNT] = {};
};

DD_API void ddRecord(bool on); // starts (cleared) or stops recording
DD_API const std::vector<DdEvent>& ddRecorded();

// ---- objects ----------------------------------------------------------------------------

class DdDraw;
class DdSurface;
class DdPalette;
class D3dDevice;
class D3dViewport;
class D3dTexture;

// Counted references: every object starts with one, and the last release frees it.
class DD_API DdObject {
public:
    uint32_t addRef();
    uint32_t release();

protected:
    DdObject() = default;
    virtual ~DdObject();
    DdObject(const DdObject&) = delete;
    DdObject& operator=(const DdObject&) = delete;

private:
    uint32_t refs_ = 1;
};

// The drivers in order; the callback answers false to stop.
typedef bool (*DdDriverCallback)(const DdGuid* guid, const char* description, const char* name,
                                 void* context);
DD_API DdResult ddEnumerate(DdDriverCallback callback, void* context);
// The DirectDraw object of a listed driver (null: the first).
DD_API DdResult ddCreate(const DdGuid* guid, DdDraw** out);

typedef bool (*DdModeCallback)(const DdSurfaceDesc& mode, void* context);
typedef bool (*D3dDeviceCallback)(const DdGuid* guid, const char* description, const char* name,
                                  const D3dDeviceDesc* hardware, const D3dDeviceDesc* software,
                                  void* context);
typedef bool (*D3dFormatCallback)(const DdSurfaceDesc& format, void* context);

enum : uint32_t {
    DD_SCL_NORMAL = 1u << 0,
    DD_SCL_EXCLUSIVE = 1u << 1,
    DD_SCL_FULLSCREEN = 1u << 2
};
enum : uint32_t { DD_EDM_STANDARDVGAMODES = 1u << 0 };
enum : uint32_t { DD_PCAPS_4BIT = 1u << 0, DD_PCAPS_8BIT = 1u << 1 };

// The DirectDraw object with its second interface and Direct3D, which are the same object
// under another reference here.
class DD_API DdDraw : public DdObject {
public:
    DdResult queryDraw2(DdDraw** out);
    DdResult queryDirect3D(DdDraw** out);

    // Exclusive full-screen mode hooks the window: its deactivation loses the video surfaces.
    DdResult setCooperativeLevel(OsWindow* window, uint32_t flags);
    // The standard display modes no larger than the desktop, at 8, 16 and 32 bits.
    DdResult enumDisplayModes(uint32_t flags, DdModeCallback callback, void* context);
    DdResult setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel);
    DdResult getCaps(DdCaps* out);
    DdResult createSurface(const DdSurfaceDesc& desc, DdSurface** out);
    DdResult createPalette(uint32_t caps, const uint32_t* entries, DdPalette** out);

    // Direct3D.
    DdResult enumDevices(D3dDeviceCallback callback, void* context);
    DdResult createDevice(const DdGuid& kind, DdSurface* target, D3dDevice** out);
    DdResult createViewport(D3dViewport** out);

    struct Impl;
    Impl* impl() { return impl_; }

private:
    friend DdResult ddCreate(const DdGuid*, DdDraw**);
    explicit DdDraw(Impl* impl);
    ~DdDraw() override;
    Impl* impl_;
};

enum : uint32_t { DD_LOCK_WAIT = 1u << 0 };
enum : uint32_t { DD_BLT_COLORFILL = 1u << 0, DD_BLT_WAIT = 1u << 1 };
enum : uint32_t { DD_CKEY_SRCBLT = 1u << 0 };

struct DdRect {
    int32_t left, top, right, bottom;
};

class DD_API DdSurface : public DdObject {
public:
    DdResult lock(DdSurfaceDesc* out, uint32_t flags);
    DdResult unlock();
    DdResult getAttachedSurface(uint32_t caps, DdSurface** out);
    DdResult getSurfaceDesc(DdSurfaceDesc* out);
    DdResult getPixelFormat(DdPixelFormat* out);
    // The primary: shows the back buffer and swaps their memory.
    DdResult flip(DdSurface* override, uint32_t flags);
    // Colour fills only (null rectangle: the whole surface).
    DdResult blt(const DdRect* rect, uint32_t flags, uint32_t fillPixel);
    DdResult restore();
    bool isLost() const;
    DdResult setColorKey(uint32_t flags, const DdColorKey& key);
    DdResult setPalette(DdPalette* palette);
    DdResult queryTexture(D3dTexture** out);

    struct Impl;
    Impl* impl() { return impl_; }

private:
    friend struct DdDraw::Impl;
    explicit DdSurface(Impl* impl);
    ~DdSurface() override;
    Impl* impl_;
};

class DD_API DdPalette : public DdObject {
public:
    uint32_t entries[256] = {}; // 0x00RRGGBB
    int32_t count = 0;

private:
    friend class DdDraw;
    DdPalette() = default;
};

// A texture surface's Direct3D interface; it holds its surface.
class DD_API D3dTexture : public DdObject {
public:
    // Copies the source's chain into this surface's chain (level for level, the source's
    // first level onto this one's first).
    DdResult load(D3dTexture* source);
    DdResult getHandle(D3dDevice* device, uint32_t* out);
    DdSurface* surface() const { return surface_; }

private:
    friend class DdSurface;
    explicit D3dTexture(DdSurface* surface);
    ~D3dTexture() override;
    DdSurface* surface_;
};

struct D3dViewportDesc {
    int32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

class DD_API D3dViewport : public DdObject {
public:
    DdResult setViewport2(const D3dViewportDesc& desc);
    D3dViewportDesc desc;

private:
    friend class DdDraw;
    D3dViewport() = default;
};

class DD_API D3dDevice : public DdObject {
public:
    DdResult getCaps(D3dDeviceDesc* hardware, D3dDeviceDesc* software);
    DdResult enumTextureFormats(D3dFormatCallback callback, void* context);
    DdResult addViewport(D3dViewport* viewport);
    DdResult setCurrentViewport(D3dViewport* viewport);
    DdResult getRenderTarget(DdSurface** out);
    DdResult setRenderTarget(DdSurface* target, uint32_t flags);
    DdResult beginScene();
    DdResult endScene();
    DdResult setRenderState(D3dState state, uint32_t value);
    uint32_t renderState(D3dState state) const;
    DdResult drawPrimitive(D3dPrimitive primitive, D3dVertexType type, const void* vertices,
                           int32_t count, uint32_t flags);

    struct Impl;
    Impl* impl() { return impl_; }

private:
    friend class DdDraw;
    explicit D3dDevice(Impl* impl);
    ~D3dDevice() override;
    Impl* impl_;
};
