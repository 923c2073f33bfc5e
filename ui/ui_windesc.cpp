// Window descriptions: ".win" files in "LAYOUT", their styles, pictures and palettes.
#include "ui/ui_local.h"

#include <cstdlib>
#include <cstring>

namespace {

// A description's sprite count must fit a sprite manager's pools.
enum { MAX_WINDOW_SPRITES = 4096 };

bool toLayoutFolder() {
    return uiToHomeFolder("LAYOUT", "Unable to change to layout directory");
}

// Probes for a file by opening it and closing it at once, so the caller still has to open it again
// to read it.
bool fileOpens(const char* name) {
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, name)) return false;
    libfileClose(f);
    return true;
}

// A missing or unreadable picture is not fatal: the function returns nothing, and WinLoadLayout
// goes on with a window that has no background. On success the description and the style hold the
// same pointer, which winFreeDescription relies on when it unloads the bitmap once.
void loadBackground(WindowDescription* d, PictureStyle* style) {
    char resolved[VX_MAX_PATH];
    // An empty background name resolves successfully to an empty string, so both halves of the
    // test are needed to tell "no picture" from a name worth opening.
    if (!winResolveImageName(resolved, d->background) || !resolved[0]) return;
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, resolved)) {
        _Error("Unable to open window bg bitmap file (%s)\n", resolved);
        return;
    }
    Bitmap* b = nullptr;
    if (!bitmapLoad(&b, f, 0) || !b) {
        uiError("Unable to load bitmap for Window");
        b = nullptr;
    }
    libfileClose(f);
    d->backgroundBitmap = b;
    style->background = b;
}

bool loadPalette(const char* name, Palette** out) {
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, name)) {
        _Error("Unable to open image for palette (%s)\n", name);
        return false;
    }
    // Success needs both a true result and a non-null palette; otherwise the out pointer is reset,
    // so callers never see a half-loaded one.
    bool ok = paletteLoad(out, f) && *out;
    libfileClose(f);
    if (!ok) {
        *out = nullptr;
        uiError("Unable to load palette from image");
    }
    return ok;
}

} // namespace

// Copies the raw file record into the description and checks its ranges. On false the description
// is already partly filled, and the caller still has to free it.
bool winDescriptionFromImage(WindowDescription* d, const WindowFileImage& img) {
    std::memset(d, 0, sizeof *d);
    std::memcpy(d->name, img.name, sizeof d->name);
    // The name fields come straight from disk and may lack a terminator, so the last byte of each
    // is forced to zero before they are used as strings.
    d->name[sizeof d->name - 1] = 0;
    d->x = img.x;
    d->y = img.y;
    d->width = img.width;
    d->height = img.height;
    d->under = img.under;
    std::memcpy(d->background, img.background, sizeof d->background);
    d->background[sizeof d->background - 1] = 0;
    std::memcpy(d->paletteImage, img.paletteImage, sizeof d->paletteImage);
    d->paletteImage[sizeof d->paletteImage - 1] = 0;
    d->style = img.style;
    d->spriteCount = img.spriteCount;
    if (d->width < 0 || d->height < 0 || d->width > UI_MAX_EXTENT || d->height > UI_MAX_EXTENT) {
        uiError("Bad size in WindowDescription");
        return false;
    }
    if (d->x < -UI_MAX_EXTENT || d->x > UI_MAX_EXTENT || d->y < -UI_MAX_EXTENT ||
        d->y > UI_MAX_EXTENT) {
        uiError("Bad position in WindowDescription");
        return false;
    }
    if (d->spriteCount < 0 || d->spriteCount > MAX_WINDOW_SPRITES) {
        uiError("Bad sprite count in WindowDescription");
        return false;
    }
    // Zero passes the range check above and means "use the default", so a loaded description has
    // at least one sprite if that default is positive.
    if (d->spriteCount == 0) d->spriteCount = WIN_DEFAULT_SPRITES;
    return true;
}

// Only names ending in lower-case "xbm" are swapped for a file that exists; others are copied
// unchanged and unchecked. A null name gives true with an empty result, while false means neither
// replacement could be used.
bool winResolveImageName(char* out, const char* name) {
    out[0] = 0;
    if (!name) return true;
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strcmp(dot + 1, "xbm") != 0) {
        uiCopyText(out, VX_MAX_PATH, name);
        return true;
    }
    char candidate[VX_MAX_PATH];
    size_t stem = (size_t)(dot - name);
    // Five bytes cover the dot, three letters and the terminator: "window.xbm" has a stem of 6 and
    // needs 11. The buffer has the size the callers give their output, so the later copies fit
    // too.
    if (stem + 5 > sizeof candidate) return false;
    std::memcpy(candidate, name, stem);
    std::strcpy(candidate + stem, ".tga");
    if (screenSupportsTGA() && fileOpens(candidate)) {
        std::strcpy(out, candidate);
        return true;
    }
    std::strcpy(candidate + stem, ".pcx");
    if (fileOpens(candidate)) {
        std::strcpy(out, candidate);
        return true;
    }
    return false;
}

