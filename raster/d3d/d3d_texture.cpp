// The texture cache: the device's texture formats and the conversion chosen for each source
// pixel type, the system-memory copy of every mip in such a format, its move into video
// memory (dropping the largest levels when the card runs out), the table of 500 slots through
// which every device texture is released at once, and the selection of a polygon's texture.
#include "raster/d3d/d3d_local.h"

#include <cstring>

namespace d3d {
namespace {

// Turns mips into Direct3D textures in two stages. formatsDiscover has the device list its formats
// and links them to the rows of s_rows, from which planFor picks a surface format and a pixel
// conversion for a mip's type; this must come before textures are built. buildTexture then fills a
// surface chain in system memory and enters the mip in s_slots, and textureToDevice copies the
// chain into video memory and obtains the handle. A flush gives up only the video copies, so
// textureSelect can load them again when a polygon needs them.
enum FormatId {
    FMT_PAL4,
    FMT_PAL4B,
    FMT_PAL8,
    FMT_PAL8B,
    FMT_555,
    FMT_565,
    FMT_1555,
    FMT_4444,
    FMT_24,
    FMT_32,
    FMT_32A,
    FMT_COUNT
};

struct FormatSlot {
    DdPixelFormat format;
    bool found = false;
    bool described = false; // false: listed without a pixel format, the display's is meant
};

// The path planFor takes for a source type. Pal4 and Pal8 keep the indices and add a palette,
// Expand4 and Expand8 write the colours out as 16-bit pixels, From4444 reduces to 1-5-5-5, and the
// Bpp forms work on direct colour.
enum class Builder : uint8_t { Pal4, Pal8, Bpp16, Bpp32, Expand4, Expand8, From4444 };

// What the device offers for one source type; the row number is the PixelType value.
struct ConversionRow {
    bool available = false;
    int32_t parameter = 0; // 16: a 5-5-5 but no 5-6-5 texture format
    Builder builder = Builder::Bpp16;
    // Points into s_formats, so both tables are reset together; null when the row has no format.
    const FormatSlot* format = nullptr;
};

// KIND values are bits that combine in a mip's kind. The STATE values go into its state: STATE_OFF
// means no usable video copy, which makes textureSelect load one.
enum { KIND_PALETTIZED = 1, KIND_ALPHA = 4, KIND_KEYED = 8, STATE_ON_DEVICE = 0, STATE_OFF = 4 };

FormatSlot s_formats[FMT_COUNT];
ConversionRow s_rows[12];
// Does not own the mips: mipReleaseTexture must empty a mip's slot before the mip goes away.
Mip* s_slots[SLOT_COUNT];
int32_t s_lastSlot = 0;
// Bytes of the video copies and of the system copies; used for the out-of-memory message.
uint32_t s_cacheBytes = 0, s_totalBytes = 0;
// Levels left out at the top of a mip chain when it is loaded, 0 to MAX_DROP; raised when video
// memory runs out.
int32_t s_drops = 0;

template <typename T> void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}
inline DdSurface* systemOf(const Mip* m) {
    return static_cast<DdSurface*>(m->systemSurface);
}
inline DdSurface* deviceOf(const Mip* m) {
    return static_cast<DdSurface*>(m->deviceSurface);
}

// Called by the device once for a format it lists; returning true keeps the listing going.
bool onFormat(const DdSurfaceDesc& d, void*) {
    auto take = [](FormatId id, const DdPixelFormat& f) {
        // The first format of a kind is kept and later ones are refused.
        if (s_formats[id].found) return false;
        s_formats[id] = {f, true, true};
        return true;
    };
    // With no description the display's own format is meant, so its slot follows dest565, which
    // must be known by now.
    if (!(d.flags & DD_SD_PIXELFORMAT)) {
        FormatSlot& s = s_formats[g_display.dest565 ? FMT_565 : FMT_1555];
        if (!s.found) s = {DdPixelFormat{}, true, false};
        return true;
    }
    const DdPixelFormat& f = d.format;
    const bool alpha = (f.flags & DD_PF_ALPHAPIXELS) != 0;
    switch (f.bitCount) {
    case 4:
        // One palettized format serves two rows, the opaque type and its keyed twin.
        if ((f.flags & DD_PF_PALETTEINDEXED4) && take(FMT_PAL4, f))
            s_rows[0].available = s_rows[1].available = true;
        break;
    case 8:
        if ((f.flags & DD_PF_PALETTEINDEXED8) && take(FMT_PAL8, f))
            s_rows[2].available = s_rows[3].available = true;
        break;
    case 16:
        if (!alpha) {
            // Without alpha the green mask decides: five bits are 5-5-5, anything else is taken as
            // 5-6-5.
            if (f.greenMask == 0x3E0)
                take(FMT_555, f);
            else if (take(FMT_565, f))
                s_rows[4].available = true;
        } else if (f.alphaMask == 0x8000) {
            if (take(FMT_1555, f)) s_rows[5].available = true;
        } else if (f.alphaMask == 0xF000) {
            if (take(FMT_4444, f)) s_rows[7].available = true;
        } else {
            _Error("%s\n", "D3D: FUNKY 16BPP ALPHA TEXTURE FORMAT");
        }
        break;
    case 24: take(FMT_24, f); break;
    case 32:
        // Row 9 is the 32-bit type with alpha, row 8 the one without.
        if (take(alpha ? FMT_32A : FMT_32, f)) s_rows[alpha ? 9 : 8].available = true;
        break;
    default: _Error("D3D: FUNKY TEXTURE FORMAT\n"); break;
    }
    return true;
}

// ---- pixels ----

inline uint16_t pack565(uint32_t c) {
    // Keeps the top bits of the channels: 0xFF8040 becomes 31, 32, 8, which is 0xFC08.
    return uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
}
inline uint16_t pack555(uint32_t c) {
    // Green has five bits here: 0xFF8040 becomes 31, 16, 8, which is 0x7E08.
    return uint16_t(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F));
}
inline uint16_t pack1555(uint32_t c) {
    // The top bit of alpha moves from bit 31 to bit 15: 0xFFFF8040 gives 0xFE08.
    return uint16_t(pack555(c) | ((c >> 16) & 0x8000));
}

