// The decal dialog: the decal sheet of "pkdecals.lst" shown in a tool window, a click picks
// a decal, and OK cuts it out as the stamp's brush.
#include "screens/paint/paint_local.h"

#include <new>
#include <vector>

namespace {

// Runs a modal dialog around one shared state, s_decal, which decalStampRun sets up and the
// dialog's callbacks use. openDecals loads the sheet, attaches the picking tool and sets the
// scroll range; clicks and scrolling then change the chosen index or the offset and redraw. OK
// makes the brush while the sheet is still loaded, because closeDecals unloads it. After the
// dialog ends, decalStampRun hands the brush on and frees the tool and the list.
constexpr uint32_t DECAL_FRAME = 116;

struct DecalState {
    PkDecalSet* set = nullptr;
    Bitmap* sheet = nullptr;
    ToolWindow* area = nullptr;
    // The sheet row shown at the top of the area.
    int32_t offset = 0;
    int32_t chosen = 0;
    Bitmap* brush = nullptr;
};
DecalState s_decal;

bool readList(PkDecalSet* set) {
    std::vector<char> text;
    return paintReadLayoutText("pkdecals.lst", nullptr, &text) &&
           pkDecalsParse(text.data(), text.size(), set);
}

// The sheet is copied shifted up by the offset; the fill first clears rows that a short sheet does
// not cover.
void drawSheet() {
    Bitmap* pic = s_decal.area ? s_decal.area->Picture() : nullptr;
    if (!pic || !s_decal.sheet) return;
    bitmapFill(pic, 0);
    bitmapCopy(pic, 0, -s_decal.offset, s_decal.sheet);
    s_decal.area->Redraw();
}

// The picture, then a frame round the chosen decal.
void frameDraw(Bitmap* pic, int32_t left, int32_t top) {
    DrawTarget* t = uiDrawGetTarget();
    if (!t || !pic || !s_decal.set || !s_decal.area) return;
    const int32_t g = s_decal.area->granularity;
    const int32_t x = left - t->rect.x0, y = top - t->rect.y0;
    bitmapScale(t->bitmap, x, y, pic, g << 16, g << 16);
    // Sheet coordinates become screen ones by taking off the scroll offset and scaling. With g =
    // 2, offset 100 and a decal of rows 120 to 150, the frame runs from y + 40 to y + 99.
    const int32_t* r = s_decal.set->rects[s_decal.chosen];
    const int32_t x0 = x + r[0] * g, y0 = y + (r[1] - s_decal.offset) * g;
    const int32_t x1 = x + r[2] * g - 1, y1 = y + (r[3] - s_decal.offset) * g - 1;
    // Two nested outlines make a frame two pixels thick.
    for (int32_t k = 0; k < 2; ++k) {
        drawLine(t->bitmap, DECAL_FRAME, x0 + k, y0 + k, x1 - k, y0 + k);
        drawLine(t->bitmap, DECAL_FRAME, x0 + k, y1 - k, x1 - k, y1 - k);
        drawLine(t->bitmap, DECAL_FRAME, x0 + k, y0 + k, x0 + k, y1 - k);
        drawLine(t->bitmap, DECAL_FRAME, x1 - k, y0 + k, x1 - k, y1 - k);
    }
}

class DecalPickTool : public PaintToolBase {
public:
    Sprite* CursorSprite() override { return paintCursorGet(PAINT_CURSOR_SELECT); }
    bool Press(int32_t x, int32_t y, Bitmap*, bool right) override {
        if (right || !s_decal.set) return false;
        for (int32_t i = 0; i < s_decal.set->count; ++i) {
            const int32_t* r = s_decal.set->rects[i];
            // A click at row 20 with offset 100 is sheet row 120. The right and bottom edges are
            // exclusive, so decals that touch do not both claim a pixel.
            const int32_t py = y + s_decal.offset;
            if (x >= r[0] && x < r[2] && py >= r[1] && py < r[3]) {
                s_decal.chosen = i;
                drawSheet();
                return true;
            }
        }
        return false;
    }
};
DecalPickTool* s_pick = nullptr;

uint8_t openDecals(Workspace* ws) {
    Widget* w = ws->FindWidget("area");
    if (!w || w->Type() != WT_TOOL_WINDOW || !static_cast<ToolWindow*>(w)->Picture()) {
        _Error("Couldn't find decal area\n");
        return 0;
    }
    s_decal.area = static_cast<ToolWindow*>(w);
    s_decal.area->SetTool(s_pick);
    s_decal.area->SetDrawCallback(frameDraw);
    if (!paintToLayout()) return 0;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, s_decal.set->picture)) {
        _Error("Couldn't load decal set .pcx\n");
        return 0;
    }
    const bool loaded = rasterBitmapLoad(&s_decal.sheet, f);
    libfileClose(f);
    if (!loaded) {
        // Cleared so that closeDecals does not unload a sheet that was never loaded.
        s_decal.sheet = nullptr;
        _Error("Couldn't load bitmap\n");
        return 0;
    }
    s_decal.offset = 0;
    Widget* bar = nullptr;
    if (ws->GetScrollBar(&bar, "scroll_bar")) {
        // A sheet of 500 rows in a picture of 200 scrolls from 0 to 300; one that fits gets the
        // range 0.
        const int32_t range = bitmapHeight(s_decal.sheet) - bitmapHeight(s_decal.area->Picture());
        static_cast<Scroller*>(bar)->SetScrollRange(0, range > 0 ? range : 0);
        static_cast<Scroller*>(bar)->SetPosition(0);
    }
    drawSheet();
    return 1;
}

