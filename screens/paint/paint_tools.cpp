// The paint tools the detail area sends its mouse events to, and the stamp's brush.
#include "screens/paint/paint_local.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Implements the mouse tools of the paint screen and the brush they stamp with, all working on the
// shared g_paint. paintToolCreate makes a tool for a kind; its Press, MoveTo and Release then draw
// on the picture passed in. Tools that change the picture copy it to g_paint.undo first and mark
// the work modified afterwards. The band tools also keep a clean copy in g_paint.scratch and
// restore it before each redraw. A box taken by the copy tool becomes g_paint.brush, which
// paintStamp draws and paintBrushTransform flips or turns.
void markModified() {
    g_paint.modified = true;
}

// Has to be called before the first pixel of an action is changed. The one undo picture is
// overwritten, so callers skip this when nothing will be drawn.
void saveUndo(Bitmap* picture) {
    paintCopyPicture(g_paint.undo, picture);
}

void press(const char* name) {
    if (g_paint.pressButton) g_paint.pressButton(name);
}

uint32_t colourFor(bool right) {
    return right ? g_paint.backColour : g_paint.paintColour;
}

// The brush cursors show the brush size.
Sprite* sizeCursor() {
    const int32_t size = g_paint.brushSize;
    // The size is added to PAINT_CURSOR_THIN, so the three size cursors must stay consecutive in
    // the enum, and only 0 to 2 may pass.
    if (size < 0 || size > 2) {
        _Error("Unknown line type\n");
        return nullptr;
    }
    return paintCursorGet(PAINT_CURSOR_THIN + size);
}

// Pencil, spray and eraser.
class BrushTool : public PaintToolBase {
public:
    explicit BrushTool(int32_t mode) : mode(mode) {}
    Sprite* CursorSprite() override { return sizeCursor(); }
    bool Press(int32_t x, int32_t y, Bitmap* p, bool right) override {
        saveUndo(p);
        // The colour is fixed at the press; choosing another one affects the next stroke, not this
        // one.
        colour = colourFor(right);
        Dab(x, y, p);
        lastX = x, lastY = y;
        held = inside = true;
        markModified();
        return true;
    }
    bool MoveTo(int32_t x, int32_t y, Bitmap* p) override {
        if (!held) return false;
        if (!inside) {
            // Forgets the last point while the pointer is outside. After coming back, the pencil
            // starts with a single dab at the entry point and does not draw a line across from
            // where it left.
            lastX = lastY = -1;
            return false;
        }
        if (mode == BRUSH_PENCIL && lastX >= 0)
            paintThickLine(p, lastX, lastY, x, y, colour, g_paint.brushSize);
        else
            Dab(x, y, p);
        lastX = x, lastY = y;
        markModified();
        return true;
    }
    // The stroke is already on the picture, so only the held state ends.
    bool Release(int32_t, int32_t, Bitmap*, bool) override {
        held = false;
        return false;
    }
    bool TickOn(Bitmap* p) override {
        // Holding the spray still keeps adding dots.
        if (mode != BRUSH_SPRAY || !held || !inside || lastX < 0) return false;
        paintSpray(p, lastX, lastY, colour, g_paint.brushSize);
        return true;
    }
    bool Tick(ToolWindow* w) override { return TickOn(w ? w->Picture() : nullptr); }
    void Enter() override { inside = true; }
    void Leave(Bitmap*) override { inside = false; }

private:
    // The eraser takes no brush size, unlike the other two, and paints in the colour of the button
    // that was pressed.
    void Dab(int32_t x, int32_t y, Bitmap* p) {
        if (mode == BRUSH_SPRAY)
            paintSpray(p, x, y, colour, g_paint.brushSize);
        else if (mode == BRUSH_ERASER)
            paintEraser(p, x, y, colour);
        else
            paintFootprint(p, x, y, colour, g_paint.brushSize);
    }
    int32_t mode;
    // -1 means there is no previous point to join to or to keep spraying at.
    int32_t lastX = -1, lastY = -1;
    uint32_t colour = 0;
    bool held = false, inside = false;
};