// A palette index through the conversion table: 0 is transparent black, the others opaque
// with each channel's bits at the top of its byte.
inline uint32_t expandIndex(uint32_t v) {
    if (!v) return 0;
    // A table value of 0xF81F comes out as 0xFFF800F8: the low bits are not filled, so a full
    // channel reads 0xF8 or, for green, 0xFC.
    const uint16_t p = g_imageConvert565[v & 0xFF];
    return 0xFF000000u | uint32_t(p >> 11) << 19 | uint32_t((p >> 5) & 63) << 10 |
           uint32_t(p & 31) << 3;
}

// How copyLevel writes a pixel. The P forms turn an index into a colour, the Copy and From forms
// take direct-colour pixels, and Index moves the index bytes unchanged.
enum class Pack : uint8_t { P565, P555, P1555, Copy16, Copy32, From565, From4444, Index };

uint16_t convert16(uint16_t p, Pack how) {
    switch (how) {
    // Red and green move down one place and green loses its lowest bit: 0x07E0 becomes 0x03E0.
    case Pack::From565: return uint16_t(((p >> 1) & 0x7FE0) | (p & 0x1F));
    case Pack::From4444: {
        // Alpha of a half or more is opaque; each nibble widens to five bits.
        const uint32_t a = p >> 12, r = (p >> 8) & 15, g = (p >> 4) & 15, b = p & 15;
        // The top bit of a nibble is repeated below it, so 15 becomes 31 and 0 stays 0. For 0x8F08
        // alpha 8 sets the top bit, red 15 gives 31 and blue 8 gives 17: 0xFC11.
        return uint16_t((a >= 8 ? 0x8000 : 0) | (r << 1 | r >> 3) << 10 | (g << 1 | g >> 3) << 5 |
                        (b << 1 | b >> 3));
    }
    default: return p;
    }
}

uint16_t packIndex(uint32_t v, Pack how) {
    const uint32_t c = expandIndex(v);
    // Only index 0 expands to 0, as the others carry full alpha. It is transparent in 1-5-5-5 and
    // black in the opaque layouts.
    if (!c) return 0;
    return how == Pack::P565 ? pack565(c) : how == Pack::P555 ? pack555(c) : pack1555(c);
}

