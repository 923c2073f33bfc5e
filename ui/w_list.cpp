// The single-column text list: the sprite that keeps and draws the lines, and the list
// widget that handles pointer, key and tick events for it.
#include "ui/w_local.h"

#include <cstdlib>
#include <cstring>

// ---- ListBoxSprite ----

ListBoxSprite::ListBoxSprite(LayoutRecord* r)
    : Sprite(r->X(), r->Y(), r->Width() + 4, r->Height()), widthLimit(r->Width() + 4),
      style(r->I32(LR_VALUE338)), normalColour(r->Text(LR_TEXT0)),
      selectedColour(r->Text(LR_TEXT0 + 17)), barColour((uint32_t)r->I32(LR_VALUE174)),
      background((uint32_t)r->I32(LR_VALUE178)) {
    // The base sprite was built with the record's height. Layout() at the end of this constructor
    // replaces that with a height made of whole rows.
    name = "ListBoxSprite";
    font = fontFind(r->FontName());
    if (!font) uiError("Can't get font!");
    lineHeight = fontHeightOf(font);
    // Two pixels of the height are the one-pixel margins above and below the rows. A height of 102
    // with a lineHeight of 10 gives 10 rows. The test on lineHeight prevents a division by zero.
    maxLines = lineHeight > 0 ? (r->Height() - 2) / lineHeight : 0;
    if (maxLines < 0) maxLines = 0;
    Layout();
}

ListBoxSprite::~ListBoxSprite() {
    Clear();
}

// Frees every node with its text. firstVisible and selection are left alone, so the caller must
// reset them, as Listbox::Clear does.
void ListBoxSprite::Clear() {
    while (lines) {
        Line_* n = lines->next;
        std::free(lines->text);
        std::free(lines);
        lines = n;
    }
    last = nullptr;
    count = 0;
}

// Appends a private copy of the text; null is stored as an empty line. Nothing is linked until
// both allocations have succeeded, so a failure leaves the list as it was.
bool ListBoxSprite::Add(const char* text) {
    Line_* n = static_cast<Line_*>(std::malloc(sizeof(Line_)));
    const size_t len = text ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (copy) {
        if (len) std::memcpy(copy, text, len);
        copy[len] = 0;
    }
    if (!n || !copy) {
        std::free(n);
        std::free(copy);
        return false;
    }
    n->text = copy;
    n->next = nullptr;
    if (last)
        last->next = n;
    else
        lines = n;
    last = n;
    ++count;
    return true;
}

// Walks from the head, so the cost grows with n. The pointer returned is the sprite's own text and
// is valid until Clear().
const char* ListBoxSprite::Line(int32_t n) const {
    if (n < 0 || n >= count) return nullptr;
    Line_* l = lines;
    while (n-- > 0 && l) l = l->next;
    return l ? l->text : nullptr;
}

// Works out the rows shown and the sprite's size. Style 0 keeps the full limits, while style 1
// shrinks to the contents. It must run after every change of count, because scrolling and ranges
// depend on visibleLines.
void ListBoxSprite::Layout() {
    if (style != 0 && style != 1) {
        uiError("Unknown style! Using HARDSIZE!");
        style = 0;
    }
    int32_t vis = maxLines, w = widthLimit;
    if (style == 1) {
        vis = count < maxLines ? count : maxLines;
        int32_t widest = 0;
        for (Line_* l = lines; l; l = l->next) {
            const int32_t tw = fontTextWidthOf(font, l->text);
            if (tw > widest) widest = tw;
        }
        // With a widest text of 90 and a scrollBarWidth of 12, the list becomes 110 wide, unless
        // widthLimit is smaller.
        w = widest + scrollBarWidth + 8;
        if (w > widthLimit) {
            _Error("Listbox: String too long %d / %d limit\n", w, widthLimit);
            w = widthLimit;
        }
    }
    visibleLines = vis;
    // Adding a line often changes neither value, and then the sprite and its attached parts need
    // no resizing.
    if (vis == laidVisible && w == laidWidth) return;
    laidVisible = vis;
    laidWidth = w;
    Resize(w, vis * lineHeight + 2);
    // The bar is resized only if more than 20 pixels remain. At a lineHeight of 12, three rows
    // give 36 - 16 = 20 and leave it alone, while four rows give 32.
    if (scrollBar && vis * lineHeight - 16 > 20) scrollBar->ResizeHeight(vis * lineHeight - 16);
    if (inputField) inputField->SetWidth(w);
}

