// The paint shop's own header: the shared settings, the pixel primitives, the tools, the
// stamp lists, the texture exchange and the car file. Only screens/paint includes it.
#ifndef SCREENS_PAINT_PAINT_LOCAL_H
#define SCREENS_PAINT_PAINT_LOCAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "raster/api/raster.h"
#include "ui/ui_widgets.h"
#include "world3d/world3d.h"

// ---- colours and settings shared by the shops and their tools ----
enum { PAINT_PAIRS_MAX = 36 };
enum : uint32_t {
    PAINT_FIRST = 24, // the paintable palette range
    PAINT_LAST = 195,
};
inline bool paintIsPaintable(uint32_t c) {
    return c >= PAINT_FIRST && c <= PAINT_LAST;
}

enum { PAINT_BLEND_BYTES = 65536 };

struct PaintSettings {
    uint32_t paintColour = PAINT_FIRST;
    uint32_t backColour = PAINT_FIRST;
    int32_t brushSize = 0; // 0 thin, 1 medium, 2 thick
    int32_t blendMode = 0; // 0 paint, 1 alpha, 2 smooth
    int32_t shapeKind = 0; // 0 rectangle, 1 ellipse, 2 filled rectangle, 3 filled ellipse
    bool wide = false;     // the shop started on an 800-pixel screen
    bool zoomed = false;
    bool modified = false;
    Bitmap* brush = nullptr; // the stamp's bitmap, pixel type 3
    Bitmap* undo = nullptr;
    Bitmap* scratch = nullptr;
    std::vector<uint8_t> blend; // empty when no table is loaded
    // Presses a button of the open dialog by name (the shops install it).
    void (*pressButton)(const char* name) = nullptr;
    // The current tool's button name, pressed again after the eyedropper.
    const char* currentToolName = "pencil";
    // The open shop's swatches and palette follow a picked colour (the shops install it).
    void (*showColours)() = nullptr;
};
extern PaintSettings g_paint;

// Reads "blend.tbl" from an open file: exactly 65536 bytes, else false (logged).
bool paintBlendRead(file_tag* f);
// The table of the home folder's "LAYOUT" folder.
bool paintBlendLoad(void);
void paintBlendFree(void);
// blend(a, b); a colour outside the paintable range is reported and becomes 24.
uint32_t paintBlend(uint32_t a, uint32_t b);

// ---- pixel primitives on a picture of 8-bit indices ----
uint32_t paintRead(Bitmap* b, int32_t x, int32_t y); // 0 outside
void paintWrite(Bitmap* b, int32_t x, int32_t y, uint32_t c);
// Writes through the blend mode, only over a paintable pixel.
void paintPixel(Bitmap* b, int32_t x, int32_t y, uint32_t c);
void paintFootprint(Bitmap* b, int32_t x, int32_t y, uint32_t c, int32_t size);
void paintThickLine(Bitmap* b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                    int32_t size);
void paintSpray(Bitmap* b, int32_t x, int32_t y, uint32_t c, int32_t size);
void paintEraser(Bitmap* b, int32_t x, int32_t y, uint32_t c);
// The shape of kind `kind` in the box; false for an unknown kind or no memory.
bool paintShape(Bitmap* b, int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                int32_t size);
void paintFloodFill(Bitmap* b, int32_t x, int32_t y, uint32_t c);
// Copies one picture into another of the same size.
void paintCopyPicture(Bitmap* dest, Bitmap* source);

// ---- the brush ----
// A new brush from the box's corners (inclusive) of the picture; the unpaintable colours
// and, with `dropBackground`, the background colour become transparent.
bool paintBrushFromBox(Bitmap* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       bool dropBackground);
void paintBrushSet(Bitmap* brush); // frees the old one
void paintStamp(Bitmap* picture, int32_t x, int32_t y);
enum { BRUSH_FLIPH, BRUSH_FLIPV, BRUSH_ROTR, BRUSH_ROTL };
bool paintBrushTransform(int32_t kind);

