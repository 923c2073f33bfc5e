// The sprite manager: sprites sorted by priority, dirty rectangles, and the redraw of what
// changed on the page being drawn. The main manager covers the back buffer; each window has
// a child manager whose dirty areas go up to its parent.
#include "ui/ui_local.h"

#include <new>

namespace {

// Keeps sprites in a linked list ordered by priority and repaints just the areas that differ on
// the page being drawn. Slot 0 of a sprite's state is its current look, and the higher slots hold
// what each page last showed. Redraw picks the page, lets DrawSprites collect and paint the dirty
// rectangles, then copies slot 0 into the page's slot, so the copy must come after the drawing. A
// removed sprite leaves a hidden zombie with its old states, which gets its former area repainted.
// The free functions forward to the one main manager and do nothing without it.
SprMgr* g_main = nullptr;

} // namespace

SprMgr::SprMgr(int32_t nodes, const Rect& r, bool isMain, SprMgr* parentMgr)
    : parent(parentMgr), pageMode(isMain ? 1 : 0), nodePool(nodes, sizeof(Node)),
      zombiePool(nodes, sizeof(ZombieSprite)), rect(r) {
    bool ok = nodePool.Ready() && zombiePool.Ready();
    if (!bitmapInstanceAlloc(&drawInstance, nullptr, 0, 0, 0, 0)) {
        uiError("bitmapInstanceAlloc fails in SprMgr::SprMgr()");
        drawInstance = nullptr;
        ok = false;
    }
    // init: the dirty rectangles and the clip target's instance.
    dirtyCapacity = 3 * nodes / 2;
    // With no nodes the capacity is 0, but one element is still needed, since AddDirty writes
    // dirty[0] when the list is full. 100 nodes give room for 150 rectangles.
    dirty = new (std::nothrow) Rect[dirtyCapacity > 0 ? dirtyCapacity : 1];
    if (!dirty) {
        uiError("can't alloc rects in SprMgr::init()");
        ok = false;
    } else if (!bitmapInstanceAlloc(&clip.bitmap, nullptr, 0, 0, 0, 0)) {
        uiError("Can't alloc bitmap in SprMgr::init()");
        clip.bitmap = nullptr;
        delete[] dirty;
        dirty = nullptr;
        ok = false;
    }
    target.bitmap = isMain ? nullptr : drawInstance;
    ready = ok ? 1 : 0;
}

SprMgr::~SprMgr() {
    // Zombies are the manager's own; other sprites are told they are no longer managed.
    while (head) {
        Node* n = head;
        head = n->next;
        Sprite* s = n->sprite;
        s->SetManager(nullptr);
        // Only memory taken from this pool may be given back to it; the other sprites belong to
        // their creators.
        if (s->IsZombie() && zombiePool.Owns(s)) {
            s->~Sprite();
            zombiePool.GiveBack(s);
        }
        nodePool.GiveBack(n);
    }
    if (drawInstance) bitmapInstanceFree(drawInstance);
    if (clip.bitmap) bitmapInstanceFree(clip.bitmap);
    delete[] dirty;
}

// Drawing runs from head to tail, so a higher priority ends up on top. A new 20 in a list of 10,
// 20, 20, 30 goes just before the 30.
bool SprMgr::Insert(Sprite* s) {
    Node* n = static_cast<Node*>(nodePool.Take());
    if (!n) {
        uiError("Out of space in Sorted List");
        return false;
    }
    n->priority = s->priority;
    n->sprite = s;
    // After every node of lower or equal priority: equal priorities keep insertion order.
    Node** link = &head;
    while (*link && (*link)->priority <= s->priority) link = &(*link)->next;
    n->next = *link;
    *link = n;
    return true;
}

// Takes the node out of the list but does not free it: the caller gives it back to the pool. Null
// means the sprite was not in the list.
SprMgr::Node* SprMgr::Unlink(Sprite* s) {
    for (Node** link = &head; *link; link = &(*link)->next) {
        if ((*link)->sprite == s) {
            Node* n = *link;
            // A walk held in iter steps on, so it does not stay on the removed node.
            if (iter == n) iter = n->next;
            *link = n->next;
            return n;
        }
    }
    return nullptr;
}

