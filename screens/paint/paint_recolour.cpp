// What the shops share around their palettes, and the two shops that recolour numbered
// parts rather than texels: the underbody (the model's colour numbers, through the car's
// colour pairs) and the pit crew (the suits' numbers, through the car's pit remap table).
// Each shows a picture of colour numbers drawn through its colour map; the colour tool gives
// a number the paint colour, the eye tool picks a number's colour, and the autoshade buttons
// give groups of numbers consecutive shades of one ramp.
#include "screens/paint/paint_local.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <string.h>

#include <new>

namespace {

// Fixed colours of the palette picture: its ground, and the frame round the paint colour.
constexpr uint32_t PALETTE_GROUND = 247, PALETTE_FRAME = 0;

} // namespace

// The type is tested before the cast, so a missing workspace, a missing widget and a widget of
// another kind all come back as null, and callers need one test.
ToolWindow* paintFindToolWindow(Workspace* ws, const char* name) {
    Widget* w = ws ? ws->FindWidget(name) : nullptr;
    return w && w->Type() == WT_TOOL_WINDOW ? static_cast<ToolWindow*>(w) : nullptr;
}

void paintPalettePicture(Bitmap* pic) {
    bitmapFill(pic, PALETTE_GROUND);
    // Each cell is filled with its own index, so the picture shows whatever palette is in force.
    // Colour 0 and colours without a cell leave the ground showing.
    for (int32_t i = 1; i < 256; ++i) {
        PaletteCell c;
        if (paletteCellOf(i, g_paint.wide, &c)) fillRect(pic, uint32_t(i), c.x, c.y, c.w, c.h);
    }
}

// The frame is drawn on the target after the copy and never into pic, so a change of paint colour
// needs only a redraw, not a new picture.
void paintPaletteDraw(Bitmap* pic, int32_t left, int32_t top) {
    DrawTarget* t = uiDrawGetTarget();
    if (!t || !pic) return;
    const int32_t x = left - t->rect.x0, y = top - t->rect.y0;
    bitmapCopy(t->bitmap, x, y, pic);
    PaletteCell c;
    if (!paletteCellOf(int32_t(g_paint.paintColour), g_paint.wide, &c)) return;
    // The frame lies just outside the cell: a cell at x 10 and 8 wide covers 10 to 17, and its
    // frame lines stand at 9 and 18.
    const int32_t x0 = x + c.x - 1, y0 = y + c.y - 1, x1 = x + c.x + c.w, y1 = y + c.y + c.h;
    drawLine(t->bitmap, PALETTE_FRAME, x0, y0, x1, y0);
    drawLine(t->bitmap, PALETTE_FRAME, x0, y1, x1, y1);
    drawLine(t->bitmap, PALETTE_FRAME, x0, y0, x0, y1);
    drawLine(t->bitmap, PALETTE_FRAME, x1, y0, x1, y1);
}

// The right and bottom edges are exclusive: x0 = 540 and x1 = 554 make a swatch 14 wide. The
// caller keeps the pointer and gives it back through paintSwatchDrop.
RectSprite* paintSwatchAdd(Workspace* ws, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           uint32_t colour) {
    RectSprite* s = new (std::nothrow) RectSprite(x0, y0, x1 - x0, y1 - y0, colour);
    if (!s) return nullptr;
    s->SetPriority(20);
    s->hitTestable = 0;
    if (!ws->sprite.child.Manage(s, nullptr)) {
        delete s;
        return nullptr;
    }
    return s;
}

// Taken by reference so that the caller's pointer is cleared and a second drop does nothing. The
// sprite leaves the workspace's children before it is deleted, or they would keep a dangling
// pointer.
void paintSwatchDrop(Workspace* ws, RectSprite*& s) {
    if (!s) return;
    if (ws && ws->sprite.child.IsManaged(s)) ws->sprite.child.Unmanage(s);
    delete s;
    s = nullptr;
}

