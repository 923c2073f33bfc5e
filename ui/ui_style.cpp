// The four window styles: picture, plain frame, tiled frame, picture with a drag zone.
#include "ui/ui_local.h"

#include <initializer_list>

namespace {

// Palette colours of the plain frame, and the main window's own background (black).
enum { FRAME_FILL = 251, FRAME_BORDER = 247, WINDOW_BACKGROUND = 0 };
// Rows at the top of a window that drag it.
enum { DRAG_ROWS = 10 };

bool inDragRows(int32_t y, const Rect& r) {
    return y >= r.y0 && y < r.y0 + DRAG_ROWS;
}

const char* const kPieces[2][4] = {
    {"dlg_top.tga", "dlg_tile.tga", "dlg_bot.tga", "dlg_und.tga"},
    {"rdlg_top.tga", "rdlgtile.tga", "rdlg_bot.tga", "rdlg_und.tga"},
};

} // namespace

// A style deleted while a dialog still draws with it leaves that dialog without a style.
WindowStyle::~WindowStyle() {
    if (dialogRef && *dialogRef) {
        Dialog* d = *dialogRef;
        if (d->sprite.style == this) d->sprite.style = nullptr;
        if (d->style == this) d->style = nullptr;
    }
}

void PictureStyle::Draw(const Rect& r) {
    if (paletteChanged && palette) {
        paletteChanged = 0;
        paletteSetCurrent(palette, 0, 256);
    }
    if (background) {
        uiDrawBitmap(background, r.x0, r.y0);
        return;
    }
    // Without its picture the window still covers what the screen before it left there.
    uiDrawSetColor(WINDOW_BACKGROUND);
    uiDrawFillRect(r);
}

bool PictureStyle::InDragZone(int32_t, int32_t y, const Rect& r) {
    return drag && inDragRows(y, r);
}

void PictureStyle::SetPalette(Palette* p) {
    if (palette && palette != p) paletteUnload(palette);
    palette = p;
    paletteChanged = 1;
}

void FrameStyle::Draw(const Rect& r) {
    uiDrawSetColor(FRAME_FILL);
    uiDrawFillRect(r);
    uiDrawSetColor(FRAME_BORDER);
    uiDrawFillRect(Rect(r.x0, r.y0, r.x1, r.y0 + 1));
    uiDrawFillRect(Rect(r.x0, r.y0, r.x0 + 1, r.y1));
    uiDrawFillRect(Rect(r.x1 - 1, r.y0, r.x1, r.y1));
    uiDrawFillRect(Rect(r.x0, r.y1 - 1, r.x1, r.y1));
}

bool FrameStyle::InDragZone(int32_t, int32_t y, const Rect& r) {
    return inDragRows(y, r);
}

TiledStyle::TiledStyle(bool withUnder, bool secondSet) {
    const char* const* names = kPieces[secondSet ? 1 : 0];
    Bitmap** slots[4] = {&top, &tile, &bottom, &under};
    for (int i = 0; i < (withUnder ? 4 : 3); ++i) {
        if (!layoutLoadBitmap(slots[i], names[i]) || !*slots[i]) {
            _Error("Unable to load \"%s\"\n", names[i]);
            for (int j = 0; j < 4; ++j) {
                if (*slots[j]) bitmapUnload(*slots[j]);
                *slots[j] = nullptr;
            }
            return;
        }
    }
}

TiledStyle::~TiledStyle() {
    for (Bitmap* b : {top, tile, bottom, under})
        if (b) bitmapUnload(b);
}

void TiledStyle::Draw(const Rect& r) {
    if (!top || !tile || !bottom) return;
    int32_t y = r.y0;
    uiDrawBitmap(top, r.x0, y);
    y += bitmapHeight(top);
    if (under) {
        uiDrawBitmap(under, r.x0, y);
        y += bitmapHeight(under);
    }
    const int32_t bottomY = r.y1 - bitmapHeight(bottom);
    const int32_t step = bitmapHeight(tile);
    // At least one tile, even when the window is shorter than the top and bottom pieces.
    do {
        uiDrawBitmap(tile, r.x0, y);
        y += step;
    } while (step > 0 && y < bottomY);
    uiDrawBitmap(bottom, r.x0, bottomY);
}