bool SprMgr::Manage(Sprite* s, void* newOwner) {
    if (!s) return false;
    // A sprite lives in one manager once.
    if (s->manager && s->manager != this) s->manager->Unmanage(s);
    // Managing a sprite again just changes the owner; a second node would draw it twice.
    if (s->manager == this && IsManaged(s)) {
        s->owner = newOwner;
        s->MarkDirty();
        return true;
    }
    s->SetManager(this);
    s->owner = newOwner;
    s->MarkDirty();
    if (!Insert(s)) {
        s->SetManager(nullptr);
        return false;
    }
    return true;
}

void SprMgr::Unmanage(Sprite* s) {
    Node* n = Unlink(s);
    if (!n) {
        uiError("unmanaging unmanaged sprite");
        s->SetManager(nullptr);
        return;
    }
    // The node goes back first, so that the zombie's Insert can find one even when the pool was
    // full.
    nodePool.GiveBack(n);
    void* mem = zombiePool.Take();
    if (!mem) {
        uiError("Can't alloc zombie");
    } else {
        ZombieSprite* z = new (mem) ZombieSprite();
        for (int32_t p = 0; p <= sprPages(); ++p) z->state[p] = s->state[p];
        z->pagesLeft = s->pagesLeft;
        z->priority = s->priority;
        z->hitTestable = 0;
        z->SetManager(this);
        // Hiding changes only the current look, while the copied page states still say visible.
        // That difference makes ComputeDirty add the old area on each page that showed the sprite.
        z->Sprite::Hide();
        if (!Insert(z)) {
            // A zombie without a node is given back at once.
            uiError("Can't add Zombie to priority list!");
            z->manager = nullptr;
            z->~ZombieSprite();
            zombiePool.GiveBack(mem);
        } else {
            z->state[0].flags |= SPR_ZOMBIE;
        }
    }
    s->SetManager(nullptr);
}

bool SprMgr::IsManaged(const Sprite* s) const {
    if (!ready) return false;
    for (Node* n = head; n; n = n->next)
        if (n->sprite == s) return true;
    return false;
}

// Insert reads the sprite's priority, so the new value must be set before this call. The sprite
// lands behind others of equal priority.
void SprMgr::Resort(Sprite* s) {
    Node* n = Unlink(s);
    if (!n) return;
    nodePool.GiveBack(n);
    Insert(s);
}

// Keeps the list free of empty rectangles and of ones inside another. With 0,0-10,10 and
// 20,20-30,30 stored, adding 0,0-15,15 replaces the first and keeps the second.
void SprMgr::AddDirty(const Rect& r) {
    if (!dirty) return;
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    for (int32_t i = 0; i < dirtyCount; ++i)
        if (dirty[i].Contains(r)) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < dirtyCount; ++i)
        if (!r.Contains(dirty[i])) dirty[kept++] = dirty[i];
    dirtyCount = kept;
    if (dirtyCount < dirtyCapacity) {
        dirty[dirtyCount++] = r;
    } else {
        // A full list degrades to one redraw of the whole manager.
        dirty[0] = rect;
        dirtyCount = 1;
    }
}

