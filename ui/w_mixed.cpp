// Picture buttons with a caption: the mixed button (a picture and a caption beside it) and
// the expandable button (a picture built from a piece repeated as wide as its caption).
#include "ui/w_local.h"

#include <cstdio>

// ---- MixedButtonSprite ----

MixedButtonSprite::MixedButtonSprite(int32_t x, int32_t y, int32_t ddx, int32_t ddy, int32_t just,
                                     const char* text, Bitmap* pic)
    : Sprite(x, y, 0, 0), picture(pic), dx(ddx), dy(ddy), justification(just), anchorX(x),
      anchorY(y) {
    name = "MixedButtonSprite";
    uiCopyText(caption, sizeof caption, text);
    // The base sprite starts with no size; Layout() gives it one from the picture and caption.
    Layout();
}

// The anchor is the point the picture and caption offsets are measured from. It is kept apart from
// the rectangle, whose left edge Layout() may move away from it.
void MixedButtonSprite::Place(int32_t x, int32_t y) {
    anchorX = x;
    anchorY = y;
    Layout();
}

// Computes the rectangle that encloses both picture and caption. Draw() repeats the same offsets,
// so the two must be changed together.
void MixedButtonSprite::Layout() {
    const int32_t H = picture ? bitmapHeight(picture) : 0;
    const int32_t W = picture ? bitmapWidth(picture) : 0;
    const int32_t F = fontHeightOf(font);
    const int32_t T = fontTextWidthOf(font, caption);
    int32_t h;
    // A negative dy lowers the picture instead of raising the caption. A picture 20 high with dy
    // -4 and a font height of 12 needs 24. With a positive dy the caption moves down: dy 6 and
    // font height 12 need 18, if the picture is no taller.
    if (dy <= 0)
        h = F < H - dy ? H - dy : F;
    else
        h = dy + F < H ? H : dy + F;
    int32_t w, left = anchorX;
    if (justification == JUSTIFY_RIGHT) {
        w = T + W + dx;
        // The caption lies left of the picture, so the rectangle grows leftwards and the picture
        // stays put. With anchorX 100, a picture 20 wide, text 40 wide and dx 5, w is 65 and left
        // is 55, which is also where Draw() starts the text.
        left = anchorX + W - w;
    } else {
        // Here dx counts from the picture's left edge, so the text may overlap the picture and the
        // wider of the two decides.
        w = T + dx < W ? W : T + dx;
    }
    Resize(w, h);
    Move(left, anchorY);
}

void MixedButtonSprite::Draw() {
    if (picture) uiDrawBitmap(picture, anchorX, anchorY + (dy < 0 ? -dy : 0));
    if (!caption[0] || !font) return;
    FontColourScope scope(font);
    wSetColour(colour);
    const int32_t T = fontTextWidthOf(font, caption);
    int32_t x;
    switch (justification) {
    case JUSTIFY_LEFT:
    // Centred captions are placed just like left ones; dx alone sets their position.
    case JUSTIFY_CENTRE: x = anchorX + dx; break;
    case JUSTIFY_RIGHT: x = anchorX - (T + dx); break;
    default:
        uiError("unrecognized Justification type");
        x = anchorX;
        break;
    }
    uiDrawText(UiPoint{x, dy > 0 ? anchorY + dy : anchorY}, caption);
}

// A null or empty name removes the font, and Draw() then shows the picture alone. Text size
// depends on the font, so the layout is redone.
void MixedButtonSprite::SetFont(const char* fontName) {
    font = fontName && *fontName ? fontFind(fontName) : nullptr;
    Layout();
    MarkDirty();
}

// A colour does not affect the size, so no layout is needed.
void MixedButtonSprite::SetColor(const char* colourName) {
    colour = colourName;
    MarkDirty();
}

// The sprite only borrows the picture. MixedButton owns the bitmaps and unloads them after
// deleting the sprite.
void MixedButtonSprite::SetPicture(Bitmap* b) {
    picture = b;
    Layout();
    MarkDirty();
}

