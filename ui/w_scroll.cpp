// The scroll protocol: scrollers, the scroll group that keeps one value and one range for
// its scrollers, and the scroll bar.
#include "ui/w_local.h"

// ---- Scroller ----

Scroller::Scroller(LayoutRecord* r) : Control(r) {}

// The scroller passes itself as the source, so the group sends the value to the other scrollers
// and not back to this one. Without a group the call does nothing.
void Scroller::TellPosition(int32_t pos) {
    if (scrollBoss) scrollBoss->SetValue(this, pos);
}

void Scroller::TellRange(int32_t mn, int32_t mx) {
    if (scrollBoss) scrollBoss->SetRange(this, mn, mx);
}

// ---- ScrollBoss ----

ScrollBoss::ScrollBoss(LayoutRecord* r)
    : Boss(r), step(r->I32(LR_VALUE334)), min(r->I32(LR_VALUE326)), max(r->I32(LR_VALUE330)) {}

// A value that InRange refuses returns 0 before anything is stored, so neither members nor
// listeners hear of it. An accepted value is stored, handed to the scrollable members other than
// the source, and then announced with an action.
int32_t ScrollBoss::SetValue(Widget* source, int32_t v) {
    if (!InRange(v)) {
        uiError("bonehead move!");
        return 0;
    }
    value = v;
    for (int32_t i = 0; i < memberCount; ++i) {
        Widget* m = members[i];
        if (m != source && widgetIsScrollable(m->Type())) static_cast<Scroller*>(m)->SetPosition(v);
    }
    // Callers that pass a null source, such as SetValue(int32_t) below and
    // SpinControl::MemberAction, call Clamp themselves once this returns.
    if (source) Clamp();
    FireAction(ACT_SCROLL_CHANGED, value);
    return 1;
}

// Unlike the overload with a source, this one ignores a refused value silently, and an unchanged
// value fires no action.
void ScrollBoss::SetValue(int32_t v) {
    if (!InRange(v) || v == value) return;
    SetValue(nullptr, v);
    Clamp();
}

int32_t ScrollBoss::GetValue(int32_t* out) {
    if (out) *out = value;
    return value;
}

// Scrollers join through HireScroller, which names Boss::Hire explicitly and so does not end up in
// this refusal.
bool ScrollBoss::Hire(Widget*) {
    uiError("ScrollBoss::Hire");
    return false;
}

bool ScrollBoss::HireScroller(Scroller* m) {
    if (!m || !Boss::Hire(m)) return false;
    m->scrollBoss = this;
    if (min != max) {
        m->SetScrollRange(min, max);
    } else {
        int32_t a = 0, b = 0;
        m->GetRange(&a, &b);
        // An empty or reversed member range is not adopted, which leaves the choice to a later
        // member.
        if (b - a >= 1) min = a, max = b;
    }
    return true;
}

// The order matters for a reversed range: the second test has the last word and the value ends at
// max.
void ScrollBoss::Clamp() {
    if (value < min) value = min;
    if (value > max) value = max;
}

// The source is skipped because it reported the range itself. The group's value is clamped last,
// against the new ends, and no action is fired for the group here.
void ScrollBoss::SetRange(Widget* source, int32_t mn, int32_t mx) {
    min = mn;
    max = mx;
    for (int32_t i = 0; i < memberCount; ++i) {
        Widget* m = members[i];
        if (m != source && widgetIsScrollable(m->Type()))
            static_cast<Scroller*>(m)->SetScrollRange(mn, mx);
    }
    Clamp();
}

// ---- ScrollBarSprite ----

namespace {

// Writes *out only on success, so after a failure the caller's pointer still holds what it held
// before. The file is closed whether or not the picture loads.
bool loadBarPicture(Bitmap** out, const char* name, const char* openFail, const char* loadFail) {
    file_tag* f = nullptr;
    if (!wOpenFile(&f, name)) {
        _Error(openFail, name);
        return false;
    }
    Bitmap* b = nullptr;
    const bool ok = bitmapLoad(&b, f, 1) && b;
    libfileClose(f);
    if (!ok) {
        uiError(loadFail);
        return false;
    }
    *out = b;
    return true;
}

} // namespace

