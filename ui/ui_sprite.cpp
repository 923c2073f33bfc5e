// The sprite base, the zombie left behind by a removed sprite, and the display pages.
#include "ui/ui_local.h"

#include <cstring>

namespace {

// Tracks what each sprite should look like against what each display page shows. State 0 of a
// sprite is the wanted state and states 1 to UI_MAX_PAGES belong to the pages; a difference
// between them means the page needs the sprite drawn again. sprAdvancePage finds the slot of the
// frame being drawn, and changes such as Move or Hide edit state 0. A move or resize from another
// thread is queued for the main thread instead.
int32_t g_pages = 1; // P: pages a sprite must be drawn on
// Entry i holds the back buffer index that slot i + 1 stands for.
int32_t g_pageTable[UI_MAX_PAGES];
int32_t g_pageCount = 0;
int32_t g_backIndex = 0;
int32_t g_slot = -1; // slot of the frame being drawn, -1 without a back buffer

// The screen's buffer count (ScreenMode byte 157); 1 when no mode is open.
int32_t screenBuffers() {
    const ScreenMode* mode = screenCurrentMode();
    return mode && mode->bufferCount > 0 ? mode->bufferCount : 1;
}

} // namespace

int32_t sprPages() {
    return g_pages;
}
int32_t sprPageSlot() {
    return g_slot;
}

void sprSetPages(int32_t pages) {
    g_pages = pages < 1 ? 1 : (pages > UI_MAX_PAGES ? UI_MAX_PAGES : pages);
}

// Forgets the known buffers but leaves g_pages alone; the next sprAdvancePage that finds a back
// buffer sets it again.
void sprPagesReset() {
    g_pageCount = 0;
    g_backIndex = 0;
    g_slot = -1;
}

// Sprites keep records for five pages only: the table never grows past them.
void sprAdvancePage() {
    if (!screenGetBackBuffer()) {
        sprPagesReset();
        return;
    }
    // With two buffers after a reset the index runs 1, 0, 1: the first two calls add slots 1 and
    // 2, and the third finds slot 1 again. screenBuffers is at least 1, so the division is valid.
    g_backIndex = (g_backIndex + 1) % screenBuffers();
    for (int32_t i = 0; i < g_pageCount; ++i) {
        if (g_pageTable[i] == g_backIndex) {
            g_slot = i + 1;
            return;
        }
    }
    if (g_pageCount < UI_MAX_PAGES) {
        g_pageTable[g_pageCount++] = g_backIndex;
        g_pages = g_pageCount;
        g_slot = g_pageCount;
        return;
    }
    uiError("More pages than expected!  Fatal! ");
    g_slot = g_pageCount;
}

int32_t sprMgrNextPage(int32_t flag) {
    if (flag == 0) {
        sprPagesReset();
        return -1;
    }
    sprAdvancePage();
    return g_slot;
}

Sprite::Sprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t hx, int32_t hy)
    : pagesLeft(g_pages), hotX(hx), hotY(hy) {
    for (SpriteState& s : state) s = SpriteState{Rect(), 0};
    // The position given is that of the hot spot: x 100, hx 8 and width 32 cover 92 to 124.
    state[0].rect.Set(x - hx, y - hy, x - hx + width, y - hy + height);
    state[0].flags = SPR_VISIBLE;
    // All page states are forced, not just the g_pages in use, because that number can grow later.
    for (int32_t p = 1; p <= UI_MAX_PAGES; ++p) state[p].flags = SPR_FORCED;
}

Sprite::~Sprite() {
    if (deleted) uiError("Sprite deleted twice!");
    if (manager) manager->Unmanage(this);
    deleted = 1;
    alive = 0;
}

// The forced flag makes the page states differ from state 0, so DiffersOnPage reports them.
void Sprite::MarkDirty() {
    for (int32_t p = 1; p <= g_pages; ++p) state[p].flags |= SPR_FORCED;
}

void Sprite::SetPriority(int32_t p) {
    if (p == priority) return;
    MarkDirty();
    // Must be set before Resort, which places the sprite by its new value.
    priority = p;
    if (manager) manager->Resort(this);
}

void Sprite::Hide() {
    state[0].flags &= ~SPR_VISIBLE;
    hitTestable = 0;
}

// Also makes the sprite hit-testable, whatever hitTestable was before.
void Sprite::Show() {
    state[0].flags |= SPR_VISIBLE;
    hitTestable = 1;
}

void Sprite::ToggleVisible() {
    if (IsVisible())
        Hide();
    else
        Show();
}

// Off the main thread the move takes effect only when the event is dispatched, and is dropped if
// the sprite is no longer known by then.
void Sprite::Move(int32_t x, int32_t y) {
    if (uiOnMainThread()) {
        MoveNow(x, y);
        return;
    }
    UiEvent e = uiMakeUiEvent(UI_SPRITE_MOVE, this, x, y);
    uiEventEnqueue(&e);
}

void Sprite::MoveNow(int32_t x, int32_t y) {
    Rect& r = state[0].rect;
    int32_t w = r.Width(), h = r.Height();
    r.Set(x - hotX, y - hotY, x - hotX + w, y - hotY + h);
}

void Sprite::Resize(int32_t width, int32_t height) {
    if (uiOnMainThread()) {
        ResizeNow(width, height);
        return;
    }
    UiEvent e = uiMakeUiEvent(UI_SPRITE_RESIZE, this, width, height);
    uiEventEnqueue(&e);
}

// Keeps the top-left corner and leaves the hot spot offsets as they are.
void Sprite::ResizeNow(int32_t width, int32_t height) {
    Rect& r = state[0].rect;
    r.x1 = r.x0 + width;
    r.y1 = r.y0 + height;
}

bool Sprite::HitTest(int32_t x, int32_t y) const {
    return hitTestable && state[0].rect.ContainsPoint(UiPoint{x, y});
}

void Sprite::InvalidateForPage(int32_t) {
    if (manager) manager->AddDirty(state[0].rect);
}

// Returns true only if r grew, so a caller can repeat until nothing changes. For r 0,0,10,10 and a
// sprite at 5,5,20,20 the result is 0,0,20,20.
bool Sprite::WidenOver(Rect* r) const {
    if (!PaintsWhole() || !IsVisible()) return false;
    const Rect& own = GetRect();
    if (!r->Intersects(own) || r->Contains(own)) return false;
    r->Unite(own);
    return true;
}

void Sprite::MarkChanged(int32_t) {
    state[0].flags |= SPR_CHANGED;
}

bool Sprite::DiffersOnPage(int32_t page) const {
    // A page outside the table counts as different, which also keeps the index in range.
    if (page < 1 || page > UI_MAX_PAGES) return true;
    const SpriteState& a = state[0];
    const SpriteState& b = state[page];
    return a.flags != b.flags || !(a.rect == b.rect);
}

ZombieSprite::ZombieSprite() : Sprite(0, 0, 10, 10) {
    name = "Zombie";
    hitTestable = 0;
}

ZombieSprite::~ZombieSprite() {
    if (manager) {
        uiError("Still under management in ~ZombieSprite");
        // Cleared so that the base destructor, which runs next, does not call Unmanage.
        manager = nullptr;
    }
}

// The zombie is finished only when state 0 and every page in use carry the zombie flag.
bool ZombieSprite::Done() const {
    for (int32_t p = 0; p <= g_pages; ++p)
        if (!(state[p].flags & SPR_ZOMBIE)) return false;
    return true;
}