bool SprMgr::ComputeDirty() {
    // The work is done once per Redraw, which clears the flag at its end; a second run would mark
    // and report everything again.
    if (computed) return dirtyCount > 0;
    computed = 1;
    const int32_t s = sprPageSlot();
    for (Node* n = head; n; n = n->next) {
        Sprite* sp = n->sprite;
        bool differs = sp->DiffersOnPage(s);
        bool child = sp->ChildDirty();
        if (differs || sp->HasPagesLeft() || child) {
            sp->MarkChanged(s);
            // The place where this page last showed the sprite must be repainted too. A sprite
            // moved from x 10 to x 50 would otherwise leave its old picture at 10.
            if (s >= 1 && s <= UI_MAX_PAGES && (sp->state[s].flags & SPR_VISIBLE) && differs)
                AddDirty(sp->state[s].rect);
            if (sp->IsVisible()) sp->InvalidateForPage(s);
        }
    }
    // A sprite that paints whole (a 3D view) ignores the clip, so a rectangle touching it
    // takes all of it, or what lies over it would be painted over outside the rectangle.
    // Then overlapping rectangles merge until none overlap, and the union may touch
    // another such sprite.
    for (bool again = true; again;) {
        again = false;
        for (int32_t i = 0; i < dirtyCount; ++i)
            if (WidenOver(&dirty[i])) again = true;
        for (bool merged = true; merged;) {
            merged = false;
            for (int32_t i = 0; i < dirtyCount && !merged; ++i) {
                for (int32_t j = i + 1; j < dirtyCount; ++j) {
                    if (dirty[i].Intersects(dirty[j])) {
                        dirty[i].Unite(dirty[j]);
                        // The last rectangle fills the hole and the scan starts afresh, as the
                        // union may reach ones already passed. Spans 0-10, 18-30 and 5-20 first
                        // become 0-20 and 18-30, then 0-30. Each merge lowers the count, so this
                        // loop ends.
                        dirty[j] = dirty[--dirtyCount];
                        merged = again = true;
                        break;
                    }
                }
            }
        }
    }
    if (parent) {
        for (int32_t i = 0; i < dirtyCount; ++i) {
            Rect r = dirty[i];
            // A child's rectangles are relative to its window. With the window at 100,50, the area
            // 5,5-15,15 reaches the parent as 105,55-115,65.
            r.Set(r.x0 + rect.x0, r.y0 + rect.y0, r.x1 + rect.x0, r.y1 + rect.y0);
            parent->AddDirty(r);
        }
    }
    return dirtyCount > 0;
}

// Repeats until a whole pass changes nothing, because a grown rectangle may now touch a sprite
// earlier in the list.
bool SprMgr::WidenOver(Rect* r) const {
    bool grew = false;
    for (bool again = true; again;) {
        again = false;
        for (const Node* n = head; n; n = n->next)
            if (n->sprite->WidenOver(r)) again = grew = true;
    }
    return grew;
}

void SprMgr::DrawSprites(bool* drew) {
    int32_t whole = fullRedrawFrames;
    if (whole > 0) {
        for (Node* n = head; n; n = n->next)
            if (n->sprite->IsVisible()) n->sprite->Draw();
        // A new request that came meanwhile keeps its full count.
        fullRedrawFrames.compare_exchange_strong(whole, whole - 1);
        *drew = true;
        return;
    }
    if (!ComputeDirty()) return;
    *drew = true;
    for (Node* n = head; n; n = n->next) {
        Sprite* sp = n->sprite;
        if (!sp->IsVisible()) continue;
        const Rect& r = sp->GetRect();
        // A changed sprite is drawn once without a clip. An unchanged one is drawn once per dirty
        // rectangle it meets, clipped to it, so that only the damaged part is restored.
        if ((sp->state[0].flags & SPR_CHANGED) && r.Intersects(target.rect)) {
            sp->Draw();
            continue;
        }
        // The list may grow while a window redraws its widgets: read the count each time.
        for (int32_t i = 0; i < dirtyCount; ++i) {
            // A copy, because AddDirty may move or replace entries while the sprite draws.
            Rect d = dirty[i];
            if (!r.Intersects(d)) continue;
            if (!uiDrawMakeClipTarget(&clip, d)) continue;
            if (!uiDrawPushTarget(&clip)) continue;
            sp->Draw();
            uiDrawPopTarget();
        }
    }
}