// One level's pixels into a locked surface: the top-left part both have.
void copyLevel(const Bitmap& level, const DdSurfaceDesc& surface, Pack how, bool fourBit) {
    const int32_t w = level.width < surface.width ? level.width : surface.width;
    const int32_t h = level.height < surface.height ? level.height : surface.height;
    // May be null; 4-bit indices are then used as they are.
    const Colormap* cm = colormapGetCurrent();
    for (int32_t y = 0; y < h; ++y) {
        // Widened before the multiplication so that the offset is not computed in 32 bits. Source
        // and surface step by their own row lengths.
        const uint8_t* src = level.pixels + ptrdiff_t(y) * level.stride;
        uint8_t* dst = static_cast<uint8_t*>(surface.pixels) + ptrdiff_t(y) * surface.pitch;
        switch (how) {
        case Pack::Copy32: std::memcpy(dst, src, size_t(w) * 4); break;
        case Pack::Index: std::memcpy(dst, src, size_t(w)); break;
        case Pack::Copy16:
        case Pack::From565:
        case Pack::From4444:
            for (int32_t x = 0; x < w; ++x) {
                uint16_t p;
                // Copied through memcpy because a byte pointer gives no promise of 16-bit
                // alignment.
                std::memcpy(&p, src + 2 * x, 2);
                p = convert16(p, how);
                std::memcpy(dst + 2 * x, &p, 2);
            }
            break;
        default:
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v = src[x];
                // A 4-bit index goes through the current colormap to a full palette index first.
                // Index 0 skips this, so the map cannot turn a transparent pixel into a colour.
                if (fourBit && v) v = cm ? uint32_t(cm->entries[v & 15]) : v & 15;
                const uint16_t p = packIndex(v, how);
                std::memcpy(dst + 2 * x, &p, 2);
            }
            break;
        }
    }
}

// ---- building a mip's system copy ----

struct Plan {
    const FormatSlot* format = nullptr; // null: the display's format
    // The defaults describe a plain 16-bit copy, so planFor writes only what differs.
    Pack pack = Pack::Copy16;
    int32_t kind = 0;
    // Used by buildTexture for the mip's row length.
    int32_t bytesPerPixel = 2;
    const char* lockFailure =
        "D3D: CopyMipToSurface() Failed Surface Lock during xFer from bm to Mem Surf";
};

// Null both for a row without a format and for one listed without a description. Where null cannot
// stand for the display's format, planFor turns it into a failure.
const FormatSlot* formatOf(int row) {
    const FormatSlot* f = s_rows[row].format;
    return f && f->described ? f : nullptr;
}

// Fills the plan for one source type; false means the device has no format to hold it.
bool planFor(PixelType type, Plan* p) {
    // The rows end at 11, so larger types must not index the table.
    if (type > 11) return false;
    const ConversionRow& row = s_rows[type];
    const bool to565 = g_display.dest565;
    // The two indexed types whose index 0 is transparent and so need alpha.
    const bool keyed = type == PIXEL_CMAP4_KEY || type == PIXEL_PAL8_KEY;
    switch (row.builder) {
    case Builder::Expand4:
    case Builder::Expand8:
        // Opaque types take the display's format in its layout; the transparent ones their
        // row's alpha format, on either display.
        p->format = keyed ? formatOf(type) : nullptr;
        p->pack = keyed ? Pack::P1555 : to565 ? Pack::P565 : Pack::P555;
        p->kind = keyed ? KIND_ALPHA : 0;
        p->lockFailure =
            row.builder == Builder::Expand4
                ? "D3D: Pal4MipToSurfaceBpp16() Failed Surface Lock during xFer from bm to Mem Surf"
                : "D3D: Pal8MipToSurfaceBpp16() Failed Surface Lock during xFer from bm to Mem "
                  "Surf";
        // The opaque types use the display's format and do not depend on the device's list.
        return !keyed || row.available;
    case Builder::Pal4:
    case Builder::Pal8:
        if (!row.available) return false;
        p->format = formatOf(type);
        p->pack = Pack::Index;
        p->kind = keyed ? KIND_PALETTIZED | KIND_ALPHA : KIND_PALETTIZED;
        p->bytesPerPixel = 1;
        // Indices have no meaning in the display's format, so a described palettized one is
        // required.
        return p->format != nullptr;
    case Builder::From4444:
        // Reached when the device has no 4-4-4-4 format; alpha then shrinks to one bit, and
        // without 1-5-5-5 there is nothing to fall back on.
        if (!s_formats[FMT_1555].found) return false;
        p->format = s_formats[FMT_1555].described ? &s_formats[FMT_1555] : nullptr;
        p->pack = Pack::From4444;
        p->kind = KIND_ALPHA;
        return true;
    case Builder::Bpp32:
        if (!row.available) return false;
        p->format = formatOf(type);
        p->pack = Pack::Copy32;
        p->kind = type == PIXEL_8888 ? KIND_ALPHA : 0;
        p->bytesPerPixel = 4;
        return p->format != nullptr;
    case Builder::Bpp16: break;
    }
    switch (type) {
    case PIXEL_565:
        // The display is 5-6-5 but the device lists only 5-5-5 textures (parameter 16), so the
        // pixels are converted rather than copied.
        if (to565 && row.parameter == 16 && s_formats[FMT_555].found) {
            p->format = &s_formats[FMT_555];
            p->pack = Pack::From565;
            p->lockFailure =
                "D3D: Copy565To555Surface() Failed Surface Lock during xFer from bm to Mem Surf";
        } else {
            // On a 5-6-5 display the pixels already have the display's layout; on the other one
            // the device must list 5-6-5.
            p->format = to565 ? nullptr : formatOf(PIXEL_565);
            if (!to565 && !row.available) return false;
        }
        return true;
    case PIXEL_1555:
    case PIXEL_4444:
        // Both carry alpha: their own format on either display.
        if (!row.available) return false;
        p->format = formatOf(type);
        p->kind = KIND_ALPHA;
        return true;
    default: return false;
    }
}

