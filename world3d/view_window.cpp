// The 3D window: the main clipper over the back buffer and the bottom view frame that
// holds the screen's projection.
#include "world3d/world3d_local.h"

// Start-up builds the drawing target in dependent steps: a bitmap instance over the back buffer, a
// clipper, then a view frame with the projection, which windowOpen makes current. The window that
// is open is held in s_current, and a projection set for it takes effect at once. Shutdown runs
// windowClose for the frame first and windowEnd for the clipper and bitmap after it.
Bitmap* windowBitmapInstance = nullptr;
ProjectionScale projectionScale = {0x10000, 640, 0x10000};

namespace {

Clipper* s_clipper = nullptr;
Window3d s_main;
Window3d* s_current = nullptr;
// A percentage applied to the height before it is compared with the width; 100 leaves it
// unchanged.
int32_t s_aspect = 100;

} // namespace

bool windowInit(void) {
    // A screen begun again over a running one starts its window afresh.
    if (s_clipper || windowBitmapInstance) {
        windowClose();
        windowEnd();
    }
    Bitmap* back = screenGetBackBuffer();
    const ScreenMode* mode = screenCurrentMode();
    const int32_t w = mode ? mode->width : (back ? bitmapWidth(back) : 0);
    const int32_t h = mode ? mode->height : (back ? bitmapHeight(back) : 0);
    s_aspect = mode && mode->word12 > 0 ? mode->word12 : 100;
    if (!back || !bitmapInstanceAlloc(&windowBitmapInstance, back, 0, 0, bitmapWidth(back),
                                      bitmapHeight(back))) {
        DebugPrintf("Error allocating bitmap instance\n");
        windowBitmapInstance = nullptr;
        return false;
    }
    s_clipper = new (std::nothrow) Clipper;
    if (!s_clipper) {
        DebugPrintf("Error allocating clipper instance\n");
        // A failure here gives back the instance made above, so a failed start leaves nothing
        // allocated.
        bitmapInstanceFree(windowBitmapInstance);
        windowBitmapInstance = nullptr;
        return false;
    }
    Clipper::Init(s_clipper);
    // This has to come before viewAlloc, which takes its frame from the free list.
    viewInit();
    s_main = Window3d{0, 0, w, h, 0, 0, 0, 0, nullptr};
    viewAlloc(&s_main.frame);
    // 0x40000000 is a quarter turn, a 90 degree field of view, with the centre in the middle of
    // the window.
    windowSetProjection(&s_main, w / 2, h / 2, 0x40000000u);
    windowOpen(&s_main);
    activeClipper = s_clipper;
    return true;
}

void windowSetProjection(Window3d* win, int32_t cx, int32_t cy, BinaryAngle fov) {
    if (!win) return;
    win->centreX = cx;
    win->centreY = cy;
    win->fieldOfView = fov;
    const int32_t W = win->width > 0 ? win->width : 1, H = win->height > 0 ? win->height : 1;
    // The field of view spans the larger of the width and this corrected height. For 640 by 480 at
    // 100, f is 480, so the lateral and depth scales start at 0.75 and the vertical at 1.0.
    const int32_t f = fixMulDiv(H, s_aspect, 100);
    Fixed16 h, g, l;
    if (f < W) {
        h = fixMulDiv(f, 0x10000, W);
        g = 0x10000;
        l = h;
    } else {
        g = f > 0 ? fixMulDiv(W, 0x10000, f) : 0x10000;
        h = 0x10000;
        l = g;
    }
    win->scale = l;
    const Fixed30 s = fixSin(fov / 2), c = fixCos(fov / 2);
    // Up to 90 degrees the tangent of the half angle shrinks the depth scale; beyond that its
    // inverse shrinks the other two, so the factors stay at or below about 1.0.
    if (fov < 0x40000002u) {
        if (c) l = fixMulDiv(l, s, c);
    } else if (s) {
        h = fixMulDiv(h, c, s);
        g = fixMulDiv(g, c, s);
        win->scale = fixMulDiv(win->scale, c, s);
    }
    // A centre off the middle becomes a shift proportional to depth. With W = 640 and cx = 160 it
    // is half of l; at cx = 320 it is 0.
    const Fixed16 u = fixMulDiv(l, W / 2 - cx, W / 2 ? W / 2 : 1);
    const Fixed16 v = fixMulDiv(l, H / 2 - cy, H / 2 ? H / 2 : 1);
    ViewFrame* fr = win->frame;
    if (!fr) return;
    fixMatIdentity(&fr->matrix);
    fr->matrix.m[0] = l;
    fr->matrix.m[4] = h;
    fr->matrix.m[8] = g;
    fr->matrix.m[3] = u;
    fr->matrix.m[6] = v;
    for (FixVec& e : fr->vectors) e = FixVec{0, 0, 0};
    for (int32_t& e : fr->words) e = 0;
    // An open window's frame is made current again after its matrix has changed.
    if (s_current == win) viewSetCurrent(fr);
}

void windowOpen(Window3d* win) {
    if (!win) return;
    s_current = win;
    viewSetCurrent(win->frame);
    Bitmap* back = screenGetBackBuffer();
    // The instance is moved over the window's own rectangle, and the clipper is bound again to
    // take over that size.
    if (windowBitmapInstance && back)
        bitmapInstance(windowBitmapInstance, back, win->x, win->y, win->width, win->height);
    if (s_clipper) Clipper::SetBitmap(s_clipper, windowBitmapInstance);
}

void windowClose(void) {
    // The game opens only the main window: closing it leaves none open.
    if (!s_current) return;
    viewFree(s_current->frame);
    // Cleared so that a later windowSetProjection stops at its null test instead of writing into a
    // freed frame.
    s_current->frame = nullptr;
    s_current = nullptr;
    viewSetCurrent(nullptr);
}

void windowEnd(void) {
    // The global pointer is dropped before the clipper is deleted, but left alone when it belongs
    // to someone else.
    if (activeClipper == s_clipper) activeClipper = nullptr;
    delete s_clipper;
    s_clipper = nullptr;
    if (windowBitmapInstance) bitmapInstanceFree(windowBitmapInstance);
    windowBitmapInstance = nullptr;
}

Window3d* windowCurrent(void) {
    return s_current;
}