// ---- the tools ----
class PaintToolBase : public ToolWindowTool {
public:
    virtual ~PaintToolBase() = default;
    Sprite* CursorSprite() override { return nullptr; }
    void Attached(ToolWindow*) override {}
    void Detached(ToolWindow*) override {}
    bool Tick(ToolWindow*) override { return false; }
    bool LeftPress(int32_t x, int32_t y, ToolWindow* w) override {
        return Press(x, y, w ? w->Picture() : nullptr, false);
    }
    bool RightPress(int32_t x, int32_t y, ToolWindow* w) override {
        return Press(x, y, w ? w->Picture() : nullptr, true);
    }
    bool LeftRelease(int32_t x, int32_t y, ToolWindow* w) override {
        return Release(x, y, w ? w->Picture() : nullptr, false);
    }
    bool RightRelease(int32_t x, int32_t y, ToolWindow* w) override {
        return Release(x, y, w ? w->Picture() : nullptr, true);
    }
    bool Move(int32_t x, int32_t y, ToolWindow* w) override {
        return MoveTo(x, y, w ? w->Picture() : nullptr);
    }
    void PointerEntered(ToolWindow*) override { Enter(); }
    void PointerLeft(ToolWindow* w) override { Leave(w ? w->Picture() : nullptr); }

    // The same events on a picture (what the tool window's handlers call).
    virtual bool Press(int32_t, int32_t, Bitmap*, bool) { return false; }
    virtual bool Release(int32_t, int32_t, Bitmap*, bool) { return false; }
    virtual bool MoveTo(int32_t, int32_t, Bitmap*) { return false; }
    virtual bool TickOn(Bitmap*) { return false; }
    virtual void Enter() {}
    virtual void Leave(Bitmap*) {}
};

enum { BRUSH_PENCIL, BRUSH_SPRAY, BRUSH_ERASER };
enum PaintToolKind {
    TOOL_PENCIL,
    TOOL_SPRAY,
    TOOL_ERASER,
    TOOL_LINE,
    TOOL_SHAPES,
    TOOL_COPY,
    TOOL_FILL,
    TOOL_EYEDROPPER,
    TOOL_STAMP,
    TOOL_PALETTE,
};
// A new tool of a kind; null when memory runs out.
PaintToolBase* paintToolCreate(PaintToolKind kind);

// ---- palette geometry of the detail shop ----
struct PaletteCell {
    int32_t x, y, w, h;
};
// The cell of a palette index relative to the palette's corner; false for an index the
// palette does not show.
bool paletteCellOf(int32_t index, bool wide, PaletteCell* out);
// The index whose cell holds (x, y), relative to the palette's corner; -1 for none.
int32_t palettePick(int32_t x, int32_t y, bool wide);

// The ramp of the palette picture that holds colour c; false for none.
bool paletteRampOf(uint32_t c, int32_t* first, int32_t* last);
// Narrows the ramp [first, last] holding c to the run around c whose neighbours keep one hue
// in the given colours (0xAARRGGBB): a ramp of the picture may pass from one hue to another.
void paletteHueRun(uint32_t c, const uint32_t colours[256], int32_t* first, int32_t* last);

// ---- the recolouring shops (underbody and pit crew) ----
// Gives the groups of colour numbers consecutive shades of the ramp holding c, ending on the
// ramp's last colour; a ramp shorter than the groups gives every number c (tooSmall is
// logged). With colours, the ramp is only the part of c's own hue. False, with nothing
// changed, when c lies in no ramp.
bool paintAutoshade(uint8_t map[256], const std::vector<std::vector<uint8_t>>& groups, uint32_t c,
                    const char* tooSmall, const uint32_t* colours = nullptr);
// The underbody's colour map from the car's pairs: identity, 0..31 as 64..95, then each pair.
void underbodyMapBuild(const uint8_t pairs[PAINT_PAIRS_MAX][2], uint8_t map[256]);
// Each pair's replacement becomes the map's colour for its source.
void underbodyMapApply(const uint8_t map[256], uint8_t pairs[PAINT_PAIRS_MAX][2]);
// The autoshade regions of a car type (1..5), as groups of colour numbers.
const std::vector<std::vector<uint8_t>>& underbodyRegion(int32_t carType, int32_t region);
// Suit n's (1..5) colour numbers a, b and c.
inline uint8_t pitSuitNumber(int32_t suit, int32_t which) {
    return uint8_t(3 * suit - which);
}

// The chassis shop's preview camera on a sphere around the car: yaw turns it round the car,
// pitch lifts it, the zoom offset (16.16) brings it nearer. Place computes where it stands
// and the angles it looks along, towards the car at the origin.
struct OrbitCamera {
    BinaryAngle yaw = 0, pitch = 0;
    int32_t offset = 0;
    int32_t position[3] = {0, 0, 0};
    BinaryAngle angles[3] = {0, 0, 0};
    void Place();
};