void registerSlot(Mip* m) {
    // Starts after the last slot given, wrapping from 499 to 0, and searches from the bottom only
    // when that one is taken.
    int32_t slot = (s_lastSlot + 1) % SLOT_COUNT;
    if (s_slots[slot]) {
        slot = 0;
        while (slot < SLOT_COUNT && s_slots[slot]) ++slot;
    }
    // Not reached from buildTexture, which asks slotsFull first.
    if (slot == SLOT_COUNT) return;
    s_slots[slot] = m;
    m->slot = slot;
    s_lastSlot = slot;
}

// Asked before surfaces are made, since a texture without a slot would be missed by
// textureSlotsFlush.
bool slotsFull() {
    for (Mip* m : s_slots)
        if (!m) return false;
    return true;
}

// The chain's bytes from a surface on.
uint32_t chainBytes(DdSurface* first) {
    uint32_t n = 0;
    DdSurface* s = first;
    // The walk releases a surface after fetching the next one, so the caller's own reference needs
    // this extra one.
    if (s) s->addRef();
    while (s) {
        DdSurfaceDesc d;
        // Counts pitch times height: a level with a pitch of 512 and 256 rows adds 131072 bytes.
        if (s->getSurfaceDesc(&d) == DD_OK) n += uint32_t(d.pitch) * uint32_t(d.height);
        DdSurface* next = nullptr;
        // At the last level the call leaves next null, which ends the walk.
        s->getAttachedSurface(DD_SCAPS_TEXTURE | DD_SCAPS_MIPMAP, &next);
        s->release();
        s = next;
    }
    return n;
}