// Line, shapes and copy share the rubber band: a preview drawn over the scratch copy.
class BandTool : public PaintToolBase {
public:
    explicit BandTool(PaintToolKind kind) : kind(kind) {}
    Sprite* CursorSprite() override {
        return kind == TOOL_LINE ? sizeCursor() : paintCursorGet(PAINT_CURSOR_COPY);
    }
    bool Press(int32_t x, int32_t y, Bitmap* p, bool right) override {
        // A press while a shape is open is ignored, so the anchor, the undo picture and the
        // scratch copy stay as they were when it began; the release then ends the shape.
        if (kind == TOOL_SHAPES && active) return false;
        // Copying leaves the picture as it was, so the undo of the last real change is kept.
        if (kind != TOOL_COPY) saveUndo(p);
        paintCopyPicture(g_paint.scratch, p);
        anchorX = x, anchorY = y;
        colour = colourFor(right);
        active = inside = true;
        return false;
    }
    bool MoveTo(int32_t x, int32_t y, Bitmap* p) override {
        if (!active || !inside) return false;
        // Wipes the previous preview; without this every position of the moving band would stay on
        // the picture.
        paintCopyPicture(p, g_paint.scratch);
        const int32_t mode = g_paint.blendMode;
        // The preview is drawn with blend mode 0. The chosen mode is put back at once, so the
        // final figure in Release uses it.
        g_paint.blendMode = 0;
        Figure(p, x, y, kind == TOOL_COPY ? g_paint.paintColour : colour);
        g_paint.blendMode = mode;
        return true;
    }
    bool Release(int32_t x, int32_t y, Bitmap* p, bool right) override {
        // Either button ends the figure the same way, only when one was started.
        if (!active) return false;
        // Takes the preview off first, so the copy tool does not pick up its own box and the final
        // figure goes onto the clean picture. A release outside stops here, which cancels the
        // figure.
        paintCopyPicture(p, g_paint.scratch);
        bool drawn = false;
        if (inside && active) {
            if (kind == TOOL_COPY) {
                // Ending the box with the right button leaves the background colour out of the
                // brush. The buttons are pressed only if a brush was made.
                if (paintBrushFromBox(p, anchorX, anchorY, x, y, right)) {
                    press("copy");
                    press("stamp");
                }
            } else {
                // A shape takes the colour of the button that ends it, while a line keeps the
                // colour of its press.
                if (kind == TOOL_SHAPES) colour = colourFor(right);
                Figure(p, x, y, colour);
                drawn = true;
            }
        }
        active = false;
        if (drawn) markModified();
        return true;
    }
    void Enter() override { inside = true; }
    // Removes the preview but leaves the figure active, so moving back in goes on from the same
    // anchor.
    void Leave(Bitmap* p) override {
        inside = false;
        if (active) paintCopyPicture(p, g_paint.scratch);
    }

private:
    void Figure(Bitmap* p, int32_t x, int32_t y, uint32_t c) {
        if (kind == TOOL_LINE)
            paintThickLine(p, anchorX, anchorY, x, y, c, g_paint.brushSize);
        else if (kind == TOOL_SHAPES)
            paintShape(p, g_paint.shapeKind, anchorX, anchorY, x, y, c, g_paint.brushSize);
        else
            paintShape(p, 0, anchorX, anchorY, x, y, c, 0);
    }
    PaintToolKind kind;
    int32_t anchorX = 0, anchorY = 0;
    uint32_t colour = 0;
    bool active = false, inside = false;
};

class FillTool : public PaintToolBase {
public:
    Sprite* CursorSprite() override { return paintCursorGet(PAINT_CURSOR_FILL); }
    bool Press(int32_t x, int32_t y, Bitmap* p, bool right) override {
        // Checked before saveUndo, so a click on a pixel that cannot be painted does not cost the
        // user the stored undo.
        if (!paintIsPaintable(paintRead(p, x, y))) return false;
        saveUndo(p);
        paintFloodFill(p, x, y, colourFor(right));
        markModified();
        return true;
    }
};

class EyedropperTool : public PaintToolBase {
public:
    Sprite* CursorSprite() override { return paintCursorGet(PAINT_CURSOR_EYEDROP); }
    bool Press(int32_t x, int32_t y, Bitmap* p, bool right) override {
        const uint32_t c = paintRead(p, x, y);
        if (paintIsPaintable(c)) (right ? g_paint.backColour : g_paint.paintColour) = c;
        // Set even when the pixel gave no colour, so the release still goes back to the current
        // tool. A release without a press on this tool does nothing.
        picked = true;
        return false;
    }
    bool Release(int32_t, int32_t, Bitmap*, bool) override {
        if (!picked) return false;
        picked = false;
        press(g_paint.currentToolName);
        return false;
    }

private:
    bool picked = false;
};

class StampTool : public PaintToolBase {
public:
    Sprite* CursorSprite() override { return paintStampCursor(); }
    bool Press(int32_t x, int32_t y, Bitmap* p, bool right) override {
        // Only the left button stamps, and without a brush the click ends before the undo picture
        // is touched.
        if (right || !g_paint.brush) return false;
        saveUndo(p);
        paintStamp(p, x, y);
        markModified();
        return true;
    }
};

class PalettePickTool : public PaintToolBase {
public:
    Sprite* CursorSprite() override { return paintCursorGet(PAINT_CURSOR_SELECT); }
    bool Press(int32_t x, int32_t y, Bitmap*, bool right) override {
        const int32_t i = palettePick(x, y, g_paint.wide);
        // A negative index means no palette entry was hit; both colours then stay as they are.
        if (i < 0) return false;
        (right ? g_paint.backColour : g_paint.paintColour) = uint32_t(i);
        return true;
    }
};

} // namespace