// On success the screen descriptor owns the new description until winFreeDescription; on any
// failure its description pointer is left as it was.
bool WinLoadLayout(ScreenDescriptor* sd) {
    if (!sd || !sd->winName) return false;
    if (!toLayoutFolder()) return false;
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, sd->winName)) {
        _Error("Unable to open WindowDescription file (%s)\n", sd->winName);
        return false;
    }
    auto* d = static_cast<WindowDescription*>(std::calloc(1, sizeof(WindowDescription)));
    if (!d) {
        uiError("Unable to allocate new WindowDescription");
        libfileClose(f);
        return false;
    }
    WindowFileImage img;
    bool read = libfileReadExact(f, &img, sizeof img);
    libfileClose(f);
    if (!read) {
        uiError("Unable to read WindowDescription from file");
        std::free(d);
        return false;
    }
    img.cleared = 0;
    if (!winDescriptionFromImage(d, img)) {
        std::free(d);
        return false;
    }
    switch (d->style) {
    case WINSTYLE_PICTURE:
    case WINSTYLE_PICTURE_DRAG: {
        auto* style = new (std::nothrow) PictureStyle(d->style == WINSTYLE_PICTURE_DRAG);
        if (!style) break;
        d->styleObject = style;
        loadBackground(d, style);
        Palette* p = nullptr;
        // The palette is optional: with no name, or after a failed load, the window is still built
        // and its palette stays null.
        if (d->paletteImage[0] && loadPalette(d->paletteImage, &p)) {
            style->SetPalette(p);
            d->palette = p;
        }
        break;
    }
    case WINSTYLE_FRAME: d->styleObject = new (std::nothrow) FrameStyle; break;
    case WINSTYLE_TILED:
        d->styleObject = new (std::nothrow) TiledStyle(d->under != 0, d->background[0] != 0);
        break;
    default:
        uiError("Unrecognized Window Style!");
        // No style, bitmap or palette has been created on this path, so freeing the structure is
        // enough.
        std::free(d);
        return false;
    }
    if (!d->styleObject) {
        uiError("Unable to allocate new WindowDescription");
        if (d->backgroundBitmap) bitmapUnload(d->backgroundBitmap);
        std::free(d);
        return false;
    }
    sd->description = d;
    return true;
}

void winFreeDescription(ScreenDescriptor* sd) {
    if (!sd || !sd->description) return;
    WindowDescription* d = sd->description;
    if (d->palette) paletteUnload(d->palette);
    if (d->backgroundBitmap) bitmapUnload(d->backgroundBitmap);
    if (auto* ps = dynamic_cast<PictureStyle*>(d->styleObject)) {
        // The description owned these; the style only showed them.
        ps->palette = nullptr;
        ps->background = nullptr;
    }
    delete d->styleObject;
    std::free(d);
    // Clearing the pointer makes a second call return at the first test.
    sd->description = nullptr;
}

bool winLoadPaletteImage(ScreenDescriptor* sd, const char* imageName) {
    if (!sd || !sd->description || !imageName || !imageName[0]) return false;
    WindowDescription* d = sd->description;
    auto* style = dynamic_cast<PictureStyle*>(d->styleObject);
    if (!style || !style->HasBackground()) return false;
    Palette* p = nullptr;
    // The new palette is loaded before the old one is touched, so a failed load leaves the
    // window's current palette in place.
    if (!loadPalette(imageName, &p)) return false;
    style->SetPalette(p); // unloads the previous one
    // The description must follow the style here, or winFreeDescription would later unload the
    // palette that SetPalette has already released.
    d->palette = p;
    return true;
}

bool layoutLoadBitmap(Bitmap** out, const char* name) {
    // An empty name counts as success but leaves the output untouched, as a failure does, so
    // callers should set it to null beforehand.
    if (!name || !name[0]) return true;
    if (!toLayoutFolder()) return false;
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, name)) {
        _Error("Unable to open bitmap file (%s)\n", name);
        return false;
    }
    Bitmap* b = nullptr;
    bool ok = bitmapLoad(&b, f, 1) && b;
    libfileClose(f);
    if (!ok) {
        _Error("Unable to load bitmap (%s)\n", name);
        return false;
    }
    *out = b;
    return true;
}
