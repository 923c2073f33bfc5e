// The paint shop's run: the cursor set, the loop between the shops and between cars, and the
// handlers every shop's car, save and exit buttons share.
#include "screens/paint/paint_local.h"

#include <new>

#include "core/core_shell.h"
#include "screens/screens.h"

// Runs the paint shops one at a time over a list of cars. A shop's buttons end its window through
// paintShopRequest, which stores the next step in s_next and quits the window loop; paintShopRun
// then reads s_next and opens another shop, changes car or stops. Leaving or changing car first
// goes through paintShopMayLeave, while switching shops does not. The cursors, the font and the
// three shops' Begin and End calls are set up once around the whole loop.
int32_t g_paintTyre = 0;

namespace {

struct CursorPicture {
    const char* file;
    int32_t hotX, hotY;
};
// The position in this table is the index that paintCursorGet takes, so the order must match the
// PAINT_CURSOR constants.
const CursorPicture kCursors[PAINT_CURSORS] = {
    {"select.pcx", 1, 1}, {"dthin.pcx", 7, 7},   {"dmedium.pcx", 7, 7}, {"dthick.pcx", 7, 7},
    {"copy.pcx", 7, 7},   {"eyedrop.pcx", 7, 7}, {"fill.pcx", 1, 15},
};

Bitmap* s_cursorBitmaps[PAINT_CURSORS] = {};
BitmapSprite* s_cursors[PAINT_CURSORS] = {};
bool s_cursorsLoaded = false;

// Draws the brush at the size it paints at (twice, four times when zoomed), its hot spot at
// the brush's centre.
class StampCursorSprite : public Sprite {
public:
    StampCursorSprite() : Sprite(0, 0, 1, 1) { name = "StampCursor"; }
    void Draw() override {
        DrawTarget* t = uiDrawGetTarget();
        Bitmap* b = g_paint.brush;
        if (!t || !b) return;
        const Rect& r = GetRect();
        const int32_t k = g_paint.zoomed ? 4 : 2;
        bitmapScale(t->bitmap, r.x0 - t->rect.x0, r.y0 - t->rect.y0, b, k << 16, k << 16);
    }
    // Refits size and hot spot to the current brush and zoom, and so has to run after either
    // changes. A brush of 10 by 6 gives 20 by 12 with the hot spot at (10, 6), or 40 by 24 with
    // (20, 12) when zoomed.
    void Follow() {
        Bitmap* b = g_paint.brush;
        const int32_t w = b ? bitmapWidth(b) : 1, h = b ? bitmapHeight(b) : 1;
        const int32_t k = g_paint.zoomed ? 4 : 2;
        hotX = k * w / 2, hotY = k * h / 2;
        Resize(k * w, k * h);
        MarkDirty();
    }
};
StampCursorSprite* s_stampCursor = nullptr;

// Also clears up a half-finished load, since it passes over empty entries. Each sprite goes before
// the bitmap it was built on.
void freeCursors() {
    for (int32_t i = 0; i < PAINT_CURSORS; ++i) {
        delete s_cursors[i];
        s_cursors[i] = nullptr;
        if (s_cursorBitmaps[i]) bitmapUnload(s_cursorBitmaps[i]);
        s_cursorBitmaps[i] = nullptr;
    }
    delete s_stampCursor;
    s_stampCursor = nullptr;
    s_cursorsLoaded = false;
}

bool loadCursors() {
    if (!paintToLayout()) return false;
    for (int32_t i = 0; i < PAINT_CURSORS; ++i) {
        file_tag* f = nullptr;
        if (!libfileOpenRead(&f, kCursors[i].file)) {
            _Error("Unable to open cursor bitmap\n");
            freeCursors();
            return false;
        }
        const bool loaded = rasterBitmapLoadEx(&s_cursorBitmaps[i], f, 1);
        libfileClose(f);
        if (!loaded) {
            // Cleared so that freeCursors does not unload a bitmap that never loaded.
            s_cursorBitmaps[i] = nullptr;
            _Error("Unable to load cursor bitmap\n");
            freeCursors();
            return false;
        }
        s_cursors[i] = new (std::nothrow)
            BitmapSprite(0, 0, kCursors[i].hotX, kCursors[i].hotY, s_cursorBitmaps[i]);
        if (!s_cursors[i]) {
            _Error("Unable to create cursor sprite\n");
            freeCursors();
            return false;
        }
        s_cursors[i]->hitTestable = 0;
    }
    s_stampCursor = new (std::nothrow) StampCursorSprite;
    if (!s_stampCursor) {
        _Error("Unable to create cursor sprite\n");
        freeCursors();
        return false;
    }
    s_stampCursor->hitTestable = 0;
    // Set last: paintCursorGet hands out nothing until the set is complete.
    s_cursorsLoaded = true;
    return true;
}

const char kShopFont[] = "PNTHELV";
// Entry 0 is no car: its value carries the tyre choice in and out. The cars are entries 1 to
// s_count - 1.
PaintRequest* s_requests = nullptr;
int32_t s_count = 0;
int32_t s_car = 1;
int32_t s_next = PAINT_NEXT_LEAVE;

bool selectCar(int32_t i) {
    if (i < 1 || i >= s_count) return false;
    if (!paintCarSelect(s_requests[i].fileName, s_requests[i].carType)) return false;
    // Changed only once the car has loaded, so s_car keeps naming the last car that did.
    s_car = i;
    const int32_t tyre = s_requests[0].value;
    // Read again for each car, so a tyre choice that was not saved is dropped. Values outside 0 to
    // 9 become 0.
    g_paintTyre = tyre >= 0 && tyre <= 9 ? tyre : 0;
    return true;
}

void leaveWith(int32_t next) {
    // When leaving is refused no request is made, and the current shop simply carries on.
    if (!paintShopMayLeave()) return;
    paintShopRequest(next);
}

} // namespace