void MixedButtonSprite::SetCaption(const char* text) {
    uiCopyText(caption, sizeof caption, text);
    Layout();
    MarkDirty();
}

// ---- MixedButton ----

MixedButton::MixedButton(LayoutRecord* r) : Button(r) {
    struct {
        int32_t offset;
        Bitmap** out;
        const char* failure;
    } slots[] = {
        {LR_TEXT0 + 68, &normal, "Unable to load normal bitmap"},
        {LR_TEXT0 + 85, &highlighted, "Unable to load highlighted bitmap"},
        {LR_TEXT0 + 102, &selected, "Unable to load selected bitmap"},
        {LR_TEXT0 + 119, &grayed, "Unable to load grayed bitmap"},
    };
    // All four pictures are required. The first failure unloads those already loaded and leaves
    // the button without a sprite, which the other methods check for.
    for (auto& s : slots) {
        if (!layoutLoadBitmap(s.out, r->Text(s.offset))) {
            uiError(s.failure);
            for (Bitmap** b : {&normal, &highlighted, &selected, &grayed}) {
                if (*b) bitmapUnload(*b);
                *b = nullptr;
            }
            return;
        }
    }
    // This picture is optional, so its absence is not reported. ShowState() uses it for a button
    // that is both disabled and pressed.
    if (!layoutLoadBitmap(&fifth, r->Text(LR_LONGTEXT))) fifth = nullptr;
    sprite = new (std::nothrow)
        MixedButtonSprite(r->X(), r->Y(), r->I32(LR_VALUE326), r->I32(LR_VALUE330),
                          r->Justification(), r->Text(LR_TEXT224), normal);
    if (!sprite) {
        uiError("Unable to create mixed button sprite");
        for (Bitmap** b : {&normal, &highlighted, &selected, &grayed, &fifth}) {
            if (*b) bitmapUnload(*b);
            *b = nullptr;
        }
        return;
    }
    // Set last, because the destructor releases the sprite and bitmaps only when construction was
    // completed.
    made = 1;
}

MixedButton::~MixedButton() {
    if (!made) return;
    // The sprite goes first, since it still points to one of the bitmaps unloaded below.
    delete sprite;
    sprite = nullptr;
    for (Bitmap* b : {normal, highlighted, selected, grayed, fifth})
        if (b) bitmapUnload(b);
}

// Chooses colour, font and picture in rising order of precedence: highlighted, held, pressed,
// disabled. Later steps overwrite earlier ones, and whatever is still unset falls back to the
// normal look.
void MixedButton::ShowState(int32_t s) {
    if (!sprite) return;
    const bool held = mouseGetButtons() != 0;
    const char* colour = nullptr;
    const char* font = nullptr;
    Bitmap* pic = nullptr;
    if (s & BUTTON_HIGHLIGHT) {
        colour = record->Text(LR_TEXT0 + 17);
        pic = highlighted;
        font = record->FontName();
    }
    // Buttons other than push buttons take the pressed text style while a mouse button is held,
    // even before their state changes.
    if (behaviour != BUTTON_PUSH && hasFocus && held) {
        colour = record->Text(LR_TEXT0 + 34);
        font = record->Text(LR_TEXT207);
    }
    if (s & BUTTON_PRESSED) {
        pic = selected;
        // A button that stays pressed keeps the selected picture after the release, but its text
        // returns to the normal or highlighted style. A push button always uses the pressed style
        // here.
        if (behaviour == BUTTON_PUSH || (held && hasFocus)) {
            colour = record->Text(LR_TEXT0 + 34);
            font = record->Text(LR_TEXT207);
        }
    }
    if (!enabled) {
        colour = record->Text(LR_TEXT0 + 51);
        font = record->FontName();
        // With the fifth picture, pressed and unpressed look different while disabled. Without it,
        // only a push button turns gray; other kinds keep the picture already chosen, so their
        // value stays visible.
        if (fifth)
            pic = (s & BUTTON_PRESSED) ? fifth : grayed;
        else if (behaviour == BUTTON_PUSH)
            pic = grayed;
    }
    // Names left empty in the record count as unset.
    if (!font || !*font) font = record->FontName();
    if (!colour || !*colour) colour = record->Text(LR_TEXT0);
    if (!pic) pic = normal;
    MixedButtonSprite* m = Mixed();
    m->SetFont(font);
    m->SetColor(colour);
    m->SetPicture(pic);
    Redraw();
}