// The dialog both shops are: a picture of colour numbers in the tool window "area" drawn
// through the shop's colour map, the palette, the paint colour swatch and a swatch per
// numbered button.
class RecolourShop {
public:
    struct Swatch {
        const char* widget;
        uint8_t number;
        RectSprite* sprite = nullptr;
    };
    virtual ~RecolourShop() = default;
    // The numbers a click recolours or picks.
    virtual bool Accepts(int32_t n) const = 0;

    // The map into the car.
    virtual void WriteBack() = 0;

    bool Begin();
    void End();
    int32_t NumberAt(int32_t x, int32_t y) const; // -1 for a number not accepted
    void PaintNumber(uint8_t n);
    void Undo();
    void Shade(const std::vector<std::vector<uint8_t>>& groups, const char* tooSmall);
    void EyeDone();
    void ShowPaintColour();
    void Apply();
    // The paint colour swatch's rectangle for 640 and 800 screen widths.
    bool OpenCommon(Workspace* ws, const int32_t swatch[2][4], int32_t radio);
    void CloseCommon(Workspace* ws);
    void Run(ScreenDescriptor* d, const char* dialogFailure);

    uint8_t map[256] = {};
    uint8_t undoMap[256] = {};
    Workspace* dialog = nullptr;
    ToolWindow* area = nullptr;
    ToolWindow* palette = nullptr;
    Bitmap* shown = nullptr;
    RectSprite* paintSwatch = nullptr;
    std::vector<Swatch> swatches;
    PaintToolBase* colourTool = nullptr;
    PaintToolBase* eyeTool = nullptr;
    const char* colourToolFailure = "Couldn't create color_tool";
    static RecolourShop* s_open;
};
RecolourShop* underbodyShop(void);
RecolourShop* pitcrewShop(void);

bool UnderbodyBegin(void);
void UnderbodyEnd(void);
void UnderbodyShop(void);
bool PitcrewBegin(void);
void PitcrewEnd(void);
void PitcrewShop(void);
const ActionEntry* paintUnderbodyActions(void);
const ActionEntry* paintPitcrewActions(void);
// The detail shop's palette-pick tool, shared by every shop's palette.
PaintToolBase* paintPaletteTool(void);
// The palette picture of the paintable colours, and the frame round the paint colour.
void paintPalettePicture(Bitmap* pic);
void paintPaletteDraw(Bitmap* pic, int32_t left, int32_t top);
// A colour swatch sprite at priority 20, managed by the workspace; null on failure.
RectSprite* paintSwatchAdd(Workspace* ws, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           uint32_t colour);
void paintSwatchDrop(Workspace* ws, RectSprite*& s);
ToolWindow* paintFindToolWindow(Workspace* ws, const char* name);

// ---- press-and-hold menus ----
enum { PAINT_MENU_CELL = 21 };
struct PaintMenu {
    const char* base;        // the grid's picture; its corner is the grid's
    const char* variants[4]; // the grid with one cell lit, cell by cell, row by row
    int32_t columns, rows;
};
extern const PaintMenu kPaintSizeMenu, kPaintBlendMenu, kPaintShapeMenu;
// The cell under the point of the grid whose corner is (x0, y0), row by row; -1 outside.
int32_t paintMenuCell(const PaintMenu& m, int32_t x0, int32_t y0, int32_t x, int32_t y);
// Shows or hides one of the menu's pictures by name.
using PaintMenuShowFn = void (*)(const char* name, bool shown);
// One pass of the menu's loop: false once the mouse buttons differ from `held`; the mouse
// position out. Null runs the live loop; tests script the mouse with their own.
using PaintMenuPassFn = bool (*)(int32_t held, int32_t* x, int32_t* y);
extern PaintMenuPassFn g_paintMenuPass;
// Runs the menu while the mouse buttons stay as they are, the cell under the mouse lit; then
// hides it and returns the cell under the mouse (-1 outside the grid).
int32_t paintMenuRun(const PaintMenu& m, int32_t x0, int32_t y0, PaintMenuShowFn show);

