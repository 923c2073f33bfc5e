// Picture buttons and text buttons.
#include "ui/w_local.h"

namespace {

// Builds picture and text buttons and draws the state that the shared button code passes to
// ShowState. A picture button owns up to four bitmaps, loaded together or not at all, and swaps
// them in one sprite. A text button keeps one text sprite and reads font and colour names from its
// record at each change. Without a sprite, both kinds skip drawing.
struct PictureSlot {
    int32_t offset;
    const char* failure;
};

// Loads the named pictures in order, stopping at the first failure; on failure everything
// loaded so far is unloaded again.
bool loadPictures(const LayoutRecord* r, const PictureSlot* slots, Bitmap** out[], int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (!layoutLoadBitmap(out[i], r->Text(slots[i].offset))) {
            uiError(slots[i].failure);
            for (int32_t j = 0; j < i; ++j) {
                // Only the slots before the failed one are undone, and a slot may hold no picture.
                if (*out[j]) bitmapUnload(*out[j]);
                *out[j] = nullptr;
            }
            return false;
        }
    }
    return true;
}

} // namespace

// ---- BitmapButton ----

BitmapButton::BitmapButton(LayoutRecord* r) : Button(r) {
    static const PictureSlot slots[] = {
        {LR_TEXT0, "Unable to load normal bitmap"},
        {LR_TEXT0 + 17, "Unable to load highlighted bitmap"},
        {LR_TEXT0 + 34, "Unable to load selected bitmap"},
        {LR_TEXT0 + 51, "Unable to load grayed bitmap"},
    };
    // Matched with slots by index, so both lists must keep the same order.
    Bitmap** out[] = {&normal, &highlighted, &selected, &grayed};
    if (!loadPictures(r, slots, out, 4)) return;
    sprite = new (std::nothrow) BitmapSprite(r->X(), r->Y(), 0, 0, normal);
    if (!sprite) {
        uiError("Unable to create bitmap button sprite");
        for (Bitmap** b : out) {
            if (*b) bitmapUnload(*b);
            *b = nullptr;
        }
        return;
    }
    // Set only when pictures and sprite are all there; the destructor frees nothing without it.
    made = 1;
}

BitmapButton::~BitmapButton() {
    if (!made) return;
    // The sprite shows one of the pictures, so it goes before they are unloaded.
    delete sprite;
    sprite = nullptr;
    for (Bitmap* b : {normal, highlighted, selected, grayed})
        if (b) bitmapUnload(b);
}

void BitmapButton::ShowState(int32_t s) {
    if (!sprite) return;
    // The first match wins: disabled, pressed, highlighted, normal. Pressed and highlighted
    // together show the selected picture.
    Bitmap* pic = !enabled                 ? grayed
                  : (s & BUTTON_PRESSED)   ? selected
                  : (s & BUTTON_HIGHLIGHT) ? highlighted
                                           : normal;
    // A missing picture falls back to the normal one.
    if (!pic) pic = normal;
    static_cast<BitmapSprite*>(sprite)->SetBitmap(pic);
    Redraw();
}

// ---- TextButton ----

TextButton::TextButton(LayoutRecord* r) : Button(r) {
    sprite =
        new (std::nothrow) TextSprite(r->X(), r->Y(), r->Width(), r->Height(), r->Justification(),
                                      r->Text(LR_TEXT224), r->FontName(), 1);
    if (sprite) made = 1;
}

void TextButton::ShowState(int32_t s) {
    if (!sprite) return;
    int32_t font = LR_FONT, colour = LR_TEXT0;
    if (!enabled)
        colour = LR_TEXT0 + 51;
    else if (s & BUTTON_PRESSED)
        font = LR_TEXT207, colour = LR_TEXT0 + 34;
    else if (s & BUTTON_HIGHLIGHT)
        colour = LR_TEXT0 + 17;
    const char* fontName = record->Text(font);
    // The pressed font and the colours for other states are optional; an empty name falls back to
    // the plain font or the first colour.
    if (!*fontName) fontName = record->FontName();
    const char* colourName = record->Text(colour);
    if (!*colourName) colourName = record->Text(LR_TEXT0);
    TextSprite* t = Text();
    t->SetFont(fontName);
    t->SetColor(colourName);
    // The text shifts only while pressed under the pointer, so a toggle left pressed moves back
    // when the pointer leaves.
    t->SetShift((s & BUTTON_PRESSED) && (s & BUTTON_HIGHLIGHT) && enabled);
    t->MarkDirty();
    Redraw();
}

// Changes the sprite's text only; the record keeps its own.
void TextButton::SetText(const char* text) {
    if (sprite) Text()->SetText(text);
}
