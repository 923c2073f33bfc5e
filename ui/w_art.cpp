// Display widgets that take no input: labels, filled rectangles, pictures and the text log.
#include "ui/w_local.h"

#include <cstdlib>

// ---- Label ----

Label::Label(LayoutRecord* r) : ArtWidget(r) {
    // Stays null when memory runs out, which is why the other methods test it.
    sprite =
        new (std::nothrow) TextSprite(r->X(), r->Y(), r->Width(), r->Height(), r->Justification(),
                                      r->Text(LR_TEXT224), r->FontName(), 1);
}

void Label::SetText(const char* text) {
    if (sprite) Text()->SetText(text ? text : "");
}

// The record holds four colour names 17 apart, at 0, 17, 34 and 51 from LR_TEXT0. An empty name
// leaves the present colour as it is.
void Label::UseColour(int32_t offset) {
    const char* name = record->Text(offset);
    if (sprite && *name) Text()->SetColor(name);
}

// The constructor passes no colour to the sprite, so the first one is set here.
void Label::Attach() {
    Widget::Attach();
    UseColour(LR_TEXT0);
}

void Label::Enable() {
    UseColour(LR_TEXT0);
}
// Disabled text uses the fourth colour, the same as UseColour4.
void Label::Disable() {
    UseColour(LR_TEXT0 + 51);
}
void Label::UseColour1() {
    UseColour(LR_TEXT0);
}
void Label::UseColour2() {
    UseColour(LR_TEXT0 + 17);
}
void Label::UseColour3() {
    UseColour(LR_TEXT0 + 34);
}
void Label::UseColour4() {
    UseColour(LR_TEXT0 + 51);
}

// ---- RectWidget ----

RectWidget::RectWidget(LayoutRecord* r) : ArtWidget(r) {
    sprite = new (std::nothrow)
        RectSprite(r->X(), r->Y(), r->Width(), r->Height(), (uint32_t)r->I32(LR_VALUE178));
}

// ---- StampArt ----

StampArt::StampArt(LayoutRecord* r) : ArtWidget(r) {
    const char* file = r->Text(LR_TEXT224);
    // No file name is allowed: the widget then has no sprite until SetPictureKeep gives it a
    // picture.
    if (!*file) return;
    if (!wToLayoutFolder()) return;
    file_tag* f = nullptr;
    if (!wOpenFile(&f, file)) {
        _Error("Unable to open file %s for bitmap\n", file);
        return;
    }
    // A leading '~' in the widget name asks for an opaque picture: "~sky" loads without
    // transparency, "sky" with it.
    const bool transparent = r->Name()[0] != '~';
    const bool ok = r->Type() == WT_STAMP_ART2 ? bitmapLoad4(&picture, f, transparent)
                                               : bitmapLoad(&picture, f, transparent);
    // Closed before the result is tested, so a failed load closes the file too.
    libfileClose(f);
    if (!ok || !picture) {
        picture = nullptr;
        uiError("Unable to load bitmap for StampArt");
        return;
    }
    sprite = new (std::nothrow) BitmapSprite(r->X(), r->Y(), 0, 0, picture);
    if (!sprite) {
        uiError("Unable to construct BitmapSprite for StampArt");
        bitmapUnload(picture);
        picture = nullptr;
    }
}

StampArt::~StampArt() {
    // The sprite points at the picture, so it goes first; it is set to null so that the base
    // destructor finds none left.
    delete sprite;
    sprite = nullptr;
    if (picture) bitmapUnload(picture);
}

// The former picture is not unloaded and stays with the caller. The new one is unloaded by the
// destructor if it is still set then.
void StampArt::SetPictureKeep(Bitmap* b) {
    picture = b;
    if (!sprite && b) {
        // A widget built without a picture gets its sprite with the first one.
        sprite = new (std::nothrow) BitmapSprite(x, y, 0, 0, b);
        // AddWidget had no sprite to manage when the widget was attached, so that is made up for
        // here.
        if (sprite && owner) {
            owner->sprite.ManageWidget(sprite, this);
            sprite->SetPriority(record->Priority());
        }
        return;
    }
    if (sprite) static_cast<BitmapSprite*>(sprite)->SetBitmap(b);
}