// Returns false only for an index past the end. A negative n is stored and means no selection,
// without moving the view. An n that is already selected returns at once, with no scrolling or
// redraw.
bool ListBoxSprite::Select(int32_t n) {
    if (n == selection) return true;
    if (n >= count) {
        g_uiShellHooks.listSelectionError(count, n, this);
        return false;
    }
    selection = n;
    if (n >= 0) {
        if (n < firstVisible) firstVisible = n;
        if (n >= firstVisible + visibleLines) firstVisible = n - visibleLines + 1;
        if (firstVisible < 0) firstVisible = 0;
    }
    MarkDirty();
    return true;
}

// Returns true only if the selection changed. wRowUnder also stores the zone, which the tick
// handler reads to keep scrolling while the pointer stays outside the rows.
bool ListBoxSprite::HitSelect(int32_t y) {
    const int32_t row = wRowUnder(y, GetRect().y0 + 1, lineHeight, visibleLines, &zone);
    int32_t line = firstVisible + row;
    // A pointer below the last line picks that line. In an empty list this gives -1, which the
    // next test rejects.
    if (line > count - 1) line = count - 1;
    if (line < 0 || line == selection) return false;
    return Select(line);
}

void ListBoxSprite::Draw() {
    const Rect& r = GetRect();
    // A background of 0 means that nothing is filled.
    if (background) {
        uiDrawSetColor(background);
        Rect fill = r;
        if (AllFit()) fill.x1 -= scrollBarWidth;
        uiDrawFillRect(fill);
    }
    if (!font) return;
    FontColourScope scope(font);
    wSetColour(normalColour);
    const int32_t x = r.x0 + 4;
    Line_* l = lines;
    for (int32_t i = 0; l && i < firstVisible; ++i) l = l->next;
    for (int32_t k = 0; l && k < visibleLines; ++k, l = l->next) {
        const int32_t index = firstVisible + k;
        const int32_t y = r.y0 + 1 + k * lineHeight;
        if (index == selection) {
            uiDrawSetColor(barColour);
            uiDrawFillRect(Rect(x - 2, y, r.x1 - scrollBarWidth - 2, y + lineHeight));
            wSetColour(selectedColour);
            uiDrawText(UiPoint{x, y}, l->text);
            // The normal colour must come back here, or the rows below the bar would be drawn in
            // the selected colour.
            wSetColour(normalColour);
        } else {
            uiDrawText(UiPoint{x, y}, l->text);
        }
    }
}

// ---- Listbox ----

Listbox::Listbox(LayoutRecord* r) : Scroller(r) {
    ListBoxSprite* s = new (std::nothrow) ListBoxSprite(r);
    if (!s) uiError("Unable to create listbox sprite");
    sprite = s;
}

void Listbox::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    // Ticks drive the scrolling during a drag, since a pointer held still outside the rows need
    // not send new mouse events.
    RequestTicks();
    if (sprite) sprite->SetPriority(10);
}

void Listbox::TellGroup() {
    if (!sprite) return;
    int32_t mn = 0, mx = 0;
    const ListBoxSprite* s = List();
    // The highest top line is the count less the visible rows: 10 lines in 4 rows give a range of
    // 0 to 6.
    mx = s->count - s->visibleLines > 0 ? s->count - s->visibleLines : 0;
    TellRange(mn, mx);
    TellPosition(s->firstVisible);
}

void Listbox::Clear() {
    if (!sprite) return;
    ListBoxSprite* s = List();
    s->Clear();
    // Layout() needs the new count of zero, and TellGroup() at the end needs both the new
    // visibleLines and the reset firstVisible.
    s->Layout();
    s->MarkDirty();
    s->firstVisible = 0;
    // A cleared list has nothing selected: Enter must not hand on a stale line.
    s->selection = -1;
    TellGroup();
}

// Returns 1 when the line was stored, and 0 without a sprite or memory.
int32_t Listbox::AddString(const char* text) {
    if (!sprite) return 0;
    ListBoxSprite* s = List();
    if (!s->Add(text)) {
        uiError("Out of memory in AddString!");
        return 0;
    }
    s->Layout();
    s->MarkDirty();
    TellGroup();
    // Layout() may have changed the sprite's size, so the owner's records are placed again.
    if (owner) layoutPlaceRelative(owner->records, owner);
    return 1;
}

int32_t Listbox::GetCount() const {
    return sprite ? List()->count : 0;
}

const char* Listbox::GetString(int32_t n) const {
    return sprite ? List()->Line(n) : nullptr;
}

