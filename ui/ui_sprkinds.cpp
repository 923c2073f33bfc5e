// The plain sprite kinds: text, filled rectangle and picture.
#include "ui/ui_local.h"

#include <cstring>
#include <initializer_list>

// Draws three simple kinds of content inside the rectangle that Sprite keeps. The text kind stores
// an anchor apart from that rectangle, and Layout derives position and size from anchor, font and
// text, so Place and a changed SetText both end there. The rectangle and picture kinds paint
// straight from GetRect. The setters for colour, shadow, text and picture also call MarkDirty so
// that the change gets redrawn.
TextSprite::TextSprite(int32_t ax, int32_t ay, int32_t width, int32_t height, int32_t just,
                       const char* t, const char* fontName, int32_t shiftAmount)
    : Sprite(ax, ay, width, height), shift(shiftAmount), anchorX(ax), anchorY(ay),
      justification(just) {
    name = "TextSprite";
    uiCopyText(text, sizeof text, t);
    font = fontName && *fontName ? fontFind(fontName) : nullptr;
    // A zero width or height asks for the text to be measured. During construction this virtual
    // call runs TextSprite's own Layout, even for an InputFieldSprite.
    if (width == 0 || height == 0) Layout();
}

void TextSprite::Place(int32_t x, int32_t y) {
    anchorX = x;
    anchorY = y;
    Layout();
}

void TextSprite::Draw() {
    if (!font) return;
    fontSetCurrent(font);
    const char* previous = fontGetColor();
    char saved[17] = {};
    if (previous) uiCopyText(saved, sizeof saved, previous);
    const Rect& r = GetRect();
    int32_t dx = shifted ? shift : 0;
    // The shadow takes the place of the shift: the sprite is a pixel larger for either.
    if (shadow && !dx && shift > 0 && fontSetColor(shadow)) {
        // Right, below and both: a dark edge a thin font stands out on.
        for (const UiPoint d : {UiPoint{1, 0}, UiPoint{0, 1}, UiPoint{1, 1}})
            uiDrawText(UiPoint{r.x0 + hotX + d.x, r.y0 + hotY + d.y}, text);
        // The colour goes back before the main text, because a sprite without a colour of its own
        // draws in the font's previous one.
        if (previous) fontSetColor(saved);
    }
    if (colour && *colour) fontSetColor(colour);
    uiDrawText(UiPoint{r.x0 + hotX + dx, r.y0 + hotY + dx}, text);
    if (previous) fontSetColor(saved);
}

// Keeps the pointer, not a copy, so the string must live as long as the sprite uses it.
void TextSprite::SetShadow(const char* colourName) {
    shadow = colourName;
    MarkDirty();
}

void TextSprite::SetText(const char* t) {
    if (!t) t = "";
    if (std::strncmp(t, text, TEXT_SPRITE_MAX) == 0) return;
    uiCopyText(text, sizeof text, t);
    Layout();
    MarkDirty();
}

void TextSprite::SetFont(const char* fontName) {
    font = fontName ? fontFind(fontName) : nullptr;
}

void TextSprite::SetColor(const char* colourName) {
    colour = colourName;
    MarkDirty();
}

void TextSprite::SetShift(bool on) {
    shifted = on ? 1 : 0;
}

// The height only grows, so a smaller font leaves it as it was. With anchorX 100, text 30 wide and
// shift 1, the width is 31 and the left edge lands at 100, 69 or 85 for left, right and centre.
void TextSprite::Layout() {
    int32_t width = (font ? fontTextWidthOf(font, text) : 0) + shift;
    int32_t h = (font ? fontHeightOf(font) : 0) + shift;
    if (h > maxHeight) maxHeight = h;
    Resize(width, maxHeight);
    switch (justification) {
    case JUSTIFY_LEFT: Move(anchorX, anchorY); break;
    case JUSTIFY_RIGHT: Move(anchorX - width, anchorY); break;
    case JUSTIFY_CENTRE: Move(anchorX - width / 2, anchorY); break;
    default: uiError("Unknown Justification style"); break;
    }
}

RectSprite::RectSprite(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t c)
    : Sprite(x, y, width, height), colour(c) {
    name = "RectSprite";
}

void RectSprite::Draw() {
    uiDrawSetColor(colour);
    uiDrawFillRect(GetRect());
}

void RectSprite::SetColor(uint32_t c) {
    colour = c;
    MarkDirty();
}

BitmapSprite::BitmapSprite(int32_t x, int32_t y, int32_t hx, int32_t hy, Bitmap* b)
    : Sprite(x, y, b ? bitmapWidth(b) : 0, b ? bitmapHeight(b) : 0, hx, hy), bitmap(b) {
    name = "BitmapSprite";
}

void BitmapSprite::Draw() {
    if (bitmap) uiDrawBitmap(bitmap, GetRect().x0, GetRect().y0);
}

// A null picture keeps the old size, and Draw then paints nothing.
void BitmapSprite::SetBitmap(Bitmap* b) {
    bitmap = b;
    if (b) Resize(bitmapWidth(b), bitmapHeight(b));
    MarkDirty();
}