// Gives group i the shade s + i, so the order of the groups is the order of the shades. Returns
// false, with the map untouched, only when the colour belongs to no ramp.
bool paintAutoshade(uint8_t map[256], const std::vector<std::vector<uint8_t>>& groups, uint32_t c,
                    const char* tooSmall, const uint32_t* colours) {
    int32_t lo = 0, hi = 0;
    if (!paletteRampOf(c, &lo, &hi)) {
        _Error("Couldn't get gradient for autoshade\n");
        return false;
    }
    // Narrows lo and hi to the run around c that shares its hue; without a colour table the whole
    // ramp is used.
    if (colours) paletteHueRun(c, colours, &lo, &hi);
    const int32_t g = int32_t(groups.size());
    // Too few shades for the groups: every number gets the plain colour. This still counts as a
    // change, hence true.
    if (hi - lo + 1 < g) {
        _Error("%s\n", tooSmall);
        for (const auto& group : groups)
            for (uint8_t n : group) map[n] = uint8_t(c);
        return true;
    }
    // Starts at the paint colour, or further down when the ramp would end too soon. With hi = 71
    // and three groups, c = 66 gives 66, 67, 68, while c = 70 gives 69, 70, 71. The length check
    // above keeps the start from falling below lo.
    const int32_t s = int32_t(c) + g - 1 <= hi ? int32_t(c) : hi - g + 1;
    for (int32_t i = 0; i < g; ++i)
        for (uint8_t n : groups[size_t(i)]) map[n] = uint8_t(s + i);
    return true;
}

