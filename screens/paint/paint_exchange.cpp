// Between the car's packed texture and the flat drawing the player paints: the regions of
// each car type, and the exchange picture other paint programs open, whose three data rows
// carry the colour pairs and the pit remap table.
#include "screens/paint/paint_local.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <string.h>

#include <string>

int32_t (*g_paintAsk)(const char* question) = YesNoCancelBox;
void (*g_paintErrorBox)(const char* message) = ErrorBox;
Palette* g_paintPalette = nullptr;

namespace {

// {x0, y0, x1, y1, px, py, outer, inner}; ends with x1 0.
const PaintRegion kTorino[] = {
    {0, 109, 235, 157, 325, 52, 2, 0},
    {188, 201, 255, 243, 90, 47, 2, 0},
    {204, 216, 223, 253, 22, 44, 2, 0},
    {0, 156, 235, 204, 91, 177, 3, 1},
    {120, 201, 187, 243, 24, 182, 3, 1},
    {154, 216, 173, 253, 4, 185, 3, 1},
    {3, 205, 103, 235, 57, 66, 1, 2},
    {0, 235, 106, 255, 25, 63, 1, 2},
    {66, 0, 235, 109, 230, 169, 2, 0},
    {30, 0, 66, 109, 297, 169, 2, 0},
    {0, 3, 30, 106, 333, 166, 2, 0},
    {237, 6, 254, 83, 352, 101, 2, 0},
    {237, 84, 254, 181, 352, 207, 2, 0},
    {66, 9, 138, 100, 248, 160, 2, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

const PaintRegion kSuperbird[] = {
    {0, 109, 226, 159, 347, 57, 2, 0},    {175, 211, 256, 251, 121, 51, 2, 0},
    {174, 232, 199, 254, 18, 40, 0, 3},   {56, 135, 95, 159, 290, 28, 2, 0},
    {0, 157, 226, 203, 122, 173, 3, 1},   {94, 211, 175, 251, 41, 177, 3, 1},
    {195, 232, 220, 254, 39, 188, 1, 2},  {130, 185, 169, 209, 252, 200, 3, 1},
    {0, 204, 100, 220, 63, 64, 1, 2},     {1, 221, 90, 228, 46, 70, 1, 2},
    {238, 117, 256, 210, 342, 160, 2, 0}, {227, 117, 238, 210, 354, 160, 2, 0},
    {0, 238, 98, 256, 20, 162, 0, 3},     {6, 228, 90, 238, 9, 156, 0, 3},
    {193, 108, 256, 114, 6, 82, 1, 2},    {71, 13, 158, 96, 249, 155, 2, 0},
    {61, 87, 91, 101, 262, 81, 2, 0},     {61, 8, 91, 22, 262, 160, 2, 0},
    {60, 22, 71, 87, 263, 146, 2, 0},     {59, 0, 255, 109, 260, 168, 2, 0},
    {0, 1, 59, 110, 323, 168, 2, 0},      {0, 0, 0, 0, 0, 0, 0, 0},
};

// The loaded car's texture size (the drawings are laid out for 256 x 256; a smaller texture
// takes the part of each region that it holds).
int32_t textureWidth() {
    return g_car.mip ? mipWidth(g_car.mip) : 0;
}
int32_t textureHeight() {
    return g_car.mip ? mipHeight(g_car.mip) : 0;
}

// A picture of the layout folder; its size checked when asked.
Bitmap* loadPicture(const char* name, const char* openFailure, const char* loadFailure) {
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        _Error("%s\n", openFailure);
        return nullptr;
    }
    Bitmap* b = nullptr;
    if (!rasterBitmapLoad(&b, f)) {
        _Error("%s\n", loadFailure);
        b = nullptr;
    }
    libfileClose(f);
    return b;
}

Bitmap* newTexture() {
    Bitmap* b = nullptr;
    if (!g_car.mip) {
        _Error("No MIP to set\n");
        return nullptr;
    }
    if (!bitmapAlloc(&b, PIXEL_PAL8, textureWidth(), textureHeight(), false)) {
        _Error("Couldn't alloc offscreen\n");
        return nullptr;
    }
    bitmapFill(b, 0);
    return b;
}

// The drawing's paintable pixels put into a new texture. An exchange picture's data rows
// (from dataRow, columns 0..256) lie over the side panels of the smaller layout: the texels
// under them keep the car's paint rather than taking the rows' bytes as colours.
bool drawingToTexture(Bitmap* drawing, int32_t dataRow = -1) {
    Bitmap* t = newTexture();
    if (!t) return false;
    Bitmap* old = nullptr;
    if (dataRow >= 0 && (!(old = newTexture()) || !paintTextureToBitmap(old))) {
        _Error("Couldn't get bitmap\n");
        if (old) bitmapFree(old);
        bitmapFree(t);
        return false;
    }
    const int32_t tw = textureWidth(), th = textureHeight();
    paintWalk(g_paintCarType, bitmapWidth(drawing), bitmapHeight(drawing),
              [&](int32_t tx, int32_t ty, int32_t dx, int32_t dy) {
                  if (tx >= tw || ty >= th) return;
                  const bool underRows =
                      old && dy >= dataRow && dy < dataRow + 3 && dx < PAINT_ROW_WIDTH;
                  const uint32_t c = readPixel(underRows ? old : drawing, underRows ? tx : dx,
                                               underRows ? ty : dy) &
                                     255;
                  if (paintIsPaintable(c)) drawPixel(t, c, tx, ty);
              });
    const bool ok = paintTextureFromBitmap(t);
    if (!ok) _Error("Couldn't set bitmap\n");
    bitmapFree(t);
    if (old) bitmapFree(old);
    return ok;
}

uint8_t checkByte(const uint8_t row[256]) {
    uint8_t c = PAINT_CHECK_START;
    for (int32_t i = 0; i < 256; ++i) c ^= row[i];
    return c;
}

// The three data rows at row r; false when the picture cannot hold them or a check fails.
bool readRows(Bitmap* b, int32_t r, uint8_t rows[3][256]) {
    if (r < 0 || bitmapWidth(b) < PAINT_ROW_WIDTH || r + 3 > bitmapHeight(b)) return false;
    static const char* const failures[3] = {"SRC_PIXEL checksum is off\n",
                                            "DST_PIXEL checksum is off\n",
                                            "PIT PIXEL checksum is off\n"};
    bool ok = true;
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t x = 0; x < 256; ++x) rows[k][x] = uint8_t(readPixel(b, x, r + k));
        if ((readPixel(b, 256, r + k) & 255) != checkByte(rows[k])) {
            _Error("%s", failures[k]);
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool paintToLayout(void) {
    if (!libfileChDir(homedir)) {
        _Error("Unable to change to home directory\n");
        return false;
    }
    if (!libfileChDir("LAYOUT")) {
        _Error("Unable to change to layout directory\n");
        return false;
    }
    return true;
}

const PaintRegion* paintRegions(int32_t carType) {
    return carType == 3 ? kTorino : kSuperbird;
}

int32_t paintDataRow(bool wide) {
    return wide ? 227 : 197;
}

bool paintExchangeName(const char* carFile, char* out, size_t size) {
    if (!carFile || !vxIsPlainName(carFile)) return false;
    const char* dot = strrchr(carFile, '.');
    const int32_t n = int32_t(dot ? dot - carFile : int32_t(strlen(carFile)));
    const int32_t w = snprintf(out, size, "X%.*s.PCX", n, carFile);
    return w > 0 && size_t(w) < size && vxIsPlainName(out);
}

bool paintPictureToTexture(Bitmap* drawing) {
    return drawing && drawingToTexture(drawing);
}

bool paintTextureToPicture(Bitmap* drawing) {
    if (!drawing || !paintToLayout()) return false;
    Bitmap* mask = loadPicture(g_paintCarType == 3 ? "CMASKTOR.PCX" : "CMASKSUP.PCX",
                               "Couldn't open CARMASK.PCX", "Couldn't load CARMASK.PCX");
    if (!mask) return false;
    const int32_t tw = textureWidth(), th = textureHeight();
    if (bitmapWidth(mask) < tw || bitmapHeight(mask) < th || tw == 0) {
        _Error("Couldn't load CARMASK.PCX\n");
        bitmapUnload(mask);
        return false;
    }
    Bitmap* t = nullptr;
    if (!bitmapAlloc(&t, PIXEL_PAL8, tw, th, false)) {
        _Error("Unable to alloc scrunch bm\n");
        bitmapUnload(mask);
        return false;
    }
    bool ok = paintTextureToBitmap(t);
    if (!ok) _Error("Couldn't get bitmap\n");
    if (ok) {
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x)
                if (!paintIsPaintable(readPixel(mask, x, y) & 255)) drawPixel(t, 0, x, y);
        paintWalk(g_paintCarType, bitmapWidth(drawing), bitmapHeight(drawing),
                  [&](int32_t tx, int32_t ty, int32_t dx, int32_t dy) {
                      if (tx >= tw || ty >= th) return;
                      const uint32_t c = readPixel(t, tx, ty) & 255;
                      if (paintIsPaintable(c) && paintIsPaintable(readPixel(drawing, dx, dy) & 255))
                          drawPixel(drawing, c, dx, dy);
                  });
    }
    bitmapFree(t);
    bitmapUnload(mask);
    return ok;
}

bool paintExportPcx(const char* carFile) {
    char name[VX_MAX_PATH];
    if (!paintExchangeName(carFile, name, sizeof name) || !paintToLayout()) return false;
    Bitmap* shared =
        loadPicture(g_paintCarType == 3 ? "DA_TORIN.PCX" : "DA_SUPER.PCX",
                    "Couldn't find pk_xmask.pcx bitmap", "Couldn't find pk_xmask.pcx bitmap");
    if (!shared) return false;
    // The loaded picture is the one the shop's canvas shows (pictures are shared by name):
    // the export is drawn into a copy, or its data rows would show along the canvas.
    Bitmap* tpl = nullptr;
    const bool copied =
        bitmapAlloc(&tpl, PIXEL_PAL8, bitmapWidth(shared), bitmapHeight(shared), false) && tpl;
    if (copied) paintCopyPicture(tpl, shared);
    bitmapUnload(shared);
    if (!copied) {
        _Error("Couldn't create export file\n");
        return false;
    }
    const int32_t r = paintDataRow(g_paint.wide);
    bool ok = bitmapWidth(tpl) >= PAINT_ROW_WIDTH && r + 3 <= bitmapHeight(tpl);
    if (!ok) _Error("Couldn't find pk_xmask.pcx bitmap\n");
    if (ok && !paintTextureToPicture(tpl)) {
        _Error("Couldn't get bitmap from car\n");
        ok = false;
    }
    uint8_t pairs[PAINT_PAIRS][2], remap[PAINT_REMAP];
    if (ok && !paintPairsGet(pairs)) {
        _Error("Couldn't get car colors\n");
        ok = false;
    }
    if (ok && !paintRemapGet(remap)) {
        _Error("Couldn't get pit colors\n");
        ok = false;
    }
    if (ok) {
        uint8_t rows[3][256];
        for (int32_t i = 0; i < 256; ++i) {
            rows[0][i] = i < PAINT_PAIRS ? pairs[i][0] : uint8_t(i);
            rows[1][i] = i < PAINT_PAIRS ? pairs[i][1] : uint8_t(i);
            rows[2][i] = remap[i];
        }
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t x = 0; x < 256; ++x) drawPixel(tpl, rows[k][x], x, r + k);
            drawPixel(tpl, checkByte(rows[k]), 256, r + k);
        }
    }
    // Written whole or not at all: a failed export leaves an older picture as it was.
    struct Out {
        Bitmap* picture;
        bool written;
    } out{tpl, false};
    auto writer = [](file_tag* f, void* c) {
        Out* o = static_cast<Out*>(c);
        o->written = bitmapWritePcx(f, o->picture, g_paintPalette);
        return o->written;
    };
    if (ok && !libfileChDir(homedir)) {
        _Error("Couldn't create export file\n");
        ok = false;
    }
    if (ok && !libfileSave(name, writer, &out, false)) {
        _Error(out.written ? "Couldn't create export file\n" : "Couldn't write pcx\n");
        ok = false;
    }
    bitmapFree(tpl);
    return ok;
}