// Expects a mip whose old texture has been released, as mipMakeTexture does. The requests that
// cannot be met are turned down first, before a surface exists that would have to be undone.
bool buildTexture(Mip* m) {
    Display& d = g_display;
    const PixelType type = m->levels[0].pixelType;
    if (type == PIXEL_4444_OPAQUE || type >= PIXEL_GLYPH) {
        _Error("D3D: Improper 16BPP mip format prior to conversion\n");
        return false;
    }
    Plan plan;
    if (!planFor(type, &plan)) {
        _Error("D3D: No texture format for mip pixel type %d\n", type);
        return false;
    }
    if (slotsFull()) {
        _Error("D3D: All %d texture slots are taken\n", int(SLOT_COUNT));
        return false;
    }
    if (!d.draw2) {
        _Error("D3D: Unable To Create System Surface For MipMap\n");
        return false;
    }
    DdSurfaceDesc desc;
    desc.flags = DD_SD_CAPS | DD_SD_WIDTH | DD_SD_HEIGHT;
    // A side is cut to 256; copyLevel then takes only the part that fits.
    desc.width = m->width < TEXTURE_MAX_SIDE ? m->width : TEXTURE_MAX_SIDE;
    desc.height = m->height < TEXTURE_MAX_SIDE ? m->height : TEXTURE_MAX_SIDE;
    desc.caps = DD_SCAPS_TEXTURE | DD_SCAPS_SYSTEMMEMORY;
    int32_t levels = m->levelCount;
    int32_t most = 1;
    // Counts the levels down to 1 by 1: 256 by 64 takes 8 halvings, so at most 9. Asking for more
    // would name levels the chain cannot have.
    for (int32_t w = desc.width, h = desc.height; w > 1 || h > 1; w >>= 1, h >>= 1) ++most;
    if (levels > most) levels = most;
    if (levels > 1) {
        desc.flags |= DD_SD_MIPMAPCOUNT;
        desc.mipMapCount = levels;
        desc.caps |= DD_SCAPS_MIPMAP | DD_SCAPS_COMPLEX;
    }
    // Without the flag DirectDraw gives the surface the display's format, which is what a null
    // format asks for.
    if (plan.format) {
        desc.flags |= DD_SD_PIXELFORMAT;
        desc.format = plan.format->format;
    }
    DdSurface* system = nullptr;
    DdResult r = d.draw2->createSurface(desc, &system);
    if (r != DD_OK) {
        fail("Unable To Create System Surface For MipMap", r);
        return false;
    }
    // The surface will hold bare indices, so their colours travel in a palette.
    if (plan.kind & KIND_PALETTIZED) {
        // The colours of the indices, as the conversion table gives them.
        uint32_t colours[256];
        const Colormap* cm = colormapGetCurrent();
        const bool four = type <= PIXEL_CMAP4_KEY;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t index = four ? (cm ? cm->entries[i & 15] : i & 15) : i;
            // The mask takes off the alpha byte that expandIndex adds, leaving the colour alone.
            colours[i] = expandIndex(index ? index : 0) & 0xFFFFFF;
        }
        DdPalette* palette = nullptr;
        r = d.draw2->createPalette(four ? DD_PCAPS_4BIT : DD_PCAPS_8BIT, colours, &palette);
        if (r != DD_OK) {
            fail("Unable To DirectDraw Palette For MipMap", r);
            system->release();
            return false;
        }
        system->setPalette(palette);
        // The mip keeps the reference from createPalette; mipReleaseTexture gives it back.
        m->devicePalette = palette;
    }

    uint32_t bytes = 0;
    int32_t level = 0;
    DdSurface* s = system;
    // The loop releases each surface it leaves, and system itself must survive it.
    s->addRef();
    while (s && level < levels) {
        DdSurfaceDesc sd;
        // A level that cannot be locked is reported and passed over; the build goes on without its
        // pixels and bytes.
        if (s->lock(&sd, DD_LOCK_WAIT) != DD_OK) {
            _Error("%s\n", plan.lockFailure);
        } else {
            // With a 1024-wide mip and a 256-wide surface the width goes 1024, 512, 256 and
            // log2Width from 10 to 8. Only the first level sets the size.
            if (level == 0) {
                // The card's size limit: the mip's recorded size follows its first level.
                while (sd.width < m->width) m->width >>= 1, --m->log2Width;
                while (sd.height < m->height) m->height >>= 1, --m->log2Height;
            }
            if (m->levels[level].pixels)
                copyLevel(m->levels[level], sd, plan.pack, type <= PIXEL_CMAP4_KEY);
            bytes += uint32_t(sd.pitch) * uint32_t(sd.height);
            s->unlock();
        }
        ++level;
        DdSurface* next = nullptr;
        // Not asked after the last level wanted, so next stays null and the loop ends.
        if (level < levels) s->getAttachedSurface(DD_SCAPS_TEXTURE | DD_SCAPS_MIPMAP, &next);
        s->release();
        s = next;
    }
    if (s) s->release();
    // The chain came out shorter than requested: palette and surfaces are given back and the mip
    // gets no texture.
    if (level < levels) {
        if (m->devicePalette) static_cast<DdPalette*>(m->devicePalette)->release();
        m->devicePalette = nullptr;
        system->release();
        return false;
    }
    // From here the mip owns the chain.
    m->systemSurface = system;
    m->kind = plan.kind;
    m->textureBytes = bytes;
    // Uses the width after the cut above: 256 pixels of 2 bytes give 512.
    m->rowBytes0 = m->width * plan.bytesPerPixel;
    m->state = STATE_OFF;
    m->useCount = 0;
    // Entered before the first load, because that load may run out of memory and flush the slots,
    // this mip's included.
    registerSlot(m);
    // The result is not needed: a failed load leaves STATE_OFF, and textureSelect tries again when
    // the texture is drawn.
    textureToDevice(m);
    s_totalBytes += bytes;
    return true;
}