// Any nonzero v means pressed. The highlight bit is kept, and an unchanged value returns early
// without a redraw.
void MixedButton::SetValue(int32_t v) {
    const int32_t s = (state & BUTTON_HIGHLIGHT) | (v ? BUTTON_PRESSED : 0);
    if (s == (state & (BUTTON_HIGHLIGHT | BUTTON_PRESSED))) return;
    state = s;
    ShowNow();
}

void MixedButton::SetText(const char* text) {
    if (sprite) Mixed()->SetCaption(text);
}

// The result is zero or the BUTTON_PRESSED bit itself, so test it against zero rather than against
// 1. The out pointer may be null.
int32_t MixedButton::GetValue(int32_t* out) {
    const int32_t v = state & BUTTON_PRESSED;
    if (out) *out = v;
    return v;
}

// ---- ExpandableButtonSprite ----

ExpandableButtonSprite::ExpandableButtonSprite(int32_t x, int32_t y, int32_t ddx, int32_t ddy,
                                               Font* f, Bitmap* pic, const char* text)
    : Sprite(x, y, pic ? bitmapWidth(pic) : 0, pic ? bitmapHeight(pic) : 0), caption(text), font(f),
      picture(pic), dx(ddx), dy(ddy) {
    // The caption pointer is kept, not copied. It refers to the button's own buffer, which must
    // outlive this sprite.
    name = "ExpandableButtonSprite";
}

void ExpandableButtonSprite::Draw() {
    const Rect& r = GetRect();
    if (picture) uiDrawBitmap(picture, r.x0, r.y0);
    if (!caption || !caption[0] || !font) return;
    FontColourScope scope(font);
    wSetColour(colour);
    uiDrawText(UiPoint{r.x0 + dx, r.y0 + dy}, caption);
}

// ---- ExpandableButton ----