// ---- the stamp lists ----
enum {
    PK_TOKEN = 64,
    PK_NAME = 32,
    PK_FONT_SETS = 3,
    PK_FONTS = 32,
    PK_DECALS = 512,
};
struct PkFontEntry {
    char name[PK_NAME];
    char font[PK_NAME];
    char cmap[PK_NAME];
    uint8_t charset;
};
struct PkFontSet {
    char name[PK_NAME];
    int32_t count;
    PkFontEntry fonts[PK_FONTS];
};
struct PkDecalSet {
    char name[PK_NAME];
    char picture[PK_NAME];
    int32_t rects[PK_DECALS][4]; // left, top, right, bottom; right and bottom exclusive
    int32_t count;
};
// Parses the lists from their text; false with the reason logged.
bool pkFontsParse(const char* text, size_t size, PkFontSet* sets, int32_t* setCount);
bool pkDecalsParse(const char* text, size_t size, PkDecalSet* set);
// Whether a typed key passes a font's character set.
bool pkCharsetAccepts(uint8_t flags, int32_t key);
// The decal's brush cut out of the picture (clipped to it); false when nothing is left.
bool pkDecalBrush(Bitmap* picture, const int32_t rect[4], Bitmap** out);
// The text picture turned into brush colours: 1 paint, 2 background, others transparent.
void pkTextColours(Bitmap* picture);
// The text centred on the picture in the font's current colormap, clipped at the picture's
// edges, in brush colours; small letters as capitals unless the character set keeps them.
bool pkTextRender(Bitmap* pic, const Font* font, const char* text, uint8_t charset);
// A list file of the home folder's "LAYOUT" folder, whole; false when it can't be read.
bool paintReadLayoutText(const char* name, const char* openFailure, std::vector<char>* out);

// ---- texture and drawing ----
struct PaintRegion {
    int32_t x0, y0, x1, y1;
    int32_t px, py;
    int32_t outer, inner;
};
const PaintRegion* paintRegions(int32_t carType);
// Walks the regions: fn(tx, ty, dx, dy) for every texture pixel whose drawing point lies
// inside a drawing of w x h.
template <typename F> void paintWalk(int32_t carType, int32_t w, int32_t h, F fn);
// The rows of the exchange picture.
int32_t paintDataRow(bool wide);
enum { PAINT_CHECK_START = 0x59, PAINT_ROW_WIDTH = 257 };
bool paintPictureToTexture(Bitmap* drawing);
bool paintTextureToPicture(Bitmap* drawing);
bool paintExportPcx(const char* carFile);
// The export as the EXPORT button runs it: a box tells the player where the picture went,
// or that it could not be written and why.
bool paintExportTold(const char* carFile);
// ask: the colour question (YesNoCancelBox answers), replaced in tests.
bool paintImportPcx(const char* carFile);
extern int32_t (*g_paintAsk)(const char* question);
extern void (*g_paintErrorBox)(const char* message);
// The detail window's palette, written with the exchange picture.
extern Palette* g_paintPalette;
// What a picture file's own bytes say of it (any bytes: fuzzing reads through it too).
struct PaintPictureFacts {
    bool pcx = false; // a whole PCX header
    int32_t bits = 0; // bits a pixel, all planes
    int32_t width = 0, height = 0;
    bool palette = false; // a 256-colour palette ends the file
    uint8_t rgb[768] = {};
};
PaintPictureFacts paintPictureFacts(const uint8_t* data, size_t size);
// What the import takes: the export's size, its palette (red, green, blue; null when unknown)
// and where its data rows start.
struct PaintImportWants {
    int32_t width = 0, height = 0;
    const uint8_t* rgb = nullptr;
    int32_t dataRow = 0;
};
// The words after a refusal's own text: what is wrong with the picture and what IMPORT takes.
std::string paintImportRefusal(const PaintPictureFacts& facts, bool loaded,
                               const PaintImportWants& wants);
// The exchange picture's name for a car file: "X" + name without extension + ".PCX".
bool paintExchangeName(const char* carFile, char* out, size_t size);