// Copies a system chain into a video chain of the same shape and returns the handle, or 0 after
// reporting the step that failed. Later steps are skipped once one fails.
uint32_t loadAndSetTexture(DdSurface* device, DdSurface* system) {
    D3dTexture* dst = nullptr;
    D3dTexture* src = nullptr;
    uint32_t handle = 0;
    DdResult r = device->queryTexture(&dst);
    if (r != DD_OK) {
        fail("LoadAndSetTexture() Failed on QI of Device Texture", r);
    } else if ((r = system->queryTexture(&src)) != DD_OK) {
        fail("LoadAndSetTexture() Failed on QI of System Texture", r);
    } else if ((r = dst->load(src)) != DD_OK) {
        fail("LoadAndSetTexture() failed to load texture to device", r);
    } else if ((r = dst->getHandle(g_display.device, &handle)) != DD_OK) {
        fail("LoadAndSetTexture() failed to get the texture handle", r);
        handle = 0;
    }
    // The interfaces serve only this load; drop ignores the one that was not obtained.
    drop(src);
    drop(dst);
    return handle;
}

// Gives up the video copy and its share of the byte count, also when there is none. The mip's
// state is left for the caller to set.
void releaseDevice(Mip* m) {
    DdSurface* s = deviceOf(m);
    drop(s);
    m->deviceSurface = nullptr;
    m->textureHandle = 0;
    // Takes off no more than is there: with 5000 bytes to remove and 3000 counted the result is 0,
    // not a wrapped unsigned value.
    s_cacheBytes -= m->deviceBytes < s_cacheBytes ? m->deviceBytes : s_cacheBytes;
    m->deviceBytes = 0;
}

// Palette of a palettized texture drawn without one: the current colormap's 16 colours.
void attachColormapPalette(Mip* m) {
    Display& d = g_display;
    // Nothing to do once a palette is there, or while there is no video copy to attach it to.
    if (m->devicePalette || !deviceOf(m) || !d.draw2) return;
    const Colormap* cm = colormapGetCurrent();
    uint32_t colours[16];
    for (uint32_t i = 0; i < 16; ++i) colours[i] = expandIndex(cm ? cm->entries[i] : i) & 0xFFFFFF;
    DdPalette* palette = nullptr;
    if (d.draw2->createPalette(DD_PCAPS_4BIT, colours, &palette) != DD_OK) {
        _Error("D3D: Unable to get palette in polyBegin\n");
        return;
    }
    deviceOf(m)->setPalette(palette);
    m->devicePalette = palette;
}

} // namespace

// After this no row is available and the indexed rows are back to keeping indices. Textures built
// earlier keep their surfaces.
void formatsReset(void) {
    for (int i = 0; i < 12; ++i) {
        ConversionRow& row = s_rows[i];
        row = ConversionRow{};
        // The starting paths; formatsDiscover replaces those of rows 0 to 3 and 7 when the
        // device's list calls for it.
        row.builder = i <= 1             ? Builder::Pal4
                      : i <= 3           ? Builder::Pal8
                      : i == 8 || i == 9 ? Builder::Bpp32
                                         : Builder::Bpp16;
    }
    for (FormatSlot& f : s_formats) f = FormatSlot{};
}