ScrollBarSprite::ScrollBarSprite(LayoutRecord* r, bool horiz)
    : Sprite(r->X(), r->Y(), r->Width(), r->Height()), horizontal(horiz ? 1 : 0) {
    name = "ScrollBarSprite";
    if (!wToLayoutFolder()) return;
    // The chain stops at the first failure, so the branch below can find some pictures loaded and
    // others still null. The names lie 34 bytes apart in the record: thumb, back, then pressed
    // thumb.
    if (!loadBarPicture(&thumb, r->Text(LR_TEXT0), "Unable to open thumb bitmap (%s)\n",
                        "Unable to load thumb bitmap") ||
        !loadBarPicture(&thumbDown, r->Text(LR_TEXT0 + 68),
                        "Unable to open thumb down bitmap (%s)\n",
                        "Unable to load thumb down bitmap") ||
        !loadBarPicture(&back, r->Text(LR_TEXT0 + 34), "Unable to open back bitmap (%s)\n",
                        "Unable to load back bitmap") ||
        !bitmapInstanceAlloc(&back2, back, 0, 0, 1, 1) || !back2) {
        // A picture that failed has already been reported by loadBarPicture, so this message is
        // kept for the case where the three pictures loaded and the instance did not.
        if (thumb && thumbDown && back) uiError("Unable to create back2 bitmap");
        for (Bitmap** b : {&thumb, &thumbDown, &back}) {
            if (*b) bitmapUnload(*b);
            *b = nullptr;
        }
        back2 = nullptr;
        return;
    }
    // Must be set before ResizeNow below, which otherwise returns early and leaves the track
    // length and the partial tile unset.
    loaded = 1;
    thumbLength = horizontal ? bitmapWidth(thumb) : bitmapHeight(thumb);
    // The bar is as thick as its thickest picture, whatever the layout says: pictures 16, 16 and
    // 18 pixels across give 18. Its length still comes from the layout.
    int32_t across = 0;
    for (Bitmap* b : {thumb, thumbDown, back}) {
        const int32_t a = horizontal ? bitmapHeight(b) : bitmapWidth(b);
        if (a > across) across = a;
    }
    if (horizontal)
        ResizeNow(r->Width(), across);
    else
        ResizeNow(across, r->Height());
}

ScrollBarSprite::~ScrollBarSprite() {
    // back2 is an instance made from back, so it is released before the picture it refers to.
    if (back2) bitmapInstanceFree(back2);
    for (Bitmap* b : {thumb, thumbDown, back})
        if (b) bitmapUnload(b);
}

int32_t ScrollBarSprite::Length() const {
    return horizontal ? GetRect().Width() : GetRect().Height();
}

// Recomputes what depends on the length: how far the thumb can travel, and the cut-off tile that
// ends the background. With a length of 100 and a 32 pixel picture, back2 becomes the first 4
// pixels of back.
void ScrollBarSprite::ResizeNow(int32_t w, int32_t h) {
    Sprite::ResizeNow(w, h);
    if (!loaded) return;
    trackLength = Length() - thumbLength;
    const int32_t piece = horizontal ? bitmapWidth(back) : bitmapHeight(back);
    int32_t rest = piece > 0 ? Length() % piece : 0;
    // An exact fit would give an instance of zero size. One pixel keeps it valid, and Draw does
    // not use it then because no tile overruns the end.
    if (rest == 0) rest = 1;
    if (horizontal)
        bitmapInstance(back2, back, 0, 0, rest, bitmapHeight(back));
    else
        bitmapInstance(back2, back, 0, 0, bitmapWidth(back), rest);
}

void ScrollBarSprite::SetThumb(int32_t pixels) {
    thumbPos = pixels;
    MarkDirty();
}