void StampArt::SetPicture(Bitmap* b) {
    // Setting the same picture again must not unload it, as it is about to be shown.
    if (picture && picture != b) bitmapUnload(picture);
    SetPictureKeep(b);
}

// ---- TextLog ----

TextLogSprite::TextLogSprite(LayoutRecord* r)
    : Sprite(r->X(), r->Y(), r->Width(), r->Height()), font(fontFind(r->FontName())),
      colour(r->Text(LR_TEXT0)), spacing(r->I32(LR_VALUE330)) {
    name = "TextLogSprite";
    // Zeroed memory makes each line an empty string from the start.
    lines = static_cast<char(*)[TEXT_LOG_WIDTH + 1]>(std::calloc(TEXT_LOG_LINES, sizeof(*lines)));
    const int32_t step = spacing + fontHeightOf(font);
    // Counts whole lines only: height 100 with font height 12 and spacing 2 gives 100 / 14 = 7. A
    // step of zero or less gives none and avoids the division.
    visibleLines = step > 0 ? r->Height() / step : 0;
}

TextLogSprite::~TextLogSprite() {
    std::free(lines);
    wFreeClip(&clip);
}

// The lines form a ring, drawn from first up to but not including end, wrapping past the last slot
// to 0. Equal positions draw nothing.
void TextLogSprite::Draw() {
    if (!font || !lines) return;
    const Rect& r = GetRect();
    SpriteClip clipScope(&clip, r);
    FontColourScope scope(font);
    wSetColour(colour);
    const int32_t step = spacing + fontHeightOf(font);
    int32_t y = r.y0;
    for (int32_t i = first; i != end; i = (i + 1) % TEXT_LOG_LINES, y += step)
        uiDrawText(UiPoint{r.x0, y}, lines[i]);
}

TextLog::TextLog(LayoutRecord* r) : Widget(r) {
    sprite = new (std::nothrow) TextLogSprite(r);
}

int32_t TextLog::HandleEvent(UiEvent* e) {
    if (e->Type() != UI_EVENT_KEY) return UI_NOT_HANDLED;
    const int32_t key = uiNumpadKey(e->KeyCode(), e->KeyFlags());
    int32_t move = 0;
    TextLogSprite* s = sprite ? Log() : nullptr;
    const int32_t vis = s ? s->visibleLines : 0;
    // Paging keeps one line in view: 7 visible lines move by 6. It never drops below 1.
    const int32_t page = vis - 1 > 1 ? vis - 1 : 1;
    switch (key) {
    case OS_VK_PRIOR: move = -page; break;
    // A move by the whole ring is larger than needed; the limits below cut it to the first or last
    // page.
    case OS_VK_HOME: move = -TEXT_LOG_LINES; break;
    case OS_VK_UP: move = -1; break;
    case OS_VK_NEXT: move = page; break;
    case OS_VK_END: move = TEXT_LOG_LINES; break;
    case OS_VK_DOWN: move = 1; break;
    default: return UI_NOT_HANDLED;
    }
    // Everything already fits, so the key is used up without moving.
    if (!s || s->stored <= vis) return UI_HANDLED;
    // Positions counted from the oldest line; the view ends at most at the write position.
    int32_t endAt = (s->end - s->oldest + TEXT_LOG_LINES) % TEXT_LOG_LINES;
    // A distance of 0 also arises when the ring is full and the view ends at the write position;
    // that counts as the full length.
    if (endAt == 0 && s->stored == TEXT_LOG_LINES) endAt = TEXT_LOG_LINES;
    endAt += move;
    if (endAt < vis) endAt = vis;
    if (endAt > s->stored) endAt = s->stored;
    s->end = (s->oldest + endAt) % TEXT_LOG_LINES;
    s->first = (s->oldest + endAt - vis) % TEXT_LOG_LINES;
    s->MarkDirty();
    return UI_HANDLED;
}