// The caller owns the tool and must expect null, both for a kind not listed and when memory runs
// out.
PaintToolBase* paintToolCreate(PaintToolKind kind) {
    switch (kind) {
    case TOOL_PENCIL: return new (std::nothrow) BrushTool(BRUSH_PENCIL);
    case TOOL_SPRAY: return new (std::nothrow) BrushTool(BRUSH_SPRAY);
    case TOOL_ERASER: return new (std::nothrow) BrushTool(BRUSH_ERASER);
    case TOOL_LINE:
    case TOOL_SHAPES:
    case TOOL_COPY: return new (std::nothrow) BandTool(kind);
    case TOOL_FILL: return new (std::nothrow) FillTool;
    case TOOL_EYEDROPPER: return new (std::nothrow) EyedropperTool;
    case TOOL_STAMP: return new (std::nothrow) StampTool;
    case TOOL_PALETTE: return new (std::nothrow) PalettePickTool;
    }
    return nullptr;
}

// ---- the brush ----

void paintBrushSet(Bitmap* brush) {
    // Takes ownership of the brush and frees the old one. The comparison keeps a brush that is set
    // again from being freed while still in use.
    if (g_paint.brush && g_paint.brush != brush) bitmapFree(g_paint.brush);
    g_paint.brush = brush;
}

// The corners may come in any order and both belong to the box. In a picture 100 wide, a drag from
// x 120 to 90 is swapped to 90..120 and clipped to 90..99, giving w = 10. A box wholly outside
// ends up with x1 below x0 and is refused.
bool paintBrushFromBox(Bitmap* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       bool dropBackground) {
    if (!picture) return false;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Only the part of the box on the picture.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, bitmapWidth(picture) - 1), y1 = std::min(y1, bitmapHeight(picture) - 1);
    if (x1 < x0 || y1 < y0) return false;
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    Bitmap* brush = nullptr;
    if (!bitmapAlloc(&brush, PIXEL_PAL8_KEY, w, h, false)) {
        _Error("Unable to alloc brush_bm\n");
        return false;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = paintRead(picture, x0 + x, y0 + y);
            // 0 marks the brush's empty pixels; colours that cannot be painted become 0 too.
            if (!paintIsPaintable(c) || (dropBackground && c == g_paint.backColour)) c = 0;
            drawPixel(brush, c, x, y);
        }
    // Done last, so a failed allocation leaves the old brush in use.
    paintBrushSet(brush);
    return true;
}

void paintStamp(Bitmap* picture, int32_t x, int32_t y) {
    Bitmap* brush = g_paint.brush;
    if (!brush) return;
    const int32_t w = bitmapWidth(brush), h = bitmapHeight(brush);
    // Centres the brush on the click: 5 wide at x = 20 covers 18 to 22, 4 wide covers 18 to 21.
    // Near the edges left and top can be negative.
    const int32_t left = x - w / 2, top = y - h / 2;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            const uint32_t c = readPixel(brush, i, j) & 255;
            if (paintIsPaintable(c)) paintPixel(picture, left + i, top + j, c);
        }
}

bool paintBrushTransform(int32_t kind) {
    Bitmap* b = g_paint.brush;
    if (!b) {
        _Error("No brush selected\n");
        return false;
    }
    const int32_t w = bitmapWidth(b), h = bitmapHeight(b);
    if (kind == BRUSH_FLIPH || kind == BRUSH_FLIPV) {
        // Each step swaps two opposite lines, so only half are visited; going through all would
        // swap them back. With w = 5 columns 0 and 4, then 1 and 3 change places, and column 2
        // stays.
        const int32_t n = kind == BRUSH_FLIPH ? w / 2 : h / 2;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t k = 0; k < (kind == BRUSH_FLIPH ? h : w); ++k) {
                const int32_t x0 = kind == BRUSH_FLIPH ? a : k, y0 = kind == BRUSH_FLIPH ? k : a;
                const int32_t x1 = kind == BRUSH_FLIPH ? w - 1 - a : k;
                const int32_t y1 = kind == BRUSH_FLIPH ? k : h - 1 - a;
                const uint32_t p = readPixel(b, x0, y0), q = readPixel(b, x1, y1);
                drawPixel(b, q, x0, y0);
                drawPixel(b, p, x1, y1);
            }
        return true;
    }
    // A turn exchanges width and height, so it needs a new bitmap. Any kind other than the flips
    // and BRUSH_ROTR turns left.
    Bitmap* turned = nullptr;
    if (!bitmapAlloc(&turned, PIXEL_PAL8_KEY, h, w, false)) {
        _Error("Unable to alloc new brush\n");
        return false;
    }
    // For a brush 3 wide and 2 high, a right turn moves pixel (0,0) to (1,0), the new top right
    // corner; a left turn moves it to (0,2), the bottom left.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = readPixel(b, x, y);
            if (kind == BRUSH_ROTR)
                drawPixel(turned, p, h - 1 - y, x);
            else
                drawPixel(turned, p, y, w - 1 - x);
        }
    // Frees the old bitmap, so b must not be used after this.
    paintBrushSet(turned);
    return true;
}