void SprMgr::Redraw() {
    if (!ready) return;
    if (pageMode) {
        target.bitmap = screenGetBackBuffer();
        target.rect = rect;
        // Must come before any use of sprPageSlot, so that comparing and storing below use the
        // same page.
        sprAdvancePage();
    } else {
        // The child's part inside the current target, in window coordinates.
        target.bitmap = drawInstance;
        if (!uiDrawMakeSubTarget(&target, rect)) {
            // With no part inside the current target nothing is drawn, and the page states stay as
            // they are, so the differences remain for a later redraw.
            dirtyCount = 0;
            computed = 0;
            return;
        }
    }
    bool drew = false;
    if (target.bitmap && uiDrawPushTarget(&target)) {
        DrawSprites(&drew);
        if (pageMode && drew) screenDisplay(target.bitmap);
        uiDrawPopTarget();
    }
    const int32_t s = sprPageSlot();
    for (Node* n = head; n;) {
        // Read before the node can go back to the pool below.
        Node* next = n->next;
        Sprite* sp = n->sprite;
        // Cleared before the copy, so that the page's slot does not keep the mark.
        sp->state[0].flags &= ~SPR_CHANGED;
        if (s >= 1 && s <= UI_MAX_PAGES) sp->state[s] = sp->state[0];
        if (sp->pagesLeft > 0) --sp->pagesLeft;
        if (sp->Done() && zombiePool.Owns(sp)) {
            Unlink(sp);
            nodePool.GiveBack(n);
            sp->manager = nullptr;
            sp->~Sprite();
            zombiePool.GiveBack(sp);
        }
        n = next;
    }
    dirtyCount = 0;
    computed = 0;
}

void SprMgr::MoveTo(int32_t x, int32_t y) {
    int32_t w = rect.Width(), h = rect.Height();
    rect.Set(x, y, x + w, y + h);
}

void SprMgr::ResizeTo(int32_t width, int32_t height) {
    rect.x1 = rect.x0 + width;
    rect.y1 = rect.y0 + height;
}

// The last hit in list order is the one drawn on top.
Sprite* SprMgr::SpriteAt(int32_t x, int32_t y) const {
    Sprite* hit = nullptr;
    for (Node* n = head; n; n = n->next)
        if (n->sprite->HitTest(x, y)) hit = n->sprite;
    return hit;
}

void* SprMgr::OwnerAt(int32_t x, int32_t y) const {
    Sprite* s = SpriteAt(x, y);
    return s ? s->owner : nullptr;
}

int32_t SprMgr::Count() const {
    int32_t c = 0;
    for (Node* n = head; n; n = n->next) ++c;
    return c;
}

// A negative index gives null, as counting down does not reach 0.
Sprite* SprMgr::SpriteAtIndex(int32_t index) const {
    for (Node* n = head; n; n = n->next, --index)
        if (index == 0) return n->sprite;
    return nullptr;
}

bool SpriteBegin(int32_t pages) {
    sprSetPages(pages);
    sprPagesReset();
    Rect r;
    if (Bitmap* bb = screenGetBackBuffer()) r.Set(0, 0, bitmapWidth(bb), bitmapHeight(bb));
    g_main = new (std::nothrow) SprMgr(100, r, true, nullptr);
    if (!g_main || !g_main->Ready()) {
        uiError("Could not create sprite_mgr");
        delete g_main;
        g_main = nullptr;
        return false;
    }
    return true;
}

void SpriteEnd() {
    delete g_main;
    g_main = nullptr;
}

SprMgr* sprMgrMain() {
    return g_main;
}

bool sprMgrManage(Sprite* s, void* owner) {
    return g_main && g_main->Manage(s, owner);
}

void sprMgrUnmanage(Sprite* s) {
    if (g_main) g_main->Unmanage(s);
}

void sprMgrRedraw() {
    if (!g_main) return;
    // The area follows the back buffer's current size on every redraw.
    if (Bitmap* bb = screenGetBackBuffer())
        g_main->SetRect(Rect(0, 0, bitmapWidth(bb), bitmapHeight(bb)));
    g_main->Redraw();
}

// One full redraw for each page: with 3 pages the next three redraws paint everything.
void sprMgrDirtyAllPages() {
    if (g_main) g_main->fullRedrawFrames = sprPages();
}

void sprMgrSetDirtyPages(int32_t n) {
    if (g_main) g_main->fullRedrawFrames = n;
}

void* sprMgrHitTest(int32_t x, int32_t y) {
    return g_main ? g_main->OwnerAt(x, y) : nullptr;
}

bool sprMgrIsManaged(const Sprite* s) {
    return g_main && g_main->IsManaged(s);
}

// Left out of hit tests so that a lookup at the pointer finds what lies under the cursor.
void sprMgrSetCursorLevel(Sprite* s) {
    if (!s) return;
    s->SetPriority(1000);
    s->hitTestable = 0;
}