ExpandableButton::ExpandableButton(LayoutRecord* r) : Button(r) {
    // Copied first, because the width below is measured from this buffer and the sprite will point
    // to it.
    uiCopyText(caption, sizeof caption, r->Text(LR_TEXT224));
    Font* font = fontFind(r->FontName());
    if (!font) {
        uiError("Unable to construct ExpandableButton bitmaps");
        return;
    }
    // A caption 60 wide gives bitmaps 75 wide.
    const int32_t width = fontTextWidthOf(font, caption) + 15;
    if (!*r->Text(LR_TEXT0 + 68)) {
        uiError("ExpandableButton: No normal bitmap!");
        uiError("Unable to construct ExpandableButton bitmaps");
        return;
    }
    struct {
        int32_t offset;
        Bitmap** out;
        const char* failure;
    } slots[] = {
        {LR_TEXT0 + 68, &normal, "Can't allocate normal bitmap"},
        {LR_TEXT0 + 102, &selected, "Can't allocate selected bitmap"},
        {LR_TEXT0 + 85, &highlighted, "Can't allocate highlighted bitmap"},
        {LR_TEXT0 + 119, &grayed, "Can't allocate grayed bitmap"},
    };
    // Builds one bitmap per state by repeating a small piece across the width. A state with no
    // piece, or one that fails, keeps a null bitmap and the loop goes on; ShowState() then falls
    // back to the normal one.
    for (auto& s : slots) {
        const char* piece = r->Text(s.offset);
        if (!*piece) continue;
        char file[40];
        // A piece named "btn" is loaded from "btn16.pcx".
        std::snprintf(file, sizeof file, "%s16.pcx", piece);
        Bitmap* p = nullptr;
        if (!layoutLoadBitmap(&p, file) || !p) {
            _Error("ExpandableButton: Can't load %s\n", file);
            continue;
        }
        const int32_t pw = bitmapWidth(p), ph = bitmapHeight(p);
        Bitmap* b = nullptr;
        if (!bitmapAlloc(&b, PIXEL_PAL8_KEY, width, ph, false) || !b) {
            uiError(s.failure);
            bitmapUnload(p);
            continue;
        }
        bitmapFill(b, 0);
        // For a width of 75 and a piece 32 wide, copies start at 0, 32 and 64, the last reaching
        // past the right edge. The test on pw prevents an endless loop when the piece has no
        // width.
        for (int32_t x = 0; x < width && pw > 0; x += pw) bitmapCopy(b, x, 0, p);
        // The loaded piece is released with bitmapUnload, whereas the built bitmaps come from
        // bitmapAlloc and are released with bitmapFree.
        bitmapUnload(p);
        *s.out = b;
    }
    sprite = new (std::nothrow) ExpandableButtonSprite(r->X(), r->Y(), r->I32(LR_VALUE326),
                                                       r->I32(LR_VALUE330), font, normal, caption);
    if (!sprite) {
        uiError("Unable to create Expandable button sprite");
        for (Bitmap** b : {&normal, &highlighted, &selected, &grayed}) {
            if (*b) bitmapFree(*b);
            *b = nullptr;
        }
        return;
    }
    made = 1;
}

ExpandableButton::~ExpandableButton() {
    if (!made) return;
    delete sprite;
    sprite = nullptr;
    for (Bitmap* b : {normal, highlighted, selected, grayed})
        if (b) bitmapFree(b);
}

// Writes the look straight into the sprite's fields. Pressed overrides highlighted, and disabled
// overrides both, though a pressed button keeps its shifted caption even when disabled.
void ExpandableButton::ShowState(int32_t s) {
    if (!sprite) return;
    ExpandableButtonSprite* x = Expandable();
    const bool pressed = (s & BUTTON_PRESSED) != 0;
    // The offset is taken from the record each time, so the two-pixel shift of a pressed caption
    // does not add up over repeated calls.
    x->dx = record->I32(LR_VALUE326) + (pressed ? 2 : 0);
    x->dy = record->I32(LR_VALUE330) + (pressed ? 2 : 0);
    const char* font = record->FontName();
    const char* colour = record->Text(LR_TEXT0);
    Bitmap* pic = normal;
    if (s & BUTTON_HIGHLIGHT) pic = highlighted, colour = record->Text(LR_TEXT0 + 17);
    if (pressed)
        font = record->Text(LR_TEXT207), pic = selected, colour = record->Text(LR_TEXT0 + 34);
    if (!enabled) font = record->FontName(), pic = grayed, colour = record->Text(LR_TEXT0 + 51);
    if (!*font) font = record->FontName();
    if (!*colour) colour = record->Text(LR_TEXT0);
    if (!pic) pic = normal;
    // A font that cannot be found leaves the previous one in use.
    if (Font* f = fontFind(font)) x->font = f;
    x->colour = colour;
    x->picture = pic;
    // The sprite takes its size from the picture alone, so it must follow each change of picture.
    if (pic) x->Resize(bitmapWidth(pic), bitmapHeight(pic));
    x->MarkDirty();
    Redraw();
}

// The sprite points to this buffer, so it needs only a redraw to show the new text. The bitmaps
// keep the width measured at construction.
void ExpandableButton::SetText(const char* text) {
    uiCopyText(caption, sizeof caption, text);
    if (sprite) sprite->MarkDirty();
}