// The tool is detached here, before decalStampRun deletes it.
void closeDecals(Workspace*) {
    if (s_decal.area) s_decal.area->SetTool(nullptr);
    s_decal.area = nullptr;
    if (s_decal.sheet) bitmapUnload(s_decal.sheet);
    s_decal.sheet = nullptr;
}

enum { DECAL_OK, DECAL_CANCEL };

void onDecalButton(Workspace*, Widget*, intptr_t which, int32_t) {
    // A brush already made is kept, so a second OK cannot overwrite the pointer and lose it.
    if (which == DECAL_OK && s_decal.sheet && s_decal.set && !s_decal.brush)
        pkDecalBrush(s_decal.sheet, s_decal.set->rects[s_decal.chosen], &s_decal.brush);
    wmQuit();
}

void onScroll(Workspace*, Widget*, intptr_t, int32_t value) {
    s_decal.offset = value > 0 ? value : 0;
    drawSheet();
}

constexpr ActionEntry kDecalActions[] = {
    {"ok", ACT_ACTIVATE, onDecalButton, DECAL_OK},
    {"cancel", ACT_ACTIVATE, onDecalButton, DECAL_CANCEL},
    {"scroll_bar", ACT_SCROLL_CHANGED, onScroll, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_decalDescriptor = {"pkdecals.win", nullptr,    kDecalActions, "pkdecals.lyt",
                                      nullptr,        openDecals, closeDecals};

} // namespace

const ActionEntry* paintDecalActions(void) {
    return kDecalActions;
}

// Returns true when a new brush was handed to paintBrushSet; cancelling or a failure returns false
// and leaves the current brush alone.
bool decalStampRun(void) {
    PkDecalSet* set = new (std::nothrow) PkDecalSet;
    if (!set) {
        _Error("Unable to alloc decal entries\n");
        return false;
    }
    s_pick = new (std::nothrow) DecalPickTool;
    if (!s_pick) {
        _Error("Unable to create decal_tool\n");
        delete set;
        return false;
    }
    // Read before the state is reset, which would set it to 0.
    const int32_t chosen = s_decal.chosen;
    s_decal = DecalState{};
    s_decal.set = set;
    bool made = false;
    if (!readList(set)) {
        _Error("Unable to load decal entries\n");
    } else {
        // The decal last picked stays picked while the list holds it.
        s_decal.chosen = chosen < set->count ? chosen : 0;
        if (!WinLoadLayout(&s_decalDescriptor) || !dialogPopup(&s_decalDescriptor))
            _Error("Unable to load decal dialog\n");
        winFreeDescription(&s_decalDescriptor);
        if (s_decal.brush) {
            paintBrushSet(s_decal.brush);
            // The brush has been handed on, so the dialog's state gives up its pointer.
            s_decal.brush = nullptr;
            made = true;
        }
    }
    delete s_pick;
    s_pick = nullptr;
    delete set;
    s_decal.set = nullptr;
    return made;
}
