// The detail shop: the car's body drawn flat in a tool window that the paint tools paint,
// the palette of paintable colours with the two colour swatches, the tool buttons, the
// press-and-hold menus of brush size, blend mode and shape, one level of undo, and the
// buttons that save, export, import and leave.
#include "screens/paint/paint_local.h"

#include <string.h>

#include <new>

#include "screens/screens_find.h"

namespace {

// Runs the detail dialog on three pieces of state: the tools here, which live from DetailBegin to
// DetailEnd, s_detail, which lasts for one opening of the dialog, and g_paint, shared with the
// tools. openDetail copies the car's texture into the area's picture, the tools paint on that
// picture, and putBack returns it to the texture before a save, an export or a change of car. The
// action table routes button events to handlers, which mostly attach a tool or press another
// button. DetailBegin must have succeeded before DetailShop is called, and DetailEnd comes last.
PaintToolBase* s_tools[TOOL_PALETTE + 1] = {};

// Filled by openDetail and reset by closeDetail. DetailShop takes a null area after the dialog is
// created as the sign that opening failed.
struct DetailState {
    Workspace* dialog = nullptr;
    ToolWindow* area = nullptr;
    ToolWindow* palette = nullptr;
    // The layout's own drawing, kept while the car's texture takes its place in the area.
    Bitmap* save = nullptr;
    RectSprite* paintSwatch = nullptr;
    RectSprite* backSwatch = nullptr;
    int32_t paletteX = 0, paletteY = 0;
};
DetailState s_detail;

Bitmap* picture() {
    return s_detail.area ? s_detail.area->Picture() : nullptr;
}

Button* findButton(const char* name) {
    Widget* w = nullptr;
    if (!s_detail.dialog || !s_detail.dialog->GetButton(&w, name)) return nullptr;
    return static_cast<Button*>(w);
}

void pressButton(const char* name) {
    if (Button* b = findButton(name)) b->Press();
}

void enableTransforms(bool on) {
    for (const char* name : {"fliph", "flipv", "rotr", "rotl"})
        if (Button* b = findButton(name)) on ? b->Enable() : b->Disable();
}

// The name is tried as stamp art first and then as a button, since menus and button groups both
// use this. An unknown name is ignored.
void showWidget(const char* name, bool shown) {
    Widget* w = nullptr;
    if (s_detail.dialog && (s_detail.dialog->GetStampArt(&w, name) ||
                            s_detail.dialog->GetButton(&w, name)))
        widgetSetShown(w, shown);
}

// Of a set of buttons in one place, the chosen one is shown.
void showOneOf(const char* const* names, int32_t count, int32_t chosen) {
    for (int32_t i = 0; i < count; ++i) showWidget(names[i], i == chosen);
}

const char* const kSizeButtons[] = {"drip_thin", "drip_medium", "drip_thick"};
const char* const kBlendButtons[] = {"blend_paint", "blend_alpha", "blend_smooth"};
const char* const kShapeButtons[] = {"rect", "ellipse", "filled_rect", "filled_ellipse"};

// The menu's pictures hidden; false (reported) when one is missing.
bool hideMenu(const PaintMenu& m, const char* failure) {
    Widget* w = nullptr;
    const char* names[5] = {m.base, m.variants[0], m.variants[1], m.variants[2], m.variants[3]};
    // Index 0 is the base picture and the rest are the cells, so a menu may have at most four
    // cells to stay within names.
    for (int32_t i = 0; i <= m.columns * m.rows; ++i) {
        if (!s_detail.dialog->GetStampArt(&w, names[i])) {
            _Error("%s\n", failure ? failure : names[i]);
            return false;
        }
        widgetSetShown(w, false);
    }
    return true;
}

// Runs a menu from its base picture's corner: the chosen cell, -1 for none.
int32_t runMenu(const PaintMenu& m) {
    Widget* base = nullptr;
    if (!s_detail.dialog || !s_detail.dialog->GetStampArt(&base, m.base) || !base->sprite)
        return -1;
    const Rect& r = base->sprite->GetRect();
    return paintMenuRun(m, r.x0, r.y0, showWidget);
}

void redrawArea() {
    if (s_detail.area) s_detail.area->Redraw();
}

// The swatches and the palette's frame follow the two colours.
void showColours() {
    if (s_detail.paintSwatch) s_detail.paintSwatch->SetColor(g_paint.paintColour);
    if (s_detail.backSwatch) s_detail.backSwatch->SetColor(g_paint.backColour);
    if (s_detail.palette) s_detail.palette->Redraw();
}

void attach(PaintToolKind kind) {
    if (s_detail.area) s_detail.area->SetTool(s_tools[kind]);
}

// The painted drawing back into the car's texture, before anything reads the texture.
void putBack() {
    Bitmap* p = picture();
    if (!p || !paintPictureToTexture(p)) _Error("Couldn't export car\n");
}

// A palette pick or an eyedropper changes a colour: the swatches follow after the event.
class ColourWatch : public PaintToolBase {
public:
    // Takes ownership of the wrapped tool, which the destructor deletes. Calls are forwarded, so
    // the tool window deals with the wrapper as if it were the tool itself.
    explicit ColourWatch(PaintToolBase* inner) : inner(inner) {}
    ~ColourWatch() override { delete inner; }
    Sprite* CursorSprite() override { return inner->CursorSprite(); }
    void Attached(ToolWindow* w) override { inner->Attached(w); }
    void Detached(ToolWindow* w) override { inner->Detached(w); }
    bool LeftPress(int32_t x, int32_t y, ToolWindow* w) override {
        return Watch(inner->LeftPress(x, y, w));
    }
    bool RightPress(int32_t x, int32_t y, ToolWindow* w) override {
        return Watch(inner->RightPress(x, y, w));
    }
    bool LeftRelease(int32_t x, int32_t y, ToolWindow* w) override {
        return inner->LeftRelease(x, y, w);
    }
    bool RightRelease(int32_t x, int32_t y, ToolWindow* w) override {
        return inner->RightRelease(x, y, w);
    }
    bool Move(int32_t x, int32_t y, ToolWindow* w) override { return inner->Move(x, y, w); }
    void PointerEntered(ToolWindow* w) override { inner->PointerEntered(w); }
    void PointerLeft(ToolWindow* w) override { inner->PointerLeft(w); }

private:
    bool Watch(bool redraw) {
        // The callback is null while no detail dialog is open. It runs after the inner tool has
        // handled the press, so the new colour is already set.
        if (g_paint.showColours) g_paint.showColours();
        return redraw;
    }
    PaintToolBase* inner;
};

// On failure *out is null, so freeBitmaps can run whatever the point at which opening stopped.
bool allocPicture(Bitmap** out, int32_t w, int32_t h, const char* failure) {
    if (!bitmapAlloc(out, PIXEL_PAL8, w, h, false) || !*out) {
        *out = nullptr;
        _Error("%s\n", failure);
        return false;
    }
    bitmapFill(*out, 0);
    return true;
}

// Takes the pointer by reference and clears it, which makes a second call harmless.
void freePicture(Bitmap*& b) {
    if (b) bitmapFree(b);
    b = nullptr;
}

void freeBitmaps() {
    freePicture(g_paint.undo);
    freePicture(g_paint.scratch);
    freePicture(s_detail.save);
}

void closeDetail(Workspace* ws);

// Builds the dialog's state in steps and returns 0 at the first one that fails. The failures after
// the blend table is loaded go through closeDetail, which copes with a half-filled s_detail
// because it checks the area and palette before using them.
uint8_t openDetail(Workspace* ws) {
    s_detail = DetailState{};
    s_detail.dialog = ws;
    g_paint.pressButton = pressButton;
    g_paint.showColours = showColours;
    // The export is written with the palette the shop is shown in.
    g_paintPalette = ws->description ? ws->description->palette : nullptr;
    // Nothing else has been taken yet, so this failure returns without closeDetail.
    if (!paintBlendLoad()) {
        _Error("Couldn't create blend table\n");
        return 0;
    }
    if (!hideMenu(kPaintSizeMenu, nullptr) || !hideMenu(kPaintBlendMenu, "Couldn't find blends") ||
        !hideMenu(kPaintShapeMenu, "Couldn't find shapes")) {
        closeDetail(ws);
        return 0;
    }
    s_detail.palette = paintFindToolWindow(ws, "palette");
    if (!s_detail.palette || !s_detail.palette->Picture() || !s_detail.palette->sprite) {
        _Error("Unable to find palette area\n");
        closeDetail(ws);
        return 0;
    }
    paintPalettePicture(s_detail.palette->Picture());
    s_detail.palette->SetTool(s_tools[TOOL_PALETTE]);
    s_detail.palette->SetDrawCallback(paintPaletteDraw);
    s_detail.paletteX = s_detail.palette->sprite->GetRect().x0;
    s_detail.paletteY = s_detail.palette->sprite->GetRect().y0;

    // The swatches have two fixed positions, one for the wide layout and one for the other.
    const bool wide = g_paint.wide;
    s_detail.paintSwatch = wide ? paintSwatchAdd(ws, 6, 73, 24, 91, g_paint.paintColour)
                                : paintSwatchAdd(ws, 95, 65, 109, 79, g_paint.paintColour);
    if (!s_detail.paintSwatch) {
        _Error("Couldn't add PaintColorSprite\n");
        closeDetail(ws);
        return 0;
    }
    s_detail.backSwatch = wide ? paintSwatchAdd(ws, 33, 73, 51, 91, g_paint.backColour)
                               : paintSwatchAdd(ws, 117, 65, 131, 79, g_paint.backColour);
    if (!s_detail.backSwatch) {
        _Error("Couldn't add BkColorSprite\n");
        closeDetail(ws);
        return 0;
    }

    ToolWindow* sup = paintFindToolWindow(ws, "area_sup");
    ToolWindow* tor = paintFindToolWindow(ws, "area_tor");
    if (!sup) _Error("Unable to find Superbird detail area\n");
    if (!tor) _Error("Unable to find Torino detail area\n");
    if (!sup || !tor) {
        closeDetail(ws);
        return 0;
    }
    // Both drawings are hidden first, so that just the one for the car's type is left showing.
    sup->Hide();
    tor->Hide();
    s_detail.area = g_paintCarType == 3 ? tor : sup;
    s_detail.area->Show();
    Bitmap* pic = picture();
    if (!pic) {
        _Error("Toolwindow has null bitmap\n");
        s_detail.area = nullptr;
        closeDetail(ws);
        return 0;
    }
    const int32_t w = bitmapWidth(pic), h = bitmapHeight(pic);
    if (!allocPicture(&g_paint.undo, w, h, "Unable to alloc undo bm") ||
        !allocPicture(&g_paint.scratch, w, h, "Unable to alloc scratch bm") ||
        !allocPicture(&s_detail.save, w, h, "Unable to alloc save bm")) {
        // With the area cleared, closeDetail skips putBack. The picture still holds the layout's
        // drawing here, and putting it back would overwrite the car's texture.
        s_detail.area = nullptr;
        closeDetail(ws);
        return 0;
    }
    // The drawing as the layout has it is kept, to be put back when the shop closes.
    paintCopyPicture(s_detail.save, pic);
    if (!paintTextureToPicture(pic)) _Error("Couldn't import car\n");
    // Undo starts as a copy of the imported drawing, so pressing it before any change does no
    // harm.
    paintCopyPicture(g_paint.undo, pic);

    enableTransforms(false);
    struct Set {
        const char* const* names;
        int32_t count;
        const char* failure;
    } const sets[] = {{kShapeButtons, 4, "Couldn't find shape button"},
                      {kSizeButtons, 3, "Unable to find drip button"},
                      {kBlendButtons, 3, "Couldn't find blend button"}};
    // The buttons are checked before the code below shows and presses them by name, because
    // pressButton ignores a missing one silently.
    for (const Set& set : sets)
        for (int32_t i = 0; i < set.count; ++i)
            if (!findButton(set.names[i])) {
                _Error("%s\n", set.failure);
                closeDetail(ws);
                return 0;
            }
    g_paint.currentToolName = "pencil";
    showOneOf(kShapeButtons, 4, 0);
    pressButton("rect");
    g_paint.shapeKind = 0;
    showOneOf(kSizeButtons, 3, 0);
    g_paint.brushSize = 0;
    showOneOf(kBlendButtons, 3, 0);
    g_paint.blendMode = 0;
    // Pressed after "rect", so the pencil is the tool in hand when the shop opens.
    pressButton("pencil");
    Widget* tabs = nullptr;
    if (ws->GetRadioBoss(&tabs, "radFoobar")) static_cast<RadioBoss*>(tabs)->SetSelection(0);
    showColours();
    return 1;
}

void zoomOut();

// The order matters: zoom ends while the area still exists, then the painted picture goes to the
// texture, and then the layout's drawing is copied back over it. Copying first would send the
// layout's drawing to the car.
void closeDetail(Workspace* ws) {
    zoomOut();
    if (s_detail.area) {
        putBack();
        s_detail.area->SetTool(nullptr);
        if (Bitmap* pic = picture(); pic && s_detail.save) paintCopyPicture(pic, s_detail.save);
    }
    if (s_detail.palette) s_detail.palette->SetTool(nullptr);
    paintSwatchDrop(ws, s_detail.paintSwatch);
    paintSwatchDrop(ws, s_detail.backSwatch);
    // Comes after the saved drawing has been copied back, since it frees that copy.
    freeBitmaps();
    paintBlendFree();
    // Cleared because both functions work on s_detail, which is about to be emptied.
    g_paint.pressButton = nullptr;
    g_paint.showColours = nullptr;
    g_paintPalette = nullptr;
    s_detail = DetailState{};
}

void closeCallback(Workspace* ws) {
    closeDetail(ws);
}

// ---- zoom ----
// Zooming in places a frame of half the area's size where the next click in the area puts
// it; the area then shows that quarter of the picture at four times its size, the arrow keys
// move it by 16 pixels, and the tools paint on it as before. Releasing zoom shows it whole.

constexpr uint32_t ZOOM_FRAME = 46;
constexpr int32_t ZOOM_STEP = 16;

class FrameSprite : public Sprite {
public:
    FrameSprite(int32_t w, int32_t h) : Sprite(0, 0, w, h) { name = "ZoomFrame"; }
    void Draw() override {
        const Rect& r = GetRect();
        uiDrawSetColor(ZOOM_FRAME);
        // The right and bottom edges of the rectangle are exclusive, so the last lines are drawn
        // at x1 - 1 and y1 - 1.
        uiDrawLine(r.x0, r.y0, r.x1 - 1, r.y0);
        uiDrawLine(r.x0, r.y1 - 1, r.x1 - 1, r.y1 - 1);
        uiDrawLine(r.x0, r.y0, r.x0, r.y1 - 1);
        uiDrawLine(r.x1 - 1, r.y0, r.x1 - 1, r.y1 - 1);
    }
};

// The frame is non-null just while it is being placed; g_paint.zoomed covers both placing and the
// zoomed view.
struct ZoomState {
    FrameSprite* frame = nullptr;
    ToolWindowTool* tool = nullptr; // the tool in use, attached again afterwards
    WmIdleFn previousIdle = nullptr;
    int32_t x = 0, y = 0;           // the zoomed quarter's corner in picture pixels
};
ZoomState s_zoom;

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void zoomKeep() {
    Bitmap* pic = picture();
    if (!pic) return;
    // For a picture 256 wide the corner stays within 0 to 127, so the view of 128 pixels ends at
    // 255 at the furthest.
    s_zoom.x = clampTo(s_zoom.x, 0, bitmapWidth(pic) / 2 - 1);
    s_zoom.y = clampTo(s_zoom.y, 0, bitmapHeight(pic) / 2 - 1);
}

void zoomedDraw(Bitmap* pic, int32_t left, int32_t top) {
    DrawTarget* t = uiDrawGetTarget();
    if (!t || !pic) return;
    // The view is an instance on the picture itself at the zoom corner, made for this one draw and
    // freed after it. If it cannot be made, nothing is drawn.
    BitmapInstance* part = nullptr;
    if (!bitmapInstanceAlloc(&part, pic, s_zoom.x, s_zoom.y, bitmapWidth(pic) / 2,
                             bitmapHeight(pic) / 2))
        return;
    // The scale is fixed point with 16 fraction bits. Half the picture at four times its size
    // fills the same space as the whole at twice.
    bitmapScale(t->bitmap, left - t->rect.x0, top - t->rect.y0, part, 4 << 16, 4 << 16);
    bitmapInstanceFree(part);
}

// The area halves the points already; zoomed, they are halved again from the corner.
void zoomedCell(ToolWindow*, int32_t* x, int32_t* y) {
    *x = s_zoom.x + *x / 2;
    *y = s_zoom.y + *y / 2;
}

// Returns false for keys it does not use. With Num Lock off, 4, 8, 6 and 2 on the number pad act
// as arrows; with it on they are left as digits.
bool zoomedKeys(ToolWindow* w, int32_t key, int32_t flags) {
    if (!(flags & KEY_NUMLOCK)) {
        if (key == OS_VK_NUMPAD0 + 4) key = OS_VK_LEFT;
        if (key == OS_VK_NUMPAD0 + 8) key = OS_VK_UP;
        if (key == OS_VK_NUMPAD0 + 6) key = OS_VK_RIGHT;
        if (key == OS_VK_NUMPAD0 + 2) key = OS_VK_DOWN;
    }
    switch (key) {
    case OS_VK_LEFT: s_zoom.x -= ZOOM_STEP; break;
    case OS_VK_RIGHT: s_zoom.x += ZOOM_STEP; break;
    case OS_VK_UP: s_zoom.y -= ZOOM_STEP; break;
    case OS_VK_DOWN: s_zoom.y += ZOOM_STEP; break;
    default: return false;
    }
    // Clamped after the step: a corner at 8 moved left goes to -8 and then to 0.
    zoomKeep();
    if (w) w->Redraw();
    return true;
}

// The frame follows the mouse inside the area, on even pixels.
void framePlace() {
    ToolWindow* a = s_detail.area;
    Bitmap* pic = picture();
    if (!s_zoom.frame || !a || !a->sprite || !pic) return;
    const Rect& r = a->sprite->GetRect();
    const int32_t w = bitmapWidth(pic), h = bitmapHeight(pic);
    // Take an area from 100 to 228 and a picture 64 wide: the furthest position is 228 - 64 - 1 =
    // 163, made even as 162, which gives the corner (162 - 100) / 2 = 31, the same limit as in
    // zoomKeep.
    const int32_t x = clampTo(mouseX(), r.x0, r.x1 - w - 1) & ~1;
    const int32_t y = clampTo(mouseY(), r.y0, r.y1 - h - 1) & ~1;
    s_zoom.frame->Move(x, y);
    s_zoom.x = (x - r.x0) / 2;
    s_zoom.y = (y - r.y0) / 2;
}

// The idle callback that was there before still runs on each pass, so what it does goes on while
// the frame is placed.
void frameIdle() {
    if (s_zoom.previousIdle) s_zoom.previousIdle();
    framePlace();
}

// Ends the placing: the frame leaves the dialog before it is deleted, and the earlier idle
// callback comes back. Without a frame it returns at once, so zoomOut can call it at any stage.
void frameDrop() {
    if (!s_zoom.frame) return;
    if (s_detail.dialog && s_detail.dialog->sprite.child.IsManaged(s_zoom.frame))
        s_detail.dialog->sprite.child.Unmanage(s_zoom.frame);
    delete s_zoom.frame;
    s_zoom.frame = nullptr;
    wmSetIdleCallback(s_zoom.previousIdle);
    s_zoom.previousIdle = nullptr;
}

// The three hooks belong together: drawing, mouse cells and keys must use the same corner, or
// painting would land away from the pointer. zoomOut clears them again.
void zoomShow() {
    ToolWindow* a = s_detail.area;
    if (!a) return;
    zoomKeep();
    a->SetDrawCallback(zoomedDraw);
    a->SetCellHook(zoomedCell);
    a->SetKeyHook(zoomedKeys);
    a->SetTool(s_zoom.tool);
    a->Redraw();
}

// While the frame is placed, a click in the area fixes it.
class FramePlaceTool : public PaintToolBase {
public:
    bool Press(int32_t, int32_t, Bitmap*, bool right) override {
        if (right || !s_zoom.frame) return false;
        // The corner is taken from the mouse once more before frameDrop, because framePlace does
        // nothing once the frame is gone.
        framePlace();
        frameDrop();
        zoomShow();
        return true;
    }
};
// A static object, so it outlives its own Press, in which zoomShow replaces it as the area's tool.
FramePlaceTool s_placeTool;

void zoomIn() {
    ToolWindow* a = s_detail.area;
    Bitmap* pic = picture();
    // A frame already being placed blocks a second start, which would save the placing tool as the
    // tool to return to.
    if (!a || !pic || !a->sprite || s_zoom.frame || !s_detail.dialog) return;
    FrameSprite* f = new (std::nothrow) FrameSprite(bitmapWidth(pic), bitmapHeight(pic));
    if (!f) {
        _Error("Couldn't create rect_sprite\n");
        return;
    }
    f->SetPriority(20);
    // Keeps the frame from taking the click that is meant for the area beneath it.
    f->hitTestable = 0;
    if (!s_detail.dialog->sprite.child.Manage(f, nullptr)) {
        delete f;
        _Error("Couldn't add rect_sprite\n");
        return;
    }
    // Set once the frame is in the dialog, so a failure above leaves the shop unzoomed.
    g_paint.zoomed = true;
    s_zoom.frame = f;
    // The tool and the idle callback are saved before they are replaced.
    s_zoom.tool = a->tool;
    s_zoom.previousIdle = wmGetIdleCallback();
    wmSetIdleCallback(frameIdle);
    framePlace();
    a->SetTool(&s_placeTool);
}

void zoomOut() {
    ToolWindow* a = s_detail.area;
    // Read before frameDrop, which clears the frame.
    const bool placing = s_zoom.frame != nullptr;
    frameDrop();
    if (!g_paint.zoomed) return;
    g_paint.zoomed = false;
    if (!a) return;
    a->SetDrawCallback(nullptr);
    a->SetCellHook(nullptr);
    a->SetKeyHook(nullptr);
    // Zoom released before the click brings back the tool saved by zoomIn. Otherwise the current
    // tool, which may have been chosen while zoomed, is attached again.
    if (placing || a->tool == &s_placeTool) a->SetTool(s_zoom.tool);
    else a->SetTool(a->tool);
    a->Redraw();
}

void onZoom(Workspace*, Widget*, intptr_t in, int32_t) {
    in ? zoomIn() : zoomOut();
}

// ---- the buttons ----

enum {
    ACT_EXIT,
    ACT_SAVE,
    ACT_NEXT_CAR,
    ACT_PREVIOUS_CAR,
    ACT_IMPORT,
    ACT_EXPORT,
    ACT_CLEAR,
    ACT_UNDO,
    ACT_UNDERBODY,
    ACT_TEXT,
};

// Swaps the drawing with the undo picture through a temporary copy, so a second undo brings the
// change back.
void undo() {
    Bitmap* pic = picture();
    if (!g_paint.undo || !pic) {
        _Error("Undo bitmap not available\n");
        return;
    }
    Bitmap* t = nullptr;
    if (!allocPicture(&t, bitmapWidth(pic), bitmapHeight(pic), "Unable to alloc scratch bm"))
        return;
    paintCopyPicture(t, pic);
    paintCopyPicture(pic, g_paint.undo);
    paintCopyPicture(g_paint.undo, t);
    bitmapFree(t);
    redrawArea();
    g_paint.modified = true;
}

void clearPicture() {
    Bitmap* pic = picture();
    if (!pic) return;
    // Copied to undo before any pixel changes, here and in importPicture.
    paintCopyPicture(g_paint.undo, pic);
    const int32_t w = bitmapWidth(pic), h = bitmapHeight(pic);
    // Pixels whose colour is not paintable keep it, so fixed parts of the drawing survive a clear.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (paintIsPaintable(paintRead(pic, x, y))) paintWrite(pic, x, y, g_paint.paintColour);
    redrawArea();
    g_paint.modified = true;
}

void importPicture() {
    Bitmap* pic = picture();
    if (!pic) return;
    paintCopyPicture(g_paint.undo, pic);
    // The texture is brought up to date first. If the import is refused, reading the texture back
    // below gives the current painting instead of an older state.
    putBack();
    const bool imported = paintImportPcx(g_paintCarName);
    DebugPrintf("%s\n", imported ? "Imported car" : "Couldn't import car");
    if (!paintTextureToPicture(pic)) _Error("Couldn't get bitmap\n");
    redrawArea();
    // An import that was refused changed nothing: leaving asks no question for it.
    if (imported) g_paint.modified = true;
}

void onButton(Workspace*, Widget*, intptr_t which, int32_t) {
    switch (which) {
    // The shop calls here work from the car's texture, not the area's picture, so putBack goes
    // before each of them.
    case ACT_EXIT: putBack(), paintShopLeave(); break;
    case ACT_SAVE: putBack(), paintShopSave(); break;
    case ACT_NEXT_CAR: putBack(), paintShopNextCar(); break;
    case ACT_PREVIOUS_CAR: putBack(), paintShopPreviousCar(); break;
    case ACT_IMPORT: importPicture(); break;
    case ACT_EXPORT:
        putBack();
        paintExportTold(g_paintCarName);
        break;
    case ACT_CLEAR: clearPicture(); break;
    case ACT_UNDO: undo(); break;
    // Just asks for the next screen; closeDetail puts the picture back when the dialog closes.
    case ACT_UNDERBODY: paintShopRequest(PAINT_NEXT_UNDERBODY); break;
    case ACT_TEXT:
        // With a new text brush the stamp ends up as the tool in hand; otherwise the tool used
        // before is pressed again.
        if (textStampRun()) {
            pressButton("pencil");
            pressButton("stamp");
        } else {
            pressButton(g_paint.currentToolName);
        }
        break;
    default: break;
    }
}

// The tool buttons: user data is the tool kind, and for the shapes the shape kind too.
struct ToolButton {
    const char* name;
    PaintToolKind tool;
    // The value for g_paint.shapeKind, read for the shape tools alone; the other rows hold -1.
    int32_t shape;
};
// Rows are found by position: the numbers 0 to 10 in kActions index this table, so the two must
// keep the same order. The "eye" button, for example, passes 6 and gets the seventh row.
const ToolButton kToolButtons[] = {
    {"pencil", TOOL_PENCIL, -1},
    {"eraser", TOOL_ERASER, -1},
    {"spray", TOOL_SPRAY, -1},
    {"line", TOOL_LINE, -1},
    {"fill", TOOL_FILL, -1},
    {"copy", TOOL_COPY, -1},
    {"eye", TOOL_EYEDROPPER, -1},
    {"rect", TOOL_SHAPES, 0},
    {"ellipse", TOOL_SHAPES, 1},
    {"filled_rect", TOOL_SHAPES, 2},
    {"filled_ellipse", TOOL_SHAPES, 3},
};

// The shape kind is set before the tool is attached. currentToolName holds the button to press
// when a temporary tool or a failed stamp gives up its turn.
void onTool(Workspace*, Widget*, intptr_t index, int32_t) {
    const ToolButton& b = kToolButtons[index];
    if (b.tool == TOOL_SHAPES) g_paint.shapeKind = b.shape;
    attach(b.tool);
    // The eyedropper and the copy box hand back to the tool that was in use.
    if (b.tool != TOOL_EYEDROPPER && b.tool != TOOL_COPY) g_paint.currentToolName = b.name;
}

// A result below 0 means that no cell was chosen, and the size and the button shown stay as they
// were. The blend and shape menus follow the same rule.
void onSizeMenu(Workspace*, Widget*, intptr_t, int32_t) {
    const int32_t size = runMenu(kPaintSizeMenu);
    if (size < 0) return;
    g_paint.brushSize = size;
    showOneOf(kSizeButtons, 3, size);
    // The brush cursors show the size: the tool is attached again.
    if (s_detail.area && s_detail.area->tool) s_detail.area->SetTool(s_detail.area->tool);
}

void onBlendMenu(Workspace*, Widget*, intptr_t, int32_t) {
    const int32_t mode = runMenu(kPaintBlendMenu);
    if (mode < 0) return;
    g_paint.blendMode = mode;
    showOneOf(kBlendButtons, 3, mode);
}

void onShapeMenu(Workspace*, Widget*, intptr_t, int32_t) {
    const int32_t kind = runMenu(kPaintShapeMenu);
    if (kind < 0) return;
    showOneOf(kShapeButtons, 4, kind);
    // The shape kind is not set here: the shape buttons' press action is onTool, which sets it and
    // attaches the tool.
    pressButton(kShapeButtons[kind]);
}

void onStampPressed(Workspace*, Widget*, intptr_t, int32_t) {
    // Without a brush there is nothing to stamp, so the button of the tool last in use is pressed
    // instead.
    if (!g_paint.brush) {
        pressButton(g_paint.currentToolName);
        return;
    }
    attach(TOOL_STAMP);
    // The flip and rotate buttons work on the brush, so they are enabled while the stamp is
    // pressed and disabled by onStampReleased.
    enableTransforms(true);
    g_paint.currentToolName = "stamp";
}

void onStampReleased(Workspace*, Widget*, intptr_t, int32_t) {
    enableTransforms(false);
}

void onStampRight(Workspace*, Widget*, intptr_t, int32_t) {
    if (!decalStampRun()) return;
    // The copy button does not change currentToolName, and the stamp is pressed last so that it
    // ends as the active tool with the new decal.
    pressButton("copy");
    pressButton("stamp");
}

void onTransform(Workspace*, Widget*, intptr_t kind, int32_t) {
    // Attached again after a successful change, so the tool starts afresh with the turned brush.
    if (paintBrushTransform(int32_t(kind))) attach(TOOL_STAMP);
}

// A button may have several rows, one for each kind of event: "zoom" passes 1 when pressed and 0
// when released, and "stamp" has three handlers. The row with a null name ends the table.
constexpr ActionEntry kActions[] = {
    {"exit", ACT_ACTIVATE, onButton, ACT_EXIT},
    {"btnSave", ACT_ACTIVATE, onButton, ACT_SAVE},
    {"btnCarRight", ACT_ACTIVATE, onButton, ACT_NEXT_CAR},
    {"btnCarLeft", ACT_ACTIVATE, onButton, ACT_PREVIOUS_CAR},
    {"btnImport", ACT_ACTIVATE, onButton, ACT_IMPORT},
    {"btnExport", ACT_ACTIVATE, onButton, ACT_EXPORT},
    {"clear", ACT_ACTIVATE, onButton, ACT_CLEAR},
    {"undo", ACT_ACTIVATE, onButton, ACT_UNDO},
    {"underbody", ACT_ACTIVATE, onButton, ACT_UNDERBODY},
    {"text", ACT_ACTIVATE, onButton, ACT_TEXT},
    {"pencil", ACT_BUTTON_PRESSED, onTool, 0},
    {"eraser", ACT_BUTTON_PRESSED, onTool, 1},
    {"spray", ACT_BUTTON_PRESSED, onTool, 2},
    {"line", ACT_BUTTON_PRESSED, onTool, 3},
    {"fill", ACT_BUTTON_PRESSED, onTool, 4},
    {"copy", ACT_BUTTON_PRESSED, onTool, 5},
    {"eye", ACT_BUTTON_PRESSED, onTool, 6},
    {"rect", ACT_BUTTON_PRESSED, onTool, 7},
    {"ellipse", ACT_BUTTON_PRESSED, onTool, 8},
    {"filled_rect", ACT_BUTTON_PRESSED, onTool, 9},
    {"filled_ellipse", ACT_BUTTON_PRESSED, onTool, 10},
    {"rect", ACT_BUTTON_RIGHT, onShapeMenu, 0},
    {"ellipse", ACT_BUTTON_RIGHT, onShapeMenu, 0},
    {"filled_rect", ACT_BUTTON_RIGHT, onShapeMenu, 0},
    {"filled_ellipse", ACT_BUTTON_RIGHT, onShapeMenu, 0},
    {"drip_thin", ACT_BUTTON_PRESSED, onSizeMenu, 0},
    {"drip_medium", ACT_BUTTON_PRESSED, onSizeMenu, 0},
    {"drip_thick", ACT_BUTTON_PRESSED, onSizeMenu, 0},
    {"blend_paint", ACT_BUTTON_PRESSED, onBlendMenu, 0},
    {"blend_alpha", ACT_BUTTON_PRESSED, onBlendMenu, 0},
    {"blend_smooth", ACT_BUTTON_PRESSED, onBlendMenu, 0},
    {"zoom", ACT_BUTTON_PRESSED, onZoom, 1},
    {"zoom", ACT_BUTTON_RELEASED, onZoom, 0},
    {"stamp", ACT_BUTTON_PRESSED, onStampPressed, 0},
    {"stamp", ACT_BUTTON_RIGHT, onStampRight, 0},
    {"stamp", ACT_BUTTON_RELEASED, onStampReleased, 0},
    {"fliph", ACT_ACTIVATE, onTransform, BRUSH_FLIPH},
    {"flipv", ACT_ACTIVATE, onTransform, BRUSH_FLIPV},
    {"rotr", ACT_ACTIVATE, onTransform, BRUSH_ROTR},
    {"rotl", ACT_ACTIVATE, onTransform, BRUSH_ROTL},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_descriptor = {"detail.win", nullptr,    kActions,     "detail.lyt",
                                 nullptr,      openDetail, closeCallback};

} // namespace

// Returns the ColourWatch wrapper, not the bare palette tool, and null before DetailBegin or after
// DetailEnd.
PaintToolBase* paintPaletteTool(void) {
    return s_tools[TOOL_PALETTE];
}

const ActionEntry* paintDetailActions(void) {
    return kActions;
}

bool DetailBegin(void) {
    for (int32_t k = 0; k <= TOOL_PALETTE; ++k) {
        PaintToolBase* t = paintToolCreate(PaintToolKind(k));
        // The two tools that change a colour are wrapped. If the wrapper cannot be made, the bare
        // tool is deleted here, as nothing else holds it, and the null result takes the common
        // failure path.
        if (t && (k == TOOL_PALETTE || k == TOOL_EYEDROPPER)) {
            PaintToolBase* watched = new (std::nothrow) ColourWatch(t);
            if (!watched) delete t;
            t = watched;
        }
        if (!t) {
            _Error("Couldn't alloc a tool\n");
            // Frees the tools made so far; slots not reached are null, and deleting null does
            // nothing.
            DetailEnd();
            return false;
        }
        s_tools[k] = t;
    }
    return true;
}

// Drops the brush as well, which until then outlasts a closing of the dialog.
void DetailEnd(void) {
    for (PaintToolBase*& t : s_tools) {
        delete t;
        t = nullptr;
    }
    freeBitmaps();
    paintBrushSet(nullptr);
}

// Each failure asks for the shop to be left, so that the caller does not go on with a screen that
// cannot open. The layout description is freed after the window that was made from it.
void DetailShop(void) {
    if (!WinLoadLayout(&s_descriptor)) {
        _Error("Unable to load layout\n");
        paintShopRequest(PAINT_NEXT_LEAVE);
        return;
    }
    Dialog* dlg = dialogCreate(&s_descriptor);
    if (!dlg) {
        _Error("Unable to create DetailShop dialog\n");
        winFreeDescription(&s_descriptor);
        paintShopRequest(PAINT_NEXT_LEAVE);
        return;
    }
    if (!s_detail.area) {
        // The open failed: there is nothing to paint, so the shop is left.
        wmCloseWindow(dlg);
        winFreeDescription(&s_descriptor);
        paintShopRequest(PAINT_NEXT_LEAVE);
        return;
    }
    // Returns when the dialog's loop is ended; closing the window afterwards leads to closeDetail
    // through the descriptor.
    wmRun();
    wmCloseWindow(dlg);
    winFreeDescription(&s_descriptor);
}