void underbodyMapBuild(const uint8_t pairs[PAINT_PAIRS_MAX][2], uint8_t map[256]) {
    for (int32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
    // Numbers 0 to 31 start at colours 64 to 95, so 5 becomes 69 unless a pair says otherwise.
    for (int32_t i = 0; i < 32; ++i) map[i] = uint8_t(64 + i);
    // The first pair of a source wins: the identity pairs that fill the list up to 36 must
    // not undo a colour given earlier (the car's number would lose its ink).
    for (int32_t i = PAINT_PAIRS_MAX - 1; i >= 0; --i) map[pairs[i][0]] = pairs[i][1];
}

// Rewrites only the second half of each pair. Sources and their order stay, and pairs with the
// same source all receive the same colour.
void underbodyMapApply(const uint8_t map[256], uint8_t pairs[PAINT_PAIRS_MAX][2]) {
    for (int32_t i = 0; i < PAINT_PAIRS_MAX; ++i) pairs[i][1] = map[pairs[i][0]];
}

// Regions count from 1. The inner lists are in shading order, so in {23}, {16}, {22} number 23
// takes the first shade. A region out of range gives one empty group, which paintAutoshade accepts
// without changing a number. The result is static and may be kept by reference.
const std::vector<std::vector<uint8_t>>& underbodyRegion(int32_t carType, int32_t region) {
    using Groups = std::vector<std::vector<uint8_t>>;
    static const Groups kEmpty = {{}};
    static const Groups kSup[5] = {
        {{1}, {2}, {3}}, {{8}, {9}, {10}}, {{23}, {16}, {22}}, {{12}, {13}, {14}, {11}}, kEmpty};
    static const Groups kTor[5] = {{{1}, {2}, {3}}, {{8}, {9}, {10}}, kEmpty, kEmpty, kEmpty};
    if (region < 1 || region > 5) return kEmpty;
    return (carType == 3 ? kTor : kSup)[region - 1];
}

// ---- the recolouring shop's dialog ----

RecolourShop* RecolourShop::s_open = nullptr;

namespace {

// The colour tool gives a number the paint colour; the eye tool picks a number's colour.
class NumberTool : public PaintToolBase {
public:
    explicit NumberTool(bool eye) : eye(eye) {}
    Sprite* CursorSprite() override {
        return paintCursorGet(eye ? PAINT_CURSOR_EYEDROP : PAINT_CURSOR_FILL);
    }
    // The press is refused for the right button, with no shop open, or over a number the shop does
    // not accept. The eye changes the paint colour only; the map and its undo copy stay as they
    // are.
    bool Press(int32_t x, int32_t y, Bitmap*, bool right) override {
        RecolourShop* shop = RecolourShop::s_open;
        if (right || !shop) return false;
        const int32_t n = shop->NumberAt(x, y);
        if (n < 0) return false;
        if (eye) {
            g_paint.paintColour = shop->map[n];
            // Remembers that the press hit a number, so that a press elsewhere leaves the eye tool
            // active.
            picked = true;
            shop->ShowPaintColour();
        } else {
            shop->PaintNumber(uint8_t(n));
        }
        return true;
    }
    bool Release(int32_t, int32_t, Bitmap*, bool) override {
        if (!eye || !picked || !RecolourShop::s_open) return false;
        // Cleared before EyeDone swaps this tool out, so its next use starts fresh.
        picked = false;
        RecolourShop::s_open->EyeDone();
        return false;
    }

private:
    bool eye;
    bool picked = false;
};

// The callback is given no shop and finds it through s_open. pic holds colour numbers, so the
// recoloured copy in shown is drawn instead, enlarged by the area's granularity as a 16.16 factor.
void drawThroughMap(Bitmap* pic, int32_t left, int32_t top) {
    RecolourShop* shop = RecolourShop::s_open;
    DrawTarget* t = uiDrawGetTarget();
    if (!t || !pic || !shop || !shop->shown) return;
    const int32_t g = shop->area ? shop->area->granularity : 1;
    bitmapScale(t->bitmap, left - t->rect.x0, top - t->rect.y0, shop->shown, g << 16, g << 16);
}

} // namespace

// Must succeed before a shop is run, because OpenCommon hands these tools to the area. If one
// allocation fails, End frees the other.
bool RecolourShop::Begin() {
    colourTool = new (std::nothrow) NumberTool(false);
    eyeTool = new (std::nothrow) NumberTool(true);
    if (!colourTool || !eyeTool) {
        _Error("%s\n", colourToolFailure);
        End();
        return false;
    }
    return true;
}

void RecolourShop::End() {
    delete colourTool;
    delete eyeTool;
    colourTool = eyeTool = nullptr;
}

// Reads the area's own picture, which keeps the numbers, and not the shown bitmap, which holds
// colours. Gives -1 outside the picture or for a number that Accepts turns down.
int32_t RecolourShop::NumberAt(int32_t x, int32_t y) const {
    Bitmap* numbers = area ? area->Picture() : nullptr;
    if (!numbers || x < 0 || y < 0 || x >= bitmapWidth(numbers) || y >= bitmapHeight(numbers))
        return -1;
    const int32_t n = int32_t(readPixel(numbers, x, y) & 255);
    return Accepts(n) ? n : -1;
}

void RecolourShop::PaintNumber(uint8_t n) {
    // The whole map is saved before the change, which gives one step of undo.
    memcpy(undoMap, map, sizeof map);
    map[n] = uint8_t(g_paint.paintColour);
    g_paint.modified = true;
    Apply();
}

// Swaps the two maps, so a second Undo brings the change back.
void RecolourShop::Undo() {
    uint8_t t[256];
    memcpy(t, map, sizeof map);
    memcpy(map, undoMap, sizeof map);
    memcpy(undoMap, t, sizeof map);
    g_paint.modified = true;
    Apply();
}

void RecolourShop::Shade(const std::vector<std::vector<uint8_t>>& groups, const char* tooSmall) {
    uint8_t before[256];
    // Held aside until the shading has succeeded; a colour without a ramp must not cost the user
    // the earlier undo step.
    memcpy(before, map, sizeof map);
    // The shades stay in the paint colour's hue in the palette the shop shows (the world's).
    Palette* shown = dialog && dialog->description && dialog->description->palette
                         ? dialog->description->palette
                         : screenWorldPalette();
    // Within this method shown is the palette and hides the member bitmap of that name. Without a
    // palette the table stays unfilled, which is why nullptr is passed in its place.
    uint32_t colours[256];
    if (shown)
        for (int32_t i = 0; i < 256; ++i) colours[i] = paletteGetEntry(shown, i);
    if (!paintAutoshade(map, groups, g_paint.paintColour, tooSmall, shown ? colours : nullptr))
        return;
    memcpy(undoMap, before, sizeof map);
    g_paint.modified = true;
    Apply();
}

void RecolourShop::EyeDone() {
    Widget* w = nullptr;
    if (dialog && dialog->GetButton(&w, "eye"))
        static_cast<Button*>(w)->Release();
    else
        _Error("Couldn't find eye\n");
    // Set here directly, so the colour tool returns even when the button was not found.
    if (area) area->SetTool(colourTool);
}

void RecolourShop::ShowPaintColour() {
    if (paintSwatch) paintSwatch->SetColor(g_paint.paintColour);
    if (palette) palette->Redraw();
}

// Every change of the map ends here: button swatches, the shown picture, the shop's own store
// through WriteBack, then the redraws. The picture of numbers is only read, so it can be
// recoloured any number of times.
void RecolourShop::Apply() {
    for (Swatch& s : swatches)
        if (s.sprite) s.sprite->SetColor(map[s.number]);
    Bitmap* numbers = area ? area->Picture() : nullptr;
    if (numbers && shown) {
        const int32_t w = bitmapWidth(numbers), h = bitmapHeight(numbers);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t n = readPixel(numbers, x, y) & 255;
                // An accepted number is drawn in its mapped colour; any other serves as its own
                // colour. With map[5] = 70, a 5 shows as 70.
                drawPixel(shown, Accepts(int32_t(n)) ? map[n] : n, x, y);
            }
    }
    WriteBack();
    if (area) area->Redraw();
    if (palette) palette->Redraw();
}