namespace {

// Where the exchange picture of a car file is: the home folder, by the car file's name.
std::string exchangePath(const char* carFile) {
    char name[VX_MAX_PATH];
    if (!paintExchangeName(carFile, name, sizeof name)) name[0] = 0;
    const size_t n = strlen(homedir);
    return std::string(homedir) + (n > 0 && homedir[n - 1] != '/' ? "/" : "") + name;
}

// A refusal's box: its own text, then what is wrong with the picture and what IMPORT takes.
void refuse(const char* text, const std::vector<uint8_t>& bytes, bool loaded) {
    PaintImportWants wants;
    wants.dataRow = paintDataRow(g_paint.wide);
    uint8_t rgb[768];
    if (g_paintPalette) {
        for (int32_t i = 0; i < 256; ++i) {
            rgb[3 * i] = paletteR(g_paintPalette, i);
            rgb[3 * i + 1] = paletteG(g_paintPalette, i);
            rgb[3 * i + 2] = paletteB(g_paintPalette, i);
        }
        wants.rgb = rgb;
    }
    // The export's size is its template's.
    if (paintToLayout()) {
        if (Bitmap* tpl = loadPicture(g_paintCarType == 3 ? "DA_TORIN.PCX" : "DA_SUPER.PCX",
                                      "Couldn't find pk_xmask.pcx bitmap",
                                      "Couldn't find pk_xmask.pcx bitmap")) {
            wants.width = bitmapWidth(tpl);
            wants.height = bitmapHeight(tpl);
            bitmapUnload(tpl);
        }
    }
    libfileChDir(homedir);
    const PaintPictureFacts facts = paintPictureFacts(bytes.data(), bytes.size());
    g_paintErrorBox(
        (std::string(text) + "\n\n" + paintImportRefusal(facts, loaded, wants)).c_str());
}

} // namespace