bool formatsDiscover(D3dDevice* device) {
    formatsReset();
    // The listing calls onFormat, which fills both tables; the rows can be linked only afterwards.
    if (!device || device->enumTextureFormats(onFormat, nullptr) != DD_OK) return false;
    for (int i = 0; i < 12; ++i) {
        ConversionRow& row = s_rows[i];
        const int id = i <= 1   ? FMT_PAL4
                       : i <= 3 ? FMT_PAL8
                       : i == 4 ? FMT_565
                       : i == 5 ? FMT_1555
                       : i == 7 ? FMT_4444
                       : i == 8 ? FMT_32
                       : i == 9 ? FMT_32A
                                : -1;
        if (id >= 0 && s_formats[id].found) row.format = &s_formats[id];
    }
    // 1-5-5-5 is preferred because its alpha bit can show index 0 as transparent.
    const FormatSlot* expanded = s_formats[FMT_1555].found  ? &s_formats[FMT_1555]
                                 : s_formats[FMT_565].found ? &s_formats[FMT_565]
                                                            : nullptr;
    if (expanded)
        for (int i = 0; i < 4; ++i) {
            // With either format present the indexed types are written out as 16-bit pixels, even
            // if the device also lists palettized formats, and the rows count as available without
            // them.
            s_rows[i].builder = i <= 1 ? Builder::Expand4 : Builder::Expand8;
            s_rows[i].format = expanded;
            s_rows[i].available = true;
        }
    if (!s_formats[FMT_4444].found) {
        s_rows[7].builder = Builder::From4444;
        s_rows[7].format = &s_formats[FMT_1555];
    }
    // Tells planFor that 5-6-5 sources have to be turned into 5-5-5.
    if (s_formats[FMT_555].found && !s_formats[FMT_565].found) s_rows[4].parameter = 16;
    return true;
}

// Brings the system copy into video memory. True leaves STATE_ON_DEVICE with a valid handle; false
// leaves STATE_OFF with the system copy intact, so the call can be repeated.
bool textureToDevice(Mip* m) {
    Display& d = g_display;
    DdSurface* system = systemOf(m);
    // Without the device the texture waits for its next use.
    if (!system || !d.device || !d.draw2) {
        m->state = STATE_OFF;
        return false;
    }
    // The old copy goes first, so its memory and its bytes are free before the new one is asked
    // for.
    releaseDevice(m);
    DdSurface* start = system;
    start->addRef();
    // A single-level texture has nothing smaller to fall back on and is loaded whole.
    if (m->levelCount >= 2)
        for (int32_t i = 0; i < s_drops; ++i) {
            DdSurface* next = nullptr;
            if (start->getAttachedSurface(DD_SCAPS_TEXTURE | DD_SCAPS_MIPMAP, &next) != DD_OK)
                break;
            start->release();
            start = next;
        }
    DdSurfaceDesc desc;
    DdResult r = start->getSurfaceDesc(&desc);
    DdSurface* video = nullptr;
    while (r == DD_OK) {
        // The description of the starting level serves for the video chain with the memory kind
        // exchanged. ALLOCONLOAD puts off the allocation until the load.
        desc.caps =
            (desc.caps & ~DD_SCAPS_SYSTEMMEMORY) | DD_SCAPS_VIDEOMEMORY | DD_SCAPS_ALLOCONLOAD;
        r = d.draw2->createSurface(desc, &video);
        if (r == DD_OK) break;
        if (r == DDERR_OUTOFVIDEOMEMORY) {
            // The next attempt, here and for other textures, leaves out one level more, up to 4.
            if (s_drops < MAX_DROP) ++s_drops;
            _Error(
                "D3D: Out of video memory (%dkb cache, %dkb total). Now dropping %d mip levels\n",
                int(s_cacheBytes / 1024), int(s_totalBytes / 1024), s_drops);
            start->release();
            // Frees the video copies of all the slots but keeps the new drop count; the caller
            // decides about a second attempt.
            textureSlotsFlush(false);
            m->state = STATE_OFF;
            return false;
        }
        // The card's limit on a side: one level down and another attempt with that level's
        // description, until it fits or the chain ends.
        if (r == DDERR_TOOBIGWIDTH || r == DDERR_TOOBIGHEIGHT) {
            DdSurface* next = nullptr;
            if (start->getAttachedSurface(DD_SCAPS_TEXTURE | DD_SCAPS_MIPMAP, &next) != DD_OK) {
                _Error("D3D: Texture map too large to fit\n");
                start->release();
                m->state = STATE_OFF;
                return false;
            }
            start->release();
            start = next;
            r = start->getSurfaceDesc(&desc);
            if (r != DD_OK) {
                fail("Unable to get mip surface description", r);
                start->release();
                m->state = STATE_OFF;
                return false;
            }
            continue;
        }
        // Other failures end the attempts and are reported below.
        break;
    }
    if (r != DD_OK) {
        fail("Unable To Create Device Texture Surface", r);
        start->release();
        m->state = STATE_OFF;
        return false;
    }
    // Loaded from start, not from system, since the video chain was made to the shape of start.
    const uint32_t handle = loadAndSetTexture(video, start);
    start->release();
    if (!handle) {
        video->release();
        m->state = STATE_OFF;
        _Error("D3D: Unable To Copy To Device Texture Surface 4\n");
        return false;
    }
    m->deviceSurface = video;
    m->textureHandle = handle;
    // Measured on the video surfaces, whose pitch may differ from the system copy's.
    m->deviceBytes = chainBytes(video);
    s_cacheBytes += m->deviceBytes;
    if (m->kind & KIND_KEYED)
        video->setColorKey(DD_CKEY_SRCBLT, {m->colourKey[0], m->colourKey[1]});
    m->state = STATE_ON_DEVICE;
    return true;
}

