// Small services the widget kinds share: the layout folder, clipping to a sprite, font
// colours, pointer tests, the numeric pad, and the clickable base.
#include "ui/w_local.h"

#include <cstring>

// Holds helpers that widgets call independently of each other. Loading a file takes two steps:
// this call reaches the layout folder by way of the home directory, so the result does not hang on
// the current folder, and wOpenFile then opens a name there. SpriteClip and FontColourScope change
// drawing state in their constructors and put the target or colour back in their destructors, so
// each belongs in a local around the drawing it covers.
bool wToLayoutFolder() {
    if (!libfileChDir(homedir)) {
        uiError("Unable to change to home directory");
        return false;
    }
    if (!libfileChDir("LAYOUT")) {
        uiError("Unable to change to layout directory");
        return false;
    }
    return true;
}

bool wOpenFile(file_tag** out, const char* name) {
    *out = nullptr;
    return name && *name && libfileOpenRead(out, name) && *out;
}

// The caller keeps the bitmap instance between draws: it is made on first use, reused afterwards
// and released with wFreeClip. ok is set only once the clipped target is pushed.
SpriteClip::SpriteClip(Bitmap** instance, const Rect& r) {
    DrawTarget* current = uiDrawGetTarget();
    if (!current || !current->bitmap || !instance) return;
    if (!*instance && !bitmapInstanceAlloc(instance, current->bitmap, 0, 0, 1, 1)) {
        *instance = nullptr;
        return;
    }
    target.bitmap = *instance;
    if (!uiDrawMakeClipTarget(&target, r)) return;
    pushed = uiDrawPushTarget(&target);
    ok = pushed;
}

SpriteClip::~SpriteClip() {
    if (pushed) uiDrawPopTarget();
}

void wFreeClip(Bitmap** instance) {
    if (instance && *instance) bitmapInstanceFree(*instance);
    if (instance) *instance = nullptr;
}

FontColourScope::FontColourScope(Font* f) : font(f) {
    if (!font) return;
    fontSetCurrent(font);
    if (const char* c = fontGetColor()) {
        uiCopyText(saved, sizeof saved, c);
        had = true;
    }
}

FontColourScope::~FontColourScope() {
    if (font && had) fontSetColorOf(font, saved);
}

void wSetColour(const char* name) {
    if (name && *name) fontSetColor(name);
}

bool wPointerOver(const Widget* w, int32_t x, int32_t y) {
    if (w->sprite) return w->sprite->GetRect().ContainsPoint(UiPoint{x, y});
    // Without a sprite there is no rectangle to test, so pointerInside decides and x and y are
    // ignored.
    return w->pointerInside != 0;
}

// With the first row at 100, rows 20 high and 5 visible: y 145 gives row 2 and zone 0, y 90 gives
// row 0 and zone 1, y 200 gives row 4 and zone 2.
int32_t wRowUnder(int32_t y, int32_t firstRowTop, int32_t rowHeight, int32_t visibleRows,
                  int32_t* zone) {
    *zone = 0;
    if (y < firstRowTop) {
        *zone = 1;
        return 0;
    }
    const int32_t row = rowHeight > 0 ? (y - firstRowTop) / rowHeight : 0;
    if (row < visibleRows) return row;
    *zone = 2;
    return visibleRows - 1;
}

Dialog* wDialogOf(const Widget* w) {
    return w ? dynamic_cast<Dialog*>(w->owner) : nullptr;
}

int32_t uiNumpadKey(int32_t key, int32_t flags) {
    // With Num Lock on the digits stay digits; with it off, 0 and 5 still pass through unchanged.
    if (flags & KEY_NUMLOCK) return key;
    switch (key) {
    case OS_VK_NUMPAD0 + 1: return OS_VK_END;
    case OS_VK_NUMPAD0 + 2: return OS_VK_DOWN;
    case OS_VK_NUMPAD0 + 3: return OS_VK_NEXT;
    case OS_VK_NUMPAD0 + 4: return OS_VK_LEFT;
    case OS_VK_NUMPAD0 + 6: return OS_VK_RIGHT;
    case OS_VK_NUMPAD0 + 7: return OS_VK_HOME;
    case OS_VK_NUMPAD0 + 8: return OS_VK_UP;
    case OS_VK_NUMPAD0 + 9: return OS_VK_PRIOR;
    case OS_VK_DECIMAL: return OS_VK_DELETE;
    default: return key;
    }
}

bool widgetIsScrollable(int32_t type) {
    switch (type) {
    case WT_SCROLL_BAR:
    case WT_SPIN_BUTTON:
    case WT_LISTBOX:
    case WT_TABLE:
    case WT_CHAT:
    case WT_TEXT_EDITOR: return true;
    default: return false;
    }
}

Control::Control(LayoutRecord* r) : Widget(r) {
    enabled = 1;
}
