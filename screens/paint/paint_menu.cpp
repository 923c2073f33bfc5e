// The detail shop's press-and-hold menus: a grid of 21 x 21 cells drawn over the shop while
// the mouse button that opened it stays down, the cell under the mouse lit; letting go
// chooses that cell, or nothing outside the grid.
#include "screens/paint/paint_local.h"

namespace {

// The live loop: the shop keeps drawing and the cursor follows the mouse.
bool livePass(int32_t held, int32_t* x, int32_t* y) {
    wmHoldPass();
    *x = mouseX();
    *y = mouseY();
    return mouseGetButtons() == held;
}

void hideAll(const PaintMenu& m, PaintMenuShowFn show) {
    show(m.base, false);
    for (int32_t i = 0; i < m.columns * m.rows; ++i) show(m.variants[i], false);
}

} // namespace

const PaintMenu kPaintSizeMenu = {"drips", {"drips1d", "drips2d", "drips3d"}, 1, 3};
const PaintMenu kPaintBlendMenu = {"blends", {"blends1d", "blends2d", "blends3d"}, 1, 3};
const PaintMenu kPaintShapeMenu = {
    "shapes", {"shapes1d", "shapes2d", "shapes3d", "shapes4d"}, 2, 2};

PaintMenuPassFn g_paintMenuPass = nullptr;

int32_t paintMenuCell(const PaintMenu& m, int32_t x0, int32_t y0, int32_t x, int32_t y) {
    if (x < x0 || y < y0) return -1;
    const int32_t column = (x - x0) / PAINT_MENU_CELL, row = (y - y0) / PAINT_MENU_CELL;
    if (column >= m.columns || row >= m.rows) return -1;
    return row * m.columns + column;
}

int32_t paintMenuRun(const PaintMenu& m, int32_t x0, int32_t y0, PaintMenuShowFn show) {
    PaintMenuPassFn pass = g_paintMenuPass ? g_paintMenuPass : livePass;
    const int32_t held = mouseGetButtons();
    // A click already let go of when it reached the button holds nothing open.
    if (held == 0) return -1;
    int32_t x = mouseX(), y = mouseY();
    int32_t lit = -2; // nothing shown yet
    while (pass(held, &x, &y)) {
        const int32_t cell = paintMenuCell(m, x0, y0, x, y);
        if (cell == lit) continue;
        hideAll(m, show);
        show(cell < 0 ? m.base : m.variants[cell], true);
        lit = cell;
    }
    hideAll(m, show);
    // The release is still queued for the button that opened the menu, which it lets go;
    // the button bits already read as they are, so they are left so.
    mouseTakeButtonEvents();
    return paintMenuCell(m, x0, y0, x, y);
}
