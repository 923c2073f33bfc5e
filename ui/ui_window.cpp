// The window and its sprite: the style drawn under a child sprite manager of widgets.
#include "ui/ui_local.h"

WindowSprite::WindowSprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t nodes,
                           WindowStyle* s)
    : Sprite(x, y, width, height), style(s),
      child(nodes, Rect(x, y, x + width, y + height), false, nullptr) {}

WindowSprite::~WindowSprite() = default;

void WindowSprite::MarkDirty() {
    Sprite::MarkDirty();
    child.fullRedrawFrames = sprPages();
}

void WindowSprite::Hide() {
    Sprite::Hide();
    if (style) style->PaletteChanged();
}

void WindowSprite::MoveNow(int32_t x, int32_t y) {
    child.MoveTo(x - hotX, y - hotY);
    Sprite::MoveNow(x, y);
}

void WindowSprite::ResizeNow(int32_t width, int32_t height) {
    Sprite::ResizeNow(width, height);
    child.ResizeTo(width, height);
}

bool WindowSprite::Valid() const {
    return Sprite::Valid() && child.Ready();
}

void WindowSprite::Draw() {
    const Rect& r = GetRect();
    if (style) style->Draw(r);
    DrawTarget* t = uiDrawGetTarget();
    if (!t) return;
    Rect area = r;
    area.ClipTo(t->rect);
    if (area.x0 >= area.x1 || area.y0 >= area.y1) return;
    // The child manager works in window coordinates.
    child.AddDirty(Rect(area.x0 - r.x0, area.y0 - r.y0, area.x1 - r.x0, area.y1 - r.y0));
    child.Redraw();
}

void WindowSprite::SetManager(SprMgr* m) {
    manager = m;
    child.parent = m;
}

void WindowSprite::InvalidateForPage(int32_t page) {
    if ((pagesLeft > 0 || DiffersOnPage(page)) && manager) manager->AddDirty(GetRect());
}

// Once per frame, from the parent's computation. A child whose window was not drawn last
// frame was not redrawn either: its computation starts afresh here, or it would stay stale.
bool WindowSprite::ChildDirty() {
    child.computed = 0;
    child.dirtyCount = 0;
    // A hidden window draws nothing, so its widgets' changes are not the screen's; it is
    // drawn whole when it shows again.
    if (!IsVisible()) return false;
    return child.ComputeDirty();
}

bool WindowSprite::WidenOver(Rect* r) const {
    if (!IsVisible() || !r->Intersects(GetRect())) return false;
    const Rect& c = child.rect;
    Rect local(r->x0 - c.x0, r->y0 - c.y0, r->x1 - c.x0, r->y1 - c.y0);
    if (!child.WidenOver(&local)) return false;
    r->Set(local.x0 + c.x0, local.y0 + c.y0, local.x1 + c.x0, local.y1 + c.y0);
    return true;
}

void WindowSprite::MarkChanged(int32_t page) {
    if (pagesLeft > 0 || DiffersOnPage(page)) state[0].flags |= SPR_CHANGED;
}

bool WindowSprite::ManageWidget(Sprite* s, Widget* w) {
    return child.Manage(s, w);
}

void WindowSprite::UnmanageWidget(Sprite* s) {
    if (s && s->manager == &child) child.Unmanage(s);
}

Sprite* WindowSprite::SpriteAtPoint(int32_t x, int32_t y) {
    if (!hitTestable) return nullptr;
    return child.SpriteAt(x - GetRect().x0, y - GetRect().y0);
}

Widget* WindowSprite::WidgetAtPoint(int32_t x, int32_t y) {
    if (!hitTestable) return nullptr;
    return static_cast<Widget*>(child.OwnerAt(x - GetRect().x0, y - GetRect().y0));
}

namespace {
WindowDescription g_emptyDescription{};
}

Window::Window(WindowDescription* d)
    : sprite(d ? d->x : 0, d ? d->y : 0, d ? d->width : 0, d ? d->height : 0,
             d && d->spriteCount > 0 ? d->spriteCount : WIN_DEFAULT_SPRITES,
             d ? d->styleObject : nullptr),
      style(d ? d->styleObject : nullptr), x(d ? d->x : 0), y(d ? d->y : 0),
      description(d ? d : &g_emptyDescription) {
    if (d && sprite.Valid())
        constructed = 1;
    else
        uiError("Could not create WindowSprite");
}

Window::~Window() {
    if (deleted) uiError("Window deleted twice! Joke's on you!");
    deleted = 1;
}

void Window::Activate() {
    active = 1;
    sprite.SetPriority(6);
}

void Window::Deactivate() {
    active = 0;
    sprite.SetPriority(5);
}

void Window::Hide() {
    sprite.Hide();
}
void Window::Show() {
    sprite.Show();
}

void Window::Move(UiPoint p) {
    x = p.x;
    y = p.y;
    sprite.Move(p.x, p.y);
}

bool Window::Open() {
    Show();
    return true;
}

void Window::Close() {
    Hide();
}