Sprite* paintCursorGet(int32_t i) {
    if (!s_cursorsLoaded || i < 0 || i >= PAINT_CURSORS) return nullptr;
    return s_cursors[i];
}

Sprite* paintStampCursor(void) {
    if (!g_paint.brush) {
        _Error("StampTool: no brush\n");
        return nullptr;
    }
    if (!s_stampCursor) return nullptr;
    s_stampCursor->Follow();
    return s_stampCursor;
}

void paintShopRequest(int32_t next) {
    s_next = next;
    wmQuit();
}

void paintShopLeave(void) {
    leaveWith(PAINT_NEXT_LEAVE);
}
void paintShopNextCar(void) {
    leaveWith(PAINT_NEXT_CAR);
}
void paintShopPreviousCar(void) {
    leaveWith(PAINT_NEXT_PREVIOUS_CAR);
}

void paintShopSave(void) {
    // The tyre goes back to the caller's list only if the car itself was saved.
    if (paintCarSave() && s_requests) s_requests[0].value = g_paintTyre;
}

// Returns true once all three shops have started, however the user leaves them later. The list
// stays the caller's and is used only during this call.
bool paintShopRun(int32_t firstCar, int32_t count, PaintRequest* requests) {
    // Two entries are the least that hold a car, as entry 0 is not one.
    if (!requests || count < 2) return false;
    s_requests = requests;
    s_count = count;
    g_paint.modified = false;
    ScreenMode* mode = screenCurrentMode();
    g_paint.wide = mode && mode->width == 800;

    // The shops' lettering is drawn in the car texture's palette, as the shops are.
    const bool font = fontLoad(kShopFont);
    if (!font) _Error("Unable to load font %s for the paint shop\n", kShopFont);
    Sprite* const oldCursor = wmGetCursor();
    wmHideCursor();
    paintCarFree();
    bool ran = false;
    if (!selectCar(firstCar)) {
        _Error("Couldn't load .car file\n");
    } else if (!loadCursors()) {
        _Error("Unable to create cursor\n");
        paintCarFree();
    } else {
        wmSetCursor(s_cursors[PAINT_CURSOR_SELECT]);
        wmShowCursor();
        // Each Begin runs only if the one before it succeeded, so the flags tell which End calls
        // are due, in reverse order, further down.
        const bool detail = DetailBegin();
        const bool underbody = detail && UnderbodyBegin();
        const bool pitcrew = underbody && PitcrewBegin();
        if (!detail) _Error("DetailBegin failed\n");
        else if (!underbody) _Error("UnderbodyBegin failed\n");
        else if (!pitcrew) _Error("PitcrewBegin failed\n");
        if (pitcrew) {
            ran = true;
            int32_t shop = PAINT_NEXT_DETAIL;
            for (bool going = true; going && !shellQuitRequested();) {
                // A window that ends without a request, as when the game is quitting, then counts
                // as leaving.
                s_next = PAINT_NEXT_LEAVE;
                if (shop == PAINT_NEXT_UNDERBODY)
                    UnderbodyShop();
                else if (shop == PAINT_NEXT_PITCREW)
                    PitcrewShop();
                else
                    DetailShop();
                // The window closed over unsaved paint: asked first, as leaving the shop is;
                // Cancel (or a save that failed) keeps the game and the paint.
                if (shellQuitRequested() && g_paint.modified) {
                    // The quit is withdrawn while the question is asked and raised again only if
                    // leaving is allowed; otherwise the same shop opens again.
                    shellCancelQuit();
                    if (paintShopMayLeave())
                        shellRequestQuit();
                    else
                        s_next = shop;
                }
                switch (s_next) {
                case PAINT_NEXT_LEAVE: going = false; break;
                case PAINT_NEXT_UNDERBODY:
                case PAINT_NEXT_DETAIL:
                case PAINT_NEXT_PITCREW: shop = s_next; break;
                case PAINT_NEXT_CAR:
                case PAINT_NEXT_PREVIOUS_CAR: {
                    // Wraps round the cars and skips entry 0. With s_count = 4, next from 3 gives
                    // 4 and then 1, and previous from 1 gives 0 and then 3. The shop variable is
                    // unchanged, so the same shop opens on the new car.
                    int32_t i = s_car + (s_next == PAINT_NEXT_CAR ? 1 : -1);
                    if (i >= s_count) i = 1;
                    if (i < 1) i = s_count - 1;
                    // Without a car the shops have nothing to show: the shop ends.
                    if (!selectCar(i)) going = false;
                    break;
                }
                default:
                    _Error("Undefined return val\n");
                    going = false;
                    break;
                }
            }
        }
        if (pitcrew) PitcrewEnd();
        if (underbody) UnderbodyEnd();
        if (detail) DetailEnd();
        // The window manager must let go of the shop's cursor before freeCursors deletes it.
        wmSetCursor(oldCursor);
        freeCursors();
        paintCarFree();
    }
    if (oldCursor) {
        wmSetCursor(oldCursor);
        wmShowCursor();
        oldCursor->hitTestable = 0;
    }
    // Drops the caller's list, which paintShopSave tests for before writing to it.
    s_requests = nullptr;
    s_count = 0;
    if (font) fontRemove(kShopFont);
    return ran;
}
