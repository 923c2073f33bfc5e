// The draw module: a stack of draw targets, the current colour and fill colour, and
// primitives that clip to the current target and draw with target-relative coordinates.
#include "ui/ui_local.h"

#include <cstring>

namespace {

DrawTarget* g_stack[UI_DRAW_STACK_DEPTH];
int32_t g_depth = 0;
DrawTarget* g_current = nullptr;
uint32_t g_colour = 0;
uint32_t g_fill = 0;

// The overlap of r with the current target; false when there is none.
bool overlap(const Rect& r, Rect* out) {
    if (!g_current || !r.Intersects(g_current->rect)) return false;
    *out = r;
    out->ClipTo(g_current->rect);
    return out->x0 < out->x1 && out->y0 < out->y1;
}

int32_t along(int32_t base, int32_t edge, int32_t from, int32_t num, int32_t den) {
    return (int32_t)(base + (int64_t)(edge - from) * num / den);
}

} // namespace

bool DrawBegin() {
    g_depth = 0;
    g_current = nullptr;
    g_colour = g_fill = 0;
    return true;
}

void DrawEnd() {
    g_depth = 0;
    g_current = nullptr;
}

// Callers nest at most eleven targets; a twelfth is refused rather than written past the stack.
bool uiDrawPushTarget(DrawTarget* target) {
    if (g_depth >= UI_DRAW_STACK_DEPTH) {
        uiError("Draw target stack full");
        return false;
    }
    g_stack[g_depth++] = target;
    g_current = target;
    return true;
}

void uiDrawPopTarget() {
    if (g_depth > 0) --g_depth;
    g_current = g_depth > 0 ? g_stack[g_depth - 1] : nullptr;
}

DrawTarget* uiDrawGetTarget() {
    return g_current;
}
int32_t uiDrawDepth() {
    return g_depth;
}

void uiDrawSetColor(uint32_t colour, uint32_t) {
    g_colour = colour;
}
void uiDrawSetFillColor(uint32_t colour) {
    g_fill = colour;
}
uint32_t uiDrawGetColor() {
    return g_colour;
}

void uiDrawFillRect(const Rect& r) {
    Rect o;
    if (!overlap(r, &o)) return;
    const Rect& t = g_current->rect;
    fillRect(g_current->bitmap, g_colour, o.x0 - t.x0, o.y0 - t.y0, o.Width(), o.Height());
}

void uiDrawFillTarget() {
    if (g_current && g_current->bitmap) bitmapFill(g_current->bitmap, g_fill);
}

void uiDrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!g_current) return;
    const Rect& t = g_current->rect;
    const int32_t L = t.x0, T = t.y0, xmax = t.x1 - 1, ymax = t.y1 - 1;
    if ((x0 < L && x1 < L) || (y0 < T && y1 < T) || (x0 > xmax && x1 > xmax) ||
        (y0 > ymax && y1 > ymax))
        return;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    // Each end point moves along the line through the other one; a point outside an edge
    // implies a non-zero delta across that edge (the other point lies inside it).
    if (x0 < L) y0 = along(y1, L, x1, dy, dx), x0 = L;
    if (y0 < T) x0 = along(x1, T, y1, dx, dy), y0 = T;
    if (x0 > xmax) y0 = along(y1, xmax, x1, dy, dx), x0 = xmax;
    if (y0 > ymax) x0 = along(x1, ymax, y1, dx, dy), y0 = ymax;
    if (x1 < L) y1 = along(y0, L, x0, dy, dx), x1 = L;
    if (y1 < T) x1 = along(x0, T, y0, dx, dy), y1 = T;
    if (x1 > xmax) y1 = along(y0, xmax, x0, dy, dx), x1 = xmax;
    if (y1 > ymax) x1 = along(x0, ymax, y0, dx, dy), y1 = ymax;
    drawLine(g_current->bitmap, g_colour, x0 - L, y0 - T, x1 - L, y1 - T);
}

void uiDrawBitmap(Bitmap* bitmap, int32_t x, int32_t y) {
    if (!g_current || !bitmap) return;
    bitmapCopy(g_current->bitmap, x - g_current->rect.x0, y - g_current->rect.y0, bitmap);
}

void uiDrawCharacter(Bitmap* texture, Bitmap* glyph, int32_t x, int32_t y) {
    if (!g_current || !glyph) return;
    if (texture)
        bitmapCopyCharacter(g_current->bitmap, x - g_current->rect.x0, y - g_current->rect.y0,
                            texture, glyph);
    else
        uiDrawBitmap(glyph, x, y);
}

void uiDrawText(UiPoint p, const char* text) {
    Font* f = fontCurrent();
    if (f && text) fontDrawText(f, p.x, p.y, text);
}

void uiDrawTextMasked(UiPoint p, const char* text, char mask) {
    Font* f = fontCurrent();
    if (f && text) fontDrawTextMasked(f, p.x, p.y, text, mask);
}

bool uiDrawVisiblePart(Rect* out, const Rect& r) {
    Rect o;
    if (!overlap(r, &o)) return false;
    out->Set(o.x0 - r.x0, o.y0 - r.y0, o.x1 - r.x0, o.y1 - r.y0);
    return true;
}

static bool makeTarget(DrawTarget* out, const Rect& r, bool screenCoordinates) {
    Rect o;
    if (!out || !out->bitmap || !overlap(r, &o)) return false;
    const Rect& t = g_current->rect;
    bitmapInstance(out->bitmap, g_current->bitmap, o.x0 - t.x0, o.y0 - t.y0, o.Width(), o.Height());
    if (screenCoordinates)
        out->rect = o;
    else
        out->rect.Set(o.x0 - r.x0, o.y0 - r.y0, o.x1 - r.x0, o.y1 - r.y0);
    return true;
}

bool uiDrawMakeSubTarget(DrawTarget* out, const Rect& r) {
    return makeTarget(out, r, false);
}
bool uiDrawMakeClipTarget(DrawTarget* out, const Rect& r) {
    return makeTarget(out, r, true);
}