// ---- the car file ----
enum { PAINT_PAIRS = PAINT_PAIRS_MAX, PAINT_REMAP = 256 };
struct PaintChunk {
    uint32_t id;
    std::vector<uint8_t> bytes;
    bool present = false;
};
struct PaintCarFile {
    PaintChunk info, plet, bmap;
    Mip* mip = nullptr;
    bool mipFromFile = false;
    uint8_t pairs[PAINT_PAIRS][2] = {};
    int32_t pairCount = 0;
    uint8_t remap[PAINT_REMAP] = {};
    CarModel* model = nullptr;
};
extern PaintCarFile g_car;
extern int32_t g_paintCarType;
bool paintCarLoad(const char* file, const char* model);
// Written to a temporary file renamed over `file`; false leaves the old file as it was.
bool paintCarWrite(const char* file);
void paintCarFree(void);
bool paintTextureToBitmap(Bitmap* b);
bool paintTextureFromBitmap(Bitmap* b);
bool paintPairsGet(uint8_t out[PAINT_PAIRS][2]);
bool paintPairsSet(const uint8_t in[PAINT_PAIRS][2]);
bool paintRemapGet(uint8_t out[PAINT_REMAP]);
bool paintRemapSet(const uint8_t in[PAINT_REMAP]);

// ---- the frame around the shops ----
// The current car file's name (".car" appended to a bare name).
extern char g_paintCarName[VX_MAX_PATH];
// Loads a car of the home folder's "cars" by name and car type (2 or 3); clears the
// modified flag.
bool paintCarSelect(const char* name, int32_t carType);
// Writes the current car; a failure is shown and keeps the modified flag.
bool paintCarSave(void);
// Before leaving a car: with unsaved paint asks "Save changes?"; false stays in the shop.
bool paintShopMayLeave(void);

// ---- the shop frame ----
// Into the home folder's "LAYOUT" folder; false with the failed step logged.
bool paintToLayout(void);
enum {
    PAINT_CURSOR_SELECT,
    PAINT_CURSOR_THIN,
    PAINT_CURSOR_MEDIUM,
    PAINT_CURSOR_THICK,
    PAINT_CURSOR_COPY,
    PAINT_CURSOR_EYEDROP,
    PAINT_CURSOR_FILL,
    PAINT_CURSORS,
};
// Cursor i of the shop's set; null when the set is not loaded.
Sprite* paintCursorGet(int32_t i);
// The stamp tool's cursor: the current brush at twice its size.
Sprite* paintStampCursor(void);
// The next-shop requests a shop's buttons end its run loop with.
enum {
    PAINT_NEXT_LEAVE,
    PAINT_NEXT_UNDERBODY,
    PAINT_NEXT_DETAIL,
    PAINT_NEXT_PITCREW,
    PAINT_NEXT_CAR,
    PAINT_NEXT_PREVIOUS_CAR,
};
void paintShopRequest(int32_t next);
// The leave handlers: with unsaved paint they ask first, and may stay.
void paintShopLeave(void);
void paintShopNextCar(void);
void paintShopPreviousCar(void);
// btnSave: writes the car and hands the tyre colour back to the caller.
void paintShopSave(void);
// The loaded car's tyre colour (0..9).
extern int32_t g_paintTyre;

// ---- the detail shop ----
bool DetailBegin(void);
void DetailEnd(void);
// Runs the detail dialog until a button sets the next-shop request.
void DetailShop(void);
// The decal dialog: true when it made a new brush.
bool decalStampRun(void);
// The text dialog: true when it made a new brush.
bool textStampRun(void);
const ActionEntry* paintTextActions(void);
// The dialogs' action tables (null-terminated), for checking them against their layouts.
const ActionEntry* paintDetailActions(void);
const ActionEntry* paintDecalActions(void);

template <typename F> void paintWalk(int32_t carType, int32_t w, int32_t h, F fn) {
    static const int32_t step[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (const PaintRegion* r = paintRegions(carType); r && r->x1 != 0; ++r) {
        if (r->outer < 0 || r->outer > 3 || r->inner < 0 || r->inner > 3) {
            _Error("Unknown drawdir\n");
            continue;
        }
        int32_t cx = r->px, cy = r->py;
        bool inside = true;
        for (int32_t x = r->x0; x < r->x1 && inside; ++x) {
            int32_t dx = cx, dy = cy;
            for (int32_t y = r->y0; y < r->y1; ++y) {
                if (dx < 0 || dy < 0 || dx >= w || dy >= h) {
                    _Error("tx1,tx2 not in src bitmap\n");
                    inside = false;
                    break;
                }
                fn(x, y, dx, dy);
                dx += step[r->inner][0];
                dy += step[r->inner][1];
            }
            cx += step[r->outer][0];
            cy += step[r->outer][1];
        }
    }
}

#endif
