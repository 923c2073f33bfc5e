// The tool window: a magnified picture that hands pointer events, in picture cells, to an
// attached drawing tool and shows the tool's mouse cursor.
#include "ui/w_local.h"

#include <algorithm>

// ---- ToolWindowSprite ----

ToolWindowSprite::ToolWindowSprite(int32_t x, int32_t y, Bitmap* pic, int32_t g, ToolWindow* w)
    : Sprite(x, y, pic ? bitmapWidth(pic) * g : 0, pic ? bitmapHeight(pic) * g : 0), picture(pic),
      window(w), granularity(g) {
    name = "ToolWindowSprite";
}

// Marks the window as drawn, which lets HandleEvent pass one more pointer move to the tool. A draw
// callback, when set, replaces the scaling below altogether.
void ToolWindowSprite::Draw() {
    window->drawn = 1;
    const Rect& r = GetRect();
    if (draw) {
        draw(picture, r.x0, r.y0);
        return;
    }
    DrawTarget* t = uiDrawGetTarget();
    if (!t || !picture) return;
    // The scale is fixed point with 16 fraction bits, so a granularity of 3 is passed as 0x30000;
    // the position is made relative to the target's corner.
    bitmapScale(t->bitmap, r.x0 - t->rect.x0, r.y0 - t->rect.y0, picture, granularity << 16,
                granularity << 16);
}

// ---- ToolWindow ----

namespace {

// Draws into the window's own picture while a tool runs.
class PictureTarget {
public:
    explicit PictureTarget(Bitmap* pic) {
        target.bitmap = pic;
        target.rect.Set(0, 0, bitmapWidth(pic), bitmapHeight(pic));
        pushed = uiDrawPushTarget(&target);
    }
    // Pops only what the constructor pushed, so a failed push does not take away the caller's
    // target.
    ~PictureTarget() {
        if (pushed) uiDrawPopTarget();
    }

private:
    DrawTarget target{};
    bool pushed;
};

} // namespace

// Takes the picture from the named file or, without a name, makes a blank one of the record's
// size. If that fails, it returns before a sprite is made, and HandleEvent leaves the tool alone.
ToolWindow::ToolWindow(LayoutRecord* r) : Widget(r) {
    enabled = 1;
    granularity = r->I32(LR_VALUE326);
    if (granularity < 1) {
        uiError("Bad granularity (val1): reseting to 1");
        granularity = 1;
    }
    const bool keyed = r->I32(LR_VALUE330) != 0;
    const char* file = r->Text(LR_TEXT224);
    if (*file) {
        file_tag* f = nullptr;
        if (!wToLayoutFolder()) {
        } else if (!wOpenFile(&f, file)) {
            uiError("Unable to open bitmap file");
        } else {
            if (bitmapLoad(&picture, f, keyed) && picture) {
                pictureLoaded = 1;
                // A size that differs from the record is reported but accepted, since the sprite
                // is sized from the picture; a record size of 0 skips the check.
                if (r->Width() && bitmapWidth(picture) != r->Width())
                    uiError("bitmap width != wid");
                if (r->Height() && bitmapHeight(picture) != r->Height())
                    uiError("bitmap height != hit");
            } else {
                picture = nullptr;
            }
            libfileClose(f);
        }
    } else if (r->Width() > 0 && r->Height() > 0 &&
               bitmapAlloc(&picture, keyed ? PIXEL_PAL8_KEY : PIXEL_PAL8, r->Width(), r->Height(),
                           false) &&
               picture) {
        bitmapFill(picture, 0);
    } else {
        picture = nullptr;
    }
    if (!picture) {
        uiError("Couldn't alloc toolwindow bitmap");
        return;
    }
    // The magnified picture has to stay within the screen's extent (and its size in an int).
    const int32_t side = std::max(bitmapWidth(picture), bitmapHeight(picture));
    // Dividing the limit avoids a product that could overflow. With a limit of 1000 and a side of
    // 300 the largest granularity is 3; a side above the limit still gets 1.
    if (side > 0 && granularity > UI_MAX_EXTENT / side) {
        uiError("Bad granularity (val1): too large for the picture");
        granularity = std::max(UI_MAX_EXTENT / side, 1);
    }
    sprite = new (std::nothrow) ToolWindowSprite(r->X(), r->Y(), picture, granularity, this);
    if (!sprite) uiError("Couldn't alloc bitmap sprite");
}