void ScrollBarSprite::Draw() {
    if (!loaded) return;
    const Rect& r = GetRect();
    const int32_t piece = horizontal ? bitmapWidth(back) : bitmapHeight(back);
    const int32_t length = Length();
    // For length 100 and piece 32, whole tiles go at 0, 32 and 64 and back2 at 96. The piece test
    // prevents an endless loop on a picture of zero size.
    for (int32_t at = 0; at < length && piece > 0; at += piece) {
        Bitmap* tile = at + piece > length ? back2 : back;
        if (horizontal)
            uiDrawBitmap(tile, r.x0 + at, r.y0);
        else
            uiDrawBitmap(tile, r.x0, r.y0 + at);
    }
    if (!thumbShown) return;
    Bitmap* t = pressedLook ? thumbDown : thumb;
    if (horizontal)
        uiDrawBitmap(t, r.x0 + thumbPos, r.y0);
    else
        uiDrawBitmap(t, r.x0, r.y0 + thumbPos);
}

// ---- ScrollBar ----

ScrollBar::ScrollBar(LayoutRecord* r)
    : Scroller(r), horizontal(r->I32(LR_VALUE338) != 0 ? 1 : 0), min(r->I32(LR_VALUE326)),
      max(r->I32(LR_VALUE330)), value(min), dragValue(min) {
    ScrollBarSprite* s = new (std::nothrow) ScrollBarSprite(r, horizontal != 0);
    // A bar without its pictures drops the sprite, so the other methods need only a null test
    // before they use Bar().
    if (s && !s->loaded) {
        delete s;
        s = nullptr;
    }
    sprite = s;
    ShowThumb(value);
}

void ScrollBar::GetRange(int32_t* mn, int32_t* mx) {
    if (mn) *mn = min;
    if (mx) *mx = max;
}

// Moves the picture of the thumb without touching value. With range 0..50 and a track of 200,
// value 10 lands at 10 * 200 / 50 = 40 pixels. The product is 64-bit so that large ranges do not
// overflow, and an empty range divides by 1.
void ScrollBar::ShowThumb(int32_t v) {
    if (!sprite) return;
    ScrollBarSprite* s = Bar();
    const int32_t span = max - min != 0 ? max - min : 1;
    s->SetThumb((int32_t)((int64_t)(v - min) * s->trackLength / span));
}

// Called by the group, so it does not report back to it; doing so would re-enter
// ScrollBoss::SetValue. The value is stored unclamped, as the group has already checked it.
void ScrollBar::SetPosition(int32_t v) {
    value = dragValue = v;
    ShowThumb(value);
    if (sprite) sprite->MarkDirty();
    FireAction(ACT_SCROLL_CHANGED, v);
}

void ScrollBar::ScrollBy(int32_t d) {
    value += d;
    if (value < min) value = min;
    if (value > max) value = max;
    ShowThumb(value);
    FireAction(ACT_SCROLL_CHANGED, value);
}

// ScrollBy(0) pulls the old value into the new range, moves the thumb and fires the change action
// even if the value stays the same.
void ScrollBar::SetScrollRange(int32_t mn, int32_t mx) {
    min = mn;
    max = mx;
    ScrollBy(0);
}

void ScrollBar::ResizeHeight(int32_t h) {
    if (sprite && h > 20) sprite->Resize(sprite->GetRect().Width(), h);
}

// A margin of 30 pixels around the bar still counts as on it, so a drag survives a hand that
// drifts sideways.
bool ScrollBar::NearBar(int32_t x, int32_t y) const {
    if (!sprite) return false;
    Rect g = sprite->GetRect();
    g.Set(g.x0 - 30, g.y0 - 30, g.x1 + 30, g.y1 + 30);
    return g.ContainsPoint(UiPoint{x, y});
}

// Turns the offset of the thumb's leading edge into a value, adding half a step to round to the
// nearest. With range 0..10 and a track of 200 a step is 20 pixels: offset 49 gives (49 + 10) * 10
// / 200 = 2, and offset 50 gives 3.
int32_t ScrollBar::DragValueAt(int32_t p) const {
    const int32_t track = sprite ? Bar()->trackLength : 0;
    // A thumb as long as its bar has nowhere to go.
    if (track <= 0) return value;
    const int32_t span = max - min > 0 ? max - min : 1;
    int32_t v = min + (int32_t)(((int64_t)p + (track / span) / 2) * (max - min) / track);
    if (v < min) v = min;
    if (v > max) v = max;
    return v;
}