bool paintExportTold(const char* carFile) {
    const std::string where = exchangePath(carFile);
    if (paintExportPcx(carFile)) {
        g_paintErrorBox(("The car's picture was exported to " + where + ".").c_str());
        return true;
    }
    _Error("Couldn't export car\n");
    g_paintErrorBox(
        screenSaveFailureText(("The car's picture could not be exported to " + where).c_str())
            .c_str());
    return false;
}

bool paintImportPcx(const char* carFile) {
    char name[VX_MAX_PATH];
    if (!paintExchangeName(carFile, name, sizeof name)) return false;
    file_tag* f = nullptr;
    if (!libfileChDir(homedir) || !libfileOpenRead(&f, name)) {
        g_paintErrorBox(("Can't open file \"" + exchangePath(carFile) + "\"").c_str());
        return false;
    }
    // The file's own bytes tell a refusal what is wrong with it (an export is ~100 KB).
    std::vector<uint8_t> bytes;
    const int32_t size = libfileSize(f);
    if (size > 0 && size <= (32 << 20)) {
        bytes.resize(size_t(size));
        if (!libfileSeekFromStart(f, 0) || !libfileReadExact(f, bytes.data(), uint32_t(size)))
            bytes.clear();
    }
    libfileSeekFromStart(f, 0);
    Bitmap* b = nullptr;
    const bool loaded = rasterBitmapLoad(&b, f);
    libfileClose(f);
    if (!loaded) {
        refuse("File is not a valid PCX file", bytes, false);
        return false;
    }
    uint8_t rows[3][256];
    // The size is checked before any row is read: a small picture holds no rows.
    int32_t dataRow = paintDataRow(g_paint.wide);
    if (!readRows(b, dataRow, rows) && !readRows(b, dataRow = g_paint.wide ? 247 : 0, rows)) {
        refuse("File has a corrupted palette", bytes, true);
        bitmapUnload(b);
        return false;
    }
    bool colours = true;
    switch (g_paintAsk("Import car and pit colors too?")) {
    case DLG_CANCEL: bitmapUnload(b); return true;
    case DLG_NO: colours = false; break;
    case DLG_OK: break;
    default: _Error("Unknown return value\n"); break;
    }
    bool ok = drawingToTexture(b, dataRow);
    if (ok && colours) {
        uint8_t pairs[PAINT_PAIRS][2];
        for (int32_t i = 0; i < PAINT_PAIRS; ++i)
            pairs[i][0] = rows[0][i], pairs[i][1] = rows[1][i];
        if (!paintPairsSet(pairs)) {
            _Error("Couldn't set colors\n");
            ok = false;
        } else if (!paintRemapSet(rows[2])) {
            _Error("Couldn't set pit colors\n");
            ok = false;
        }
    }
    bitmapUnload(b);
    return ok;
}