// Releases the video copies but leaves mips in their slots with their system copies, so they load
// again at their next use. True is for a fresh start such as a new mode; false keeps the reduced
// detail after memory ran out.
void textureSlotsFlush(bool resetDrops) {
    for (Mip* m : s_slots) {
        if (!m) continue;
        if (m->textureHandle || m->deviceSurface) releaseDevice(m);
        m->state = STATE_OFF;
        m->useCount = 0;
        m->deviceBytes = 0;
    }
    s_cacheBytes = 0;
    if (resetDrops) s_drops = 0;
}

void textureSelect(void) {
    Mip* m = imageDrawMip();
    if (!m) {
        // The polygon is still drawn, without a texture.
        setTextureHandle(0);
        _Error("D3D: No Texture Available in PolyBegin\n");
        return;
    }
    if (m->kind & KIND_PALETTIZED) attachColormapPalette(m);
    if (m->state == STATE_OFF && !textureToDevice(m)) {
        // A second attempt with the video memory emptied; if the first ran out of memory it also
        // starts a level lower.
        textureSlotsFlush(false);
        if (!textureToDevice(m)) {
            setTextureHandle(0);
            _Error("D3D: Unable To Copy Mip to Reserve Texture in PolyBegin\n");
            return;
        }
    }
    D3dDevice* device = g_display.device;
    if (!device) return;
    // Filtering between levels makes sense only with a chain of two or more.
    const bool levels = m->levelCount >= 2;
    device->setRenderState(D3dState::TextureAddress, D3D_ADDRESS_WRAP);
    device->setRenderState(D3dState::AlphaBlendEnable, (m->kind & KIND_ALPHA) != 0);
    device->setRenderState(D3dState::TextureMag, levels ? D3D_FILTER_MIPLINEAR : D3D_FILTER_LINEAR);
    device->setRenderState(D3dState::TextureMin, levels ? D3D_FILTER_MIPLINEAR : D3D_FILTER_LINEAR);
    device->setRenderState(D3dState::ColorKeyEnable, (m->kind & KIND_KEYED) != 0);
    // Goes through the cache, so polygons that share a texture do not send its handle again.
    setTextureHandle(m->textureHandle);
    ++m->useCount;
}

// ---- the image half's texture calls ----

bool mipMakeTexture(Mip* m) {
    if (!m) return false;
    // Makes a repeated call safe for the counts and surfaces: buildTexture overwrites the mip's
    // pointers without releasing them. If the build fails, the mip is left without a texture.
    mipReleaseTexture(m);
    return buildTexture(m);
}

void mipReleaseTexture(Mip* m) {
    if (!m) return;
    // The slot number stays in the mip after a release, so the entry is cleared only if it still
    // names this mip and not another that took the slot.
    if (m->slot >= 0 && m->slot < SLOT_COUNT && s_slots[m->slot] == m) s_slots[m->slot] = nullptr;
    s_totalBytes -= m->textureBytes < s_totalBytes ? m->textureBytes : s_totalBytes;
    releaseDevice(m);
    DdSurface* system = systemOf(m);
    drop(system);
    m->systemSurface = nullptr;
    if (m->devicePalette) static_cast<DdPalette*>(m->devicePalette)->release();
    m->devicePalette = nullptr;
    m->state = STATE_OFF;
    // With the sizes at 0 and the pointers null a second release changes nothing.
    m->deviceBytes = m->textureBytes = 0;
}

} // namespace d3d