int32_t Listbox::GetSelection() const {
    return sprite ? List()->selection : -1;
}

void Listbox::SetSelection(int32_t n) {
    if (!sprite) return;
    List()->Select(n);
    TellGroup();
    FireAction(ACT_LIST_SET, -List()->selection - 2);
}

// Clamps the position so that the last page stays full: 10 lines in 4 rows turn a pos of 9 into 6.
// The group is not told of the change.
void Listbox::SetPosition(int32_t pos) {
    if (!sprite) return;
    ListBoxSprite* s = List();
    const int32_t top = s->count - s->visibleLines > 0 ? s->count - s->visibleLines : 0;
    s->firstVisible = pos < 0 ? 0 : pos > top ? top : pos;
    s->MarkDirty();
}

void Listbox::ScrollBy(int32_t d) {
    if (sprite) SetPosition(List()->firstVisible + d);
}

void Listbox::SetScrollRange(int32_t, int32_t) {
    uiError("SetScrollRange");
}

int32_t Listbox::GetPosition() {
    return sprite ? List()->firstVisible : 0;
}

void Listbox::GetRange(int32_t* mn, int32_t* mx) {
    if (mn) *mn = 0;
    if (mx) *mx = 0;
    if (sprite && !List()->AllFit() && mx) *mx = List()->count - List()->visibleLines;
}

bool Listbox::InRange(int32_t) {
    uiError("within range");
    return false;
}

int32_t Listbox::HandleEvent(UiEvent* e) {
    if (!sprite) return e->Type() == UI_EVENT_MOUSE ? UI_HANDLED : UI_NOT_HANDLED;
    ListBoxSprite* s = List();
    switch (e->Type()) {
    case UI_EVENT_MOUSE: {
        const int32_t flags = e->Flags();
        if (flags & UI_MOUSE_LEFT_DOWN) dragging = 1;
        if (flags & UI_MOUSE_LEFT_UP) {
            // A choice counts only if the button was pressed on this list and released over it.
            if (dragging && wPointerOver(this, e->X(), e->Y())) {
                TellGroup();
                FireAction(ACT_LIST_SELECTED, s->selection);
            }
            dragging = 0;
        }
        // A press selects in the same event, because dragging has just been set. A release has
        // cleared it and selects nothing.
        if (dragging && s->HitSelect(e->Y())) TellGroup();
        return UI_HANDLED;
    }
    case UI_EVENT_TICK: {
        if (!hasFocus) return UI_HANDLED;
        if (!dragging) {
            s->zone = 0;
            return UI_HANDLED;
        }
        bool scrolled = false;
        if (s->zone == 1) {
            if (s->firstVisible > 0) --s->firstVisible, scrolled = true;
            if (s->count > 0) s->Select(s->firstVisible);
        } else if (s->zone == 2) {
            if (s->firstVisible + s->visibleLines < s->count) ++s->firstVisible, scrolled = true;
            if (!s->AllFit()) s->Select(s->firstVisible + s->visibleLines - 1);
        }
        if (scrolled) {
            s->MarkDirty();
            TellPosition(s->firstVisible);
        }
        return UI_HANDLED;
    }
    case UI_EVENT_KEY: {
        if (!hasFocus || dragging) return UI_NOT_HANDLED;
        const int32_t key = uiNumpadKey(e->KeyCode(), e->KeyFlags());
        const int32_t sel = s->selection, n = s->count, vis = s->visibleLines;
        // Drops targets outside the list, such as the -1 that End computes when it is empty,
        // before Select() can report them.
        auto go = [&](int32_t line) {
            if (line >= 0 && line < n) s->Select(line);
        };
        switch (key) {
        case OS_VK_RETURN:
        case OS_VK_SPACE:
            TellGroup();
            FireAction(ACT_LIST_SELECTED, s->selection);
            return UI_HANDLED;
        case OS_VK_PRIOR: go(sel - vis + 1 > 0 ? sel - vis + 1 : 0); break;
        case OS_VK_NEXT: go(sel + vis - 1 < n - 1 ? sel + vis - 1 : n - 1); break;
        case OS_VK_END: go(n - 1); break;
        case OS_VK_HOME: go(0); break;
        case OS_VK_UP:
            if (sel > 0) go(sel - 1);
            break;
        case OS_VK_DOWN:
            if (sel < n - 1) go(sel + 1);
            break;
        default: return UI_NOT_HANDLED;
        }
        TellGroup();
        return UI_HANDLED;
    }
    default: return UI_NOT_HANDLED;
    }
}