// Follows the pointer during a drag. Near the bar, dragValue is shown and sent to the group while
// value keeps the position from before the drag. Once the pointer strays, value is shown and sent
// instead, which undoes the drag for as long as it stays away.
void ScrollBar::Track(int32_t x, int32_t y) {
    if (!dragging || !sprite) return;
    ScrollBarSprite* s = Bar();
    if (NearBar(x, y)) {
        s->pressedLook = 1;
        const Rect& r = s->GetRect();
        // Half the thumb is subtracted so that its middle sits under the pointer.
        const int32_t p = (horizontal ? x - r.x0 : y - r.y0) - s->thumbLength / 2;
        dragValue = DragValueAt(p);
        ShowThumb(dragValue);
        FireAction(ACT_SCROLL_CHANGED, dragValue);
        if (scrollBoss) scrollBoss->SetValue(this, dragValue);
    } else {
        s->pressedLook = 0;
        ShowThumb(value);
        FireAction(ACT_SCROLL_CHANGED, value);
        if (scrollBoss) scrollBoss->SetValue(this, value);
    }
}

int32_t ScrollBar::HandleEvent(UiEvent* e) {
    switch (e->Type()) {
    case UI_EVENT_KEY: {
        if (!hasFocus || dragging) return UI_NOT_HANDLED;
        const int32_t key = uiNumpadKey(e->KeyCode(), e->KeyFlags());
        int32_t d = 0;
        if (horizontal && key == OS_VK_LEFT) d = -1;
        if (horizontal && key == OS_VK_RIGHT) d = 1;
        if (!horizontal && key == OS_VK_UP) d = -1;
        if (!horizontal && key == OS_VK_DOWN) d = 1;
        if (!d) return UI_NOT_HANDLED;
        value += d;
        if (value < min) value = min;
        if (value > max) value = max;
        dragValue = value;
        ShowThumb(value);
        FireAction(ACT_SCROLL_CHANGED, value);
        if (scrollBoss) scrollBoss->SetValue(this, value);
        return UI_HANDLED;
    }
    case UI_EVENT_MOUSE: {
        const int32_t flags = e->Flags();
        if (flags & UI_MOUSE_LEFT_DOWN) {
            if (!dragging) {
                // Set before Track is called below, since Track ignores the pointer while no drag
                // is active.
                dragging = grabbed = 1;
                if (sprite) Bar()->pressedLook = 1;
                ShowThumb(dragValue);
            }
            Track(e->X(), e->Y());
        } else if (flags & UI_MOUSE_MOVE) {
            Track(e->X(), e->Y());
        }
        if ((flags & UI_MOUSE_LEFT_UP) && dragging) {
            dragging = 0;
            // Letting go near the bar commits the drag, and letting go elsewhere drops it. A drag
            // from 10 to 30 released far away leaves the value at 10.
            if (NearBar(e->X(), e->Y())) value = dragValue;
            dragValue = value;
            if (grabbed) {
                grabbed = 0;
                if (sprite) Bar()->pressedLook = 0;
                ShowThumb(value);
            }
        }
        // While dragging the group follows the thumb (Track told it); otherwise it gets the
        // committed value.
        if (!dragging && scrollBoss) scrollBoss->SetValue(this, value);
        return UI_HANDLED;
    }
    default: return UI_NOT_HANDLED;
    }
}

void ScrollBar::FocusGained() {
    Widget::FocusGained();
    Redraw();
}

void ScrollBar::FocusLost(Widget* newFocus) {
    Widget::FocusLost(newFocus);
    Redraw();
}

void ScrollBar::Enable() {
    enabled = 1;
    if (sprite) Bar()->thumbShown = 1;
    Redraw();
}

// A disabled bar keeps its background and loses its thumb, because Draw stops before the thumb
// when thumbShown is 0.
void ScrollBar::Disable() {
    enabled = 0;
    if (sprite) Bar()->thumbShown = 0;
    Redraw();
}