ToolWindow::~ToolWindow() {
    // The tool is told while the picture and sprite still exist.
    if (tool) tool->Detached(this);
    tool = nullptr;
    delete sprite;
    sprite = nullptr;
    if (picture) {
        // A loaded picture and an allocated one are released by different calls; pictureLoaded
        // remembers which it was.
        if (pictureLoaded)
            bitmapUnload(picture);
        else
            bitmapFree(picture);
    }
}

void ToolWindow::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    RequestTicks();
}

// The old tool is detached before the new one is attached; null just removes it. With the pointer
// already inside, a new tool's cursor is set here instead of waiting for PointerEnters.
void ToolWindow::SetTool(ToolWindowTool* t) {
    if (tool) tool->Detached(this);
    tool = t;
    if (tool) tool->Attached(this);
    if (pointerInside && tool) wmSetCursor(tool->CursorSprite());
}

void ToolWindow::SetDrawCallback(ToolDrawFn fn) {
    if (sprite) static_cast<ToolWindowSprite*>(sprite)->draw = fn;
}

int32_t ToolWindow::HandleEvent(UiEvent* e) {
    switch (e->Type()) {
    case UI_EVENT_MOUSE: {
        if (!tool || !picture || !sprite) return UI_HANDLED;
        const Rect& r = sprite->GetRect();
        // With the sprite at x 100 and a granularity of 4, a pointer at 113 is in cell 13 / 4 = 3.
        int32_t cx = (e->X() - r.x0) / granularity, cy = (e->Y() - r.y0) / granularity;
        // The hook may change the cell before the tool sees it.
        if (cellHook) cellHook(this, &cx, &cy);
        const int32_t flags = e->Flags();
        bool redraw = false;
        {
            // The inner scope pops the picture as draw target before Redraw runs.
            PictureTarget into(picture);
            if (flags & UI_MOUSE_LEFT_DOWN) redraw |= tool->LeftPress(cx, cy, this);
            if (flags & UI_MOUSE_LEFT_UP) redraw |= tool->LeftRelease(cx, cy, this);
            if (flags & UI_MOUSE_RIGHT_DOWN) redraw |= tool->RightPress(cx, cy, this);
            if (flags & UI_MOUSE_RIGHT_UP) redraw |= tool->RightRelease(cx, cy, this);
            // A pointer that moves several times between two frames reaches the tool once.
            if ((flags & UI_MOUSE_MOVE) && drawn) {
                drawn = 0;
                redraw |= tool->Move(cx, cy, this);
            }
        }
        if (redraw) Redraw();
        return UI_HANDLED;
    }
    case UI_EVENT_TICK: {
        if (!tool || !picture) return UI_NOT_HANDLED;
        bool redraw;
        {
            PictureTarget into(picture);
            redraw = tool->Tick(this);
        }
        if (redraw) Redraw();
        return UI_HANDLED;
    }
    case UI_EVENT_KEY:
        return keyHook && keyHook(this, e->KeyCode(), e->KeyFlags()) ? UI_HANDLED : UI_NOT_HANDLED;
    default: return UI_NOT_HANDLED;
    }
}

void ToolWindow::PointerEnters() {
    Widget::PointerEnters();
    // Saved even without a tool, because SetTool may change the cursor while the pointer is inside
    // and PointerLeaves puts this one back.
    savedCursor = wmGetCursor();
    if (!tool) return;
    Sprite* c = tool->CursorSprite();
    if (!c) uiError("tool has NULL cursor!!");
    wmSetCursor(c);
    tool->PointerEntered(this);
}

void ToolWindow::PointerLeaves() {
    Widget::PointerLeaves();
    if (tool) tool->PointerLeft(this);
    wmSetCursor(savedCursor);
}