// On false the dialog is left half built, and the caller has to run CloseCommon, as openPitcrew
// does. s_open is set first because the callbacks reach the shop through it.
bool RecolourShop::OpenCommon(Workspace* ws, const int32_t swatch[2][4], int32_t radio) {
    dialog = ws;
    s_open = this;
    g_paint.showColours = [] {
        if (s_open) s_open->ShowPaintColour();
    };
    area = paintFindToolWindow(ws, "area");
    if (!area || !area->Picture()) {
        _Error("Unable to find tool area\n");
        area = nullptr;
        return false;
    }
    // A second bitmap of the same size takes the colours, leaving the numbers intact for NumberAt
    // and Apply.
    if (!bitmapAlloc(&shown, PIXEL_PAL8, bitmapWidth(area->Picture()),
                     bitmapHeight(area->Picture()), false)) {
        shown = nullptr;
        _Error("Unable to find tool area\n");
        return false;
    }
    area->SetDrawCallback(drawThroughMap);
    area->SetTool(colourTool);
    palette = paintFindToolWindow(ws, "palette");
    if (!palette || !palette->Picture()) {
        _Error("Unable to find palette_area\n");
        palette = nullptr;
        return false;
    }
    paintPalettePicture(palette->Picture());
    palette->SetDrawCallback(paintPaletteDraw);
    palette->SetTool(paintPaletteTool());
    const int32_t* r = swatch[g_paint.wide ? 1 : 0];
    paintSwatch = paintSwatchAdd(ws, r[0], r[1], r[2], r[3], g_paint.paintColour);
    if (!paintSwatch) {
        _Error("Couldn't add PaintColorSprite\n");
        return false;
    }
    const int32_t side = g_paint.wide ? 18 : 14;
    for (Swatch& s : swatches) {
        Widget* w = ws->FindWidget(s.widget);
        if (!w || !w->sprite) continue; // a layout may leave some out
        const Rect& wr = w->sprite->GetRect();
        // On the button's left, centred in its height.
        const int32_t y = wr.y0 + (wr.y1 - wr.y0 - side) / 2;
        // For a button from y 100 to 130 and a side of 14, the swatch runs from 108 to 122.
        s.sprite = paintSwatchAdd(ws, wr.x0 + 4, y, wr.x0 + 4 + side, y + side, map[s.number]);
        if (!s.sprite) {
            _Error("Couldn't create color sprite\n");
            return false;
        }
    }
    Widget* tabs = nullptr;
    if (ws->GetRadioBoss(&tabs, "radFoobar")) static_cast<RadioBoss*>(tabs)->SetSelection(radio);
    Apply();
    // Undo starts level with the map, so using it before any painting cannot bring back colours
    // from an earlier opening.
    memcpy(undoMap, map, sizeof map);
    return true;
}

// Copes with a dialog that was only partly opened, and with being called twice, since each pointer
// is tested and then cleared. Tool and callback are detached before the bitmap they draw from is
// freed. The tools themselves live on until End.
void RecolourShop::CloseCommon(Workspace* ws) {
    if (area) {
        area->SetTool(nullptr);
        area->SetDrawCallback(nullptr);
    }
    if (palette) palette->SetTool(nullptr);
    paintSwatchDrop(ws, paintSwatch);
    for (Swatch& s : swatches) paintSwatchDrop(ws, s.sprite);
    if (shown) bitmapFree(shown);
    shown = nullptr;
    area = palette = nullptr;
    dialog = nullptr;
    if (s_open == this) s_open = nullptr;
    g_paint.showColours = nullptr;
}

// Opens the dialog, runs it until wmQuit and takes it down, the window before the description it
// uses. Each failure requests PAINT_NEXT_LEAVE, so that the loop in paintShopRun ends instead of
// opening the shop again.
void RecolourShop::Run(ScreenDescriptor* d, const char* dialogFailure) {
    if (!WinLoadLayout(d)) {
        _Error("Unable to load layout\n");
        paintShopRequest(PAINT_NEXT_LEAVE);
        return;
    }
    Dialog* dlg = dialogCreate(d);
    if (!dlg) {
        _Error("%s\n", dialogFailure);
        winFreeDescription(d);
        paintShopRequest(PAINT_NEXT_LEAVE);
        return;
    }
    // CloseCommon clears area after a failed open, which makes it the sign of failure here.
    if (!area) {
        // The open failed: nothing to recolour, so the shop is left.
        wmCloseWindow(dlg);
        winFreeDescription(d);
        paintShopRequest(PAINT_NEXT_LEAVE);
        return;
    }
    wmRun();
    wmCloseWindow(dlg);
    winFreeDescription(d);
}
