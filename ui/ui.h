// The UI library: window manager and run loop, event queues, keyboard and mouse, the draw
// module, sprites and sprite managers, fonts, windows, workspaces, dialogs, the widget base,
// layouts, action tables, window descriptions and window styles.
//
// Everything here runs on the main thread unless a function says otherwise. Code on the tick
// thread (which holds the game lock) posts UI events instead of drawing.
#ifndef UI_UI_H
#define UI_UI_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <new>

#include "core/core_math.h"
#include "platform/vexcore/vexcore.h"
#include "raster/api/raster.h"

class Sprite;
class SprMgr;
class WindowSprite;
class WindowStyle;
class Window;
class Workspace;
class Dialog;
class Widget;
struct Font;
struct LayoutRecord;
struct ActionNode;

// =========================================================================================
// Rectangles and points
// =========================================================================================

struct UiPoint {
    int32_t x, y;
};

// Right and bottom edges are exclusive.
struct Rect {
    int32_t x0, y0, x1, y1;

    Rect() : x0(0), y0(0), x1(0), y1(0) {}
    Rect(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}
    Rect(UiPoint corner, UiPoint opposite)
        : x0(corner.x), y0(corner.y), x1(opposite.x), y1(opposite.y) {}

    void Set(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1) {
        x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    }
    bool Intersects(const Rect& o) const {
        return o.x0 < x1 && x0 < o.x1 && o.y0 < y1 && y0 < o.y1;
    }
    void ClipTo(const Rect& o);
    bool Contains(const Rect& o) const {
        return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1;
    }
    bool ContainsPoint(UiPoint p) const { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; }
    void Unite(const Rect& o);
    int32_t Width() const { return x1 - x0; }
    int32_t Height() const { return y1 - y0; }
    bool operator==(const Rect& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// =========================================================================================
// The UI library's singly linked list: a head and one iterator kept in the owning record;
// insertion at the head; removing the node under the iterator moves the iterator past it.
// =========================================================================================

template <class T> class UiList {
public:
    UiList() = default;
    UiList(const UiList&) = delete;
    UiList& operator=(const UiList&) = delete;
    ~UiList() { Clear(); }

    // False when no node can be allocated.
    bool Push(T* element) {
        Node* n = new (std::nothrow) Node{element, head_};
        if (!n) return false;
        head_ = n;
        return true;
    }
    // False when the element is not in the list.
    bool Remove(T* element) {
        for (Node** link = &head_; *link; link = &(*link)->next) {
            if ((*link)->element == element) {
                Node* dead = *link;
                if (iter_ == dead) iter_ = dead->next;
                *link = dead->next;
                delete dead;
                return true;
            }
        }
        return false;
    }
    // Moves the element's node to the head; false when it is not in the list.
    bool MoveToHead(T* element) {
        for (Node** link = &head_; *link; link = &(*link)->next) {
            if ((*link)->element == element) {
                Node* n = *link;
                if (n == head_) return true;
                if (iter_ == n) iter_ = n->next;
                *link = n->next;
                n->next = head_;
                head_ = n;
                return true;
            }
        }
        return false;
    }
    bool Contains(const T* element) const {
        for (Node* n = head_; n; n = n->next)
            if (n->element == element) return true;
        return false;
    }
    T* Front() const { return head_ ? head_->element : nullptr; }
    bool Empty() const { return head_ == nullptr; }
    int32_t Count() const {
        int32_t c = 0;
        for (Node* n = head_; n; n = n->next) ++c;
        return c;
    }
    // Iteration through the kept iterator: Reset, then Next until null.
    void Reset() { iter_ = head_; }
    T* Next() {
        if (!iter_) return nullptr;
        T* e = iter_->element;
        iter_ = iter_->next;
        return e;
    }
    // The element after the given one (null at the end or when absent), without the iterator.
    T* After(const T* element) const {
        for (Node* n = head_; n; n = n->next)
            if (n->element == element) return n->next ? n->next->element : nullptr;
        return nullptr;
    }
    void Clear() {
        while (head_) {
            Node* n = head_;
            head_ = n->next;
            delete n;
        }
        iter_ = nullptr;
    }

private:
    struct Node {
        T* element;
        Node* next;
    };
    Node* head_ = nullptr;
    Node* iter_ = nullptr;
};

// =========================================================================================
// UI events (five words, the type first; pointer-wide in memory since targets are objects)
// =========================================================================================

enum : int32_t {
    UI_EVENT_KEY = 0xB0B,
    UI_EVENT_MOUSE = 0xB0C,
    UI_EVENT_TICK = 0xB0D,
    UI_EVENT_UI = 0xB0E,
};

// Handler answers.
enum : int32_t { UI_HANDLED = 0xF00D, UI_NOT_HANDLED = 0xF00E };

// Sub-types of UI_EVENT_UI (second word).
enum : int32_t {
    UI_HIDE = 0,
    UI_SHOW = 1,
    UI_DIRTY = 2,
    UI_SPRITE_MOVE = 3,
    UI_SPRITE_RESIZE = 4,
    UI_CALL = 5,
};

// Mouse flags (fifth word) and buttons (fourth word).
enum : int32_t {
    UI_MOUSE_MOVE = 1,
    UI_MOUSE_LEFT_DOWN = 2,
    UI_MOUSE_LEFT_UP = 4,
    UI_MOUSE_RIGHT_DOWN = 8,
    UI_MOUSE_RIGHT_UP = 16,
};
enum : int32_t { UI_BUTTON_NONE = 0, UI_BUTTON_LEFT = 1, UI_BUTTON_RIGHT = 2 };

// word[0] type; key: word[1] = virtual key | key flags << 8; mouse: x, y, button, flags;
// tick: sequence number, tick entry's data word; UI: sub-type, target, two arguments.
struct UiEvent {
    intptr_t word[5];

    int32_t Type() const { return (int32_t)word[0]; }
    int32_t KeyCode() const { return (int32_t)(word[1] & 0xFF); }
    int32_t KeyFlags() const { return (int32_t)((word[1] >> 8) & 0xFF); }
    // The character the desktop's keyboard layout gave the press (KEY_CHAR_*).
    int32_t KeyChar() const { return (int32_t)((word[1] >> 16) & 0x1FF); }
    // The flags as a text widget passes them on with the key: the flag byte, and the layout's
    // character above it (kbdToChar answers it).
    int32_t KeyFlagsAndChar() const { return KeyFlags() | KeyChar() << 8; }
    int32_t X() const { return (int32_t)word[1]; }
    int32_t Y() const { return (int32_t)word[2]; }
    int32_t Button() const { return (int32_t)word[3]; }
    int32_t Flags() const { return (int32_t)word[4]; }
};

// The function a UI_CALL event runs on the main thread.
typedef void (*UiCallFn)(intptr_t first, intptr_t second);

inline UiEvent uiMakeKeyEvent(int32_t vk, int32_t flags, int32_t ch = 0) {
    return UiEvent{{UI_EVENT_KEY,
                    (intptr_t)((vk & 0xFF) | ((flags & 0xFF) << 8) | ((ch & 0x1FF) << 16)), 0, 0,
                    0}};
}
inline UiEvent uiMakeMouseEvent(int32_t x, int32_t y, int32_t button, int32_t flags) {
    return UiEvent{{UI_EVENT_MOUSE, x, y, button, flags}};
}
inline UiEvent uiMakeUiEvent(int32_t subType, const void* target, intptr_t a, intptr_t b) {
    return UiEvent{{UI_EVENT_UI, subType, (intptr_t)target, a, b}};
}

// ---- queues: appended by any thread holding the game lock, read by the main thread ----
void uiEventEnqueue(const UiEvent* event);
bool uiEventDequeue(UiEvent* out);
bool uiEventDequeueLocked(UiEvent* out);
void uiEventDiscardInput();
int32_t uiEventTossStale();
void KbdRetrieveKey();
// Set while a workspace wants timer ticks (the window manager keeps it).
void uiEventSetTickPoll(bool on);
bool uiEventTickPoll();

// =========================================================================================
// Keyboard: a 256-byte key table by virtual-key code and a 16-entry key queue
// =========================================================================================

enum : uint8_t {
    KEY_DOWN = 0x80,
    KEY_NUMLOCK = 0x40,
    KEY_CAPSLOCK = 0x20,
    KEY_ALT = 0x10,
    KEY_CTRL = 0x08,
    KEY_SHIFT = 0x04,
    KEY_PRESSED = 0x02,
    KEY_TOGGLE = 0x01,
};

// A press's character from the desktop's keyboard layout: 0 the layout did not say (the
// game's own table, by the key's US place, gives it), KEY_CHAR_NONE it gave none (a dead key),
// else the character (1 to 255).
enum : int32_t { KEY_CHAR_NONE = 0x100 };

void kbdReset();
// layoutChar: the layout gives the press's character, which kbdKeyChar then brings.
int32_t kbdKeyDown(int32_t vk, int32_t repeat, bool layoutChar = false);
// The layout's character for the press queued last (the key-down's OS_WM_CHAR).
void kbdKeyChar(int32_t ch);
int32_t kbdKeyUp(int32_t vk, int32_t repeat);
bool kbdHasKey();
// Free entries of the key queue.
int32_t kbdQueueRoom();
// The next queued press, and its character from the layout (KEY_CHAR_*) through ch.
uint16_t kbdGetKey(int32_t* ch = nullptr);
void kbdClearPressed();
// The next two may be called from the tick thread.
bool kbdIsDown(int32_t vk);
bool kbdWasPressed(int32_t vk);
bool kbdWasPressedWithMods(int32_t vk, int32_t mask);
int32_t kbdTakeFunctionKey();
bool kbdTakeActivity();
int32_t kbdTakeFirstPressed();
void kbdResync();
bool kbdHasModifiers(int32_t flags, int32_t mask);
// The character of a press: the layout's when flags carries one above its flag byte
// (UiEvent::KeyFlagsAndChar), else the key's by its US place.
int32_t kbdToChar(int32_t vk, int32_t flags);
// The key table byte (for tests and the controls screen).
uint8_t kbdKeyByte(int32_t vk);

// =========================================================================================
// Mouse (client coordinates of the main window)
// =========================================================================================

bool mouseBegin(int32_t width, int32_t height);
void mouseEnd();
void mouseTrackOn();
void mouseTrackOff();
bool mouseIsTracking();
bool mouseIsStarted();
void mouseSetRect(int32_t x, int32_t y, int32_t width, int32_t height);
bool mouseUpdate();
bool mouseMoved();
int32_t mouseX();
int32_t mouseY();
int32_t mouseGetButtons();
void mouseButtonEvent(int32_t flags);
int32_t mouseTakeButtonEvents();
void mouseRestoreButtons();

// The main window procedure hands key and mouse-button messages here; true when taken.
bool WinProcUI(uint32_t message, uintptr_t w, intptr_t l);
void pumpOneMessage();

// =========================================================================================
// Draw module: a stack of targets, a colour and a fill colour; primitives clip to the
// current target and draw with target-relative coordinates.
// =========================================================================================

struct DrawTarget {
    Rect rect;
    Bitmap* bitmap;
};

enum { UI_DRAW_STACK_DEPTH = 11 };

bool DrawBegin();
void DrawEnd();
// False (nothing pushed) when the stack is full.
bool uiDrawPushTarget(DrawTarget* target);
void uiDrawPopTarget();
DrawTarget* uiDrawGetTarget();
void uiDrawSetColor(uint32_t colour, uint32_t unused = 0);
void uiDrawSetFillColor(uint32_t colour);
uint32_t uiDrawGetColor();
void uiDrawFillRect(const Rect& r);
void uiDrawFillTarget();
void uiDrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void uiDrawBitmap(Bitmap* bitmap, int32_t x, int32_t y);
void uiDrawCharacter(Bitmap* texture, Bitmap* glyph, int32_t x, int32_t y);
void uiDrawText(UiPoint p, const char* text);
void uiDrawTextMasked(UiPoint p, const char* text, char mask);
bool uiDrawVisiblePart(Rect* out, const Rect& r);
bool uiDrawMakeSubTarget(DrawTarget* out, const Rect& r);
bool uiDrawMakeClipTarget(DrawTarget* out, const Rect& r);

// =========================================================================================
// Object pool: fixed element size and count, one block, a free list through the first word
// =========================================================================================

class ObjectPool {
public:
    ObjectPool(int32_t count, size_t elementSize);
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    void* Take();
    void GiveBack(void* element);
    bool Ready() const { return block_ != nullptr; }
    bool Owns(const void* element) const;

private:
    unsigned char* block_ = nullptr;
    void* free_ = nullptr;
    size_t size_ = 0;
    int32_t count_ = 0;
};

// =========================================================================================
// Sprites and sprite managers
// =========================================================================================

enum { UI_MAX_PAGES = 5 };

// Sprite state flags.
enum : uint32_t {
    SPR_FORCED = 0x1, // page records only: redraw on that page
    SPR_VISIBLE = 0x2,
    SPR_CHANGED = 0x4,
    SPR_ZOMBIE = 0x8,
};

struct SpriteState {
    Rect rect;
    uint32_t flags;
};

class Sprite {
public:
    Sprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t hotX = 0, int32_t hotY = 0);
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    virtual void MarkDirty();
    virtual void SetPriority(int32_t p);
    virtual int32_t GetPriority() const { return priority; }
    virtual void Hide();
    virtual void Show();
    virtual void ToggleVisible();
    // On the main thread moves the position point to (x, y); elsewhere posts UI_SPRITE_MOVE.
    virtual void Move(int32_t x, int32_t y);
    virtual void Place(int32_t x, int32_t y) { Move(x, y); }
    // On the main thread resizes; elsewhere posts UI_SPRITE_RESIZE.
    virtual void Resize(int32_t width, int32_t height);
    virtual bool Valid() const { return alive && !deleted; }
    virtual void Draw() = 0;
    virtual bool HitTest(int32_t x, int32_t y) const;
    virtual void SetManager(SprMgr* m) { manager = m; }
    virtual void InvalidateForPage(int32_t page);
    virtual bool HasPagesLeft() const { return pagesLeft > 0; }
    virtual void MarkChanged(int32_t page);
    virtual bool Done() const { return false; }
    virtual bool IsZombie() const { return false; }
    // What a move or resize does on the main thread (UI_SPRITE_MOVE and _RESIZE run these).
    virtual void MoveNow(int32_t x, int32_t y);
    virtual void ResizeNow(int32_t width, int32_t height);
    // For a sprite with a child manager: whether it has something to draw this frame.
    virtual bool ChildDirty() { return false; }
    // Grows r (in the manager's coordinates) to the whole of every sprite it touches that
    // paints its whole rectangle whatever the clip (a 3D view): what lies over such a
    // sprite must be redrawn wherever it paints. Whether r grew.
    virtual bool WidenOver(Rect* r) const;
    // Whether a draw paints the whole rectangle, ignoring the clip target.
    virtual bool PaintsWhole() const { return false; }

    bool DiffersOnPage(int32_t page) const;
    bool IsVisible() const { return (state[0].flags & SPR_VISIBLE) != 0; }
    const Rect& GetRect() const { return state[0].rect; }

    const char* name = nullptr;
    SpriteState state[1 + UI_MAX_PAGES];
    int32_t pagesLeft;
    int32_t priority = 0;
    int32_t hotX, hotY;
    uint32_t hitTestable = 1;
    uint8_t alive = 1;
    uint8_t deleted = 0;
    SprMgr* manager = nullptr;
    void* owner = nullptr;
};

// The sprite left on a removed sprite's area until every page has been redrawn there.
class ZombieSprite : public Sprite {
public:
    ZombieSprite();
    ~ZombieSprite() override;
    void Draw() override {}
    bool Done() const override;
    bool IsZombie() const override { return true; }
};

class SprMgr {
public:
    // The main manager (page mode) or a child of parent (window widgets).
    SprMgr(int32_t nodes, const Rect& rect, bool pageMode, SprMgr* parent);
    ~SprMgr();
    SprMgr(const SprMgr&) = delete;
    SprMgr& operator=(const SprMgr&) = delete;

    bool Ready() const { return ready != 0; }
    bool Manage(Sprite* s, void* owner);
    void Unmanage(Sprite* s);
    bool IsManaged(const Sprite* s) const;
    void Resort(Sprite* s);
    void AddDirty(const Rect& r);
    bool ComputeDirty();
    // Grows r to cover every visible sprite of this manager that paints whole and that r
    // touches (see Sprite::WidenOver); whether it grew.
    bool WidenOver(Rect* r) const;
    void Redraw();
    void SetRect(const Rect& r) { rect = r; }
    void MoveTo(int32_t x, int32_t y);
    void ResizeTo(int32_t width, int32_t height);
    Sprite* SpriteAt(int32_t x, int32_t y) const;
    void* OwnerAt(int32_t x, int32_t y) const;
    int32_t Count() const;
    // Sprites in list order (lowest priority first); for tests and tools.
    Sprite* SpriteAtIndex(int32_t index) const;

    struct Node {
        int32_t priority;
        Sprite* sprite;
        Node* next;
    };

    uint8_t computed = 0;
    SprMgr* parent = nullptr;
    uint8_t ready = 0;
    uint8_t pageMode = 0;
    DrawTarget target{};
    ObjectPool nodePool;
    Node* head = nullptr;
    Node* iter = nullptr;
    ObjectPool zombiePool;
    Rect* dirty = nullptr;
    int32_t dirtyCount = 0;
    int32_t dirtyCapacity = 0;
    DrawTarget clip{};
    Bitmap* drawInstance = nullptr;
    // Frames still to be drawn whole. The tick thread asks for them (a screen's tick) while
    // the main thread draws and counts them down outside the game lock.
    std::atomic<int32_t> fullRedrawFrames{0};
    Rect rect;

private:
    bool Insert(Sprite* s);
    Node* Unlink(Sprite* s);
    void DrawSprites(bool* drew);
};

bool SpriteBegin(int32_t pages);
void SpriteEnd();
SprMgr* sprMgrMain();
bool sprMgrManage(Sprite* s, void* owner);
void sprMgrUnmanage(Sprite* s);
void sprMgrRedraw();
void sprMgrDirtyAllPages();
void sprMgrSetDirtyPages(int32_t n);
int32_t sprMgrNextPage(int32_t flag);
void* sprMgrHitTest(int32_t x, int32_t y);
bool sprMgrIsManaged(const Sprite* s);
void sprMgrSetCursorLevel(Sprite* s);
// The number of display pages and the slot of the frame being drawn (-1: no back buffer).
int32_t sprPages();
int32_t sprPageSlot();

enum { TEXT_SPRITE_MAX = 100 };
enum { JUSTIFY_LEFT = 0, JUSTIFY_RIGHT = 1, JUSTIFY_CENTRE = 2 };

class TextSprite : public Sprite {
public:
    TextSprite(int32_t anchorX, int32_t anchorY, int32_t width, int32_t height,
               int32_t justification, const char* text, const char* fontName, int32_t shiftAmount);
    void Place(int32_t x, int32_t y) override;
    void Draw() override;
    virtual void SetText(const char* text);
    virtual void SetFont(const char* fontName);
    virtual void SetColor(const char* colourName);
    virtual void SetShift(bool on);
    virtual void Layout();
    // A shadow under the text, one pixel right and down in that colour (null: none), for
    // text over a moving picture; drawn in the pixel a shift amount adds to the sprite.
    void SetShadow(const char* colourName);

    const char* GetText() const { return text; }
    Font* GetFont() const { return font; }

    char text[TEXT_SPRITE_MAX + 1] = {};
    Font* font = nullptr;
    const char* colour = nullptr;
    const char* shadow = nullptr;
    uint8_t shifted = 0;
    int32_t shift = 0;
    int32_t anchorX, anchorY;
    int32_t justification;
    int32_t maxHeight = 0;
};

class RectSprite : public Sprite {
public:
    RectSprite(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    void Draw() override;
    virtual void SetColor(uint32_t c);
    uint32_t colour;
};

class BitmapSprite : public Sprite {
public:
    BitmapSprite(int32_t x, int32_t y, int32_t hotX, int32_t hotY, Bitmap* bitmap);
    void Draw() override;
    // Shows another picture (the size follows it); null keeps the size and draws nothing.
    void SetBitmap(Bitmap* b);
    Bitmap* bitmap;
};

// =========================================================================================
// Fonts: ".fnt" descriptions with glyph pictures in "FONT"
// =========================================================================================

enum {
    FONT_RECORD_SIZE = 3779,
    FONT_FIRST_CHAR = 32,
    FONT_LAST_CHAR = 175,
    FONT_GLYPHS = 144,
    FONT_COLORMAPS = 32,
    FONT_NAME_MAX = 16,
};

enum { FONT_KIND_COLORMAPPED = 0, FONT_KIND_ALPHA = 1, FONT_KIND_PALETTE = 2 };

#pragma pack(push, 1)
// The ".fnt" record as it lies in the file.
struct FontRecord {
    char name[17];
    uint8_t kind;
    int32_t lineHeight;
    char picture[13];
    int32_t widths[FONT_GLYPHS];
    int32_t advances[FONT_GLYPHS];
    char colormapNames[FONT_COLORMAPS][17];
    int32_t colourTables[FONT_COLORMAPS][16];
};
#pragma pack(pop)
static_assert(sizeof(FontRecord) == FONT_RECORD_SIZE);
static_assert(offsetof(FontRecord, kind) == 17 && offsetof(FontRecord, lineHeight) == 18);
static_assert(offsetof(FontRecord, picture) == 22 && offsetof(FontRecord, widths) == 35);
static_assert(offsetof(FontRecord, advances) == 611);
static_assert(offsetof(FontRecord, colormapNames) == 1187);
static_assert(offsetof(FontRecord, colourTables) == 1731);

struct FontGlyph {
    Bitmap* bitmap;
    int32_t width;
    int32_t advance;
};

struct FontColormap {
    char name[17];
    Colormap* colormap;
};

struct Font {
    FontRecord record;
    int32_t kind;
    int32_t lineHeight;
    Bitmap* picture;
    Bitmap* texture;
    FontGlyph glyphs[FONT_GLYPHS];
    FontColormap colormaps[FONT_COLORMAPS];
    FontColormap* current;

    const char* Name() const { return record.name; }
};

bool FontBegin();
void FontEnd();
bool fontLoad(const char* name);
void fontRemove(const char* name);
bool fontSelect(const char* name);
Font* fontFind(const char* name);
void fontSetCurrent(Font* font);
Font* fontCurrent();
bool fontSetColor(const char* name);
bool fontSetColorOf(Font* font, const char* name);
const char* fontGetColor();
int32_t fontHeight();
int32_t fontHeightOf(const Font* font);
int32_t fontTextWidth(const char* text);
int32_t fontTextWidthOf(const Font* font, const char* text);
int32_t fontMaskedWidth(const Font* font, const char* text, char mask);
int32_t fontAdvance(const Font* font, int32_t character);
void fontClipToWidth(char* text, int32_t width);
void fontDrawText(Font* font, int32_t x, int32_t y, const char* text);
void fontDrawTextMasked(Font* font, int32_t x, int32_t y, const char* text, char mask);

// =========================================================================================
// Window descriptions (".win") and window styles
// =========================================================================================

enum { WIN_FILE_SIZE = 108, WIN_DEFAULT_SPRITES = 128 };
// Positions and sizes a window description or a layout record may give: far beyond the
// largest screen (1024 x 768), and small enough that every sum of a position and a size,
// and the tiles that fill a window, stay in range.
enum { UI_MAX_EXTENT = 4096 };
enum { WINSTYLE_PICTURE = 0, WINSTYLE_FRAME = 1, WINSTYLE_TILED = 2, WINSTYLE_PICTURE_DRAG = 3 };

#pragma pack(push, 1)
// The ".win" file image; the three run-time words (92, 96, 100) are 0 on file.
struct WindowFileImage {
    char name[33];
    int32_t x, y, width, height;
    int32_t under;
    char background[17];
    char paletteImage[17];
    int32_t style;
    uint8_t cleared;
    uint32_t runStyle, runBitmap, runPalette;
    int32_t spriteCount;
};
#pragma pack(pop)
static_assert(sizeof(WindowFileImage) == WIN_FILE_SIZE);
static_assert(offsetof(WindowFileImage, x) == 33 && offsetof(WindowFileImage, under) == 49);
static_assert(offsetof(WindowFileImage, background) == 53);
static_assert(offsetof(WindowFileImage, paletteImage) == 70);
static_assert(offsetof(WindowFileImage, style) == 87 && offsetof(WindowFileImage, cleared) == 91);
static_assert(offsetof(WindowFileImage, spriteCount) == 104);

// A loaded description: the file's fields, with the run-time objects pointer-wide beside them.
struct WindowDescription {
    char name[33];
    int32_t x, y, width, height;
    int32_t under;
    char background[17];
    char paletteImage[17];
    int32_t style;
    WindowStyle* styleObject;
    Bitmap* backgroundBitmap;
    Palette* palette;
    int32_t spriteCount;
};

class WindowStyle {
public:
    WindowStyle() = default;
    virtual ~WindowStyle();
    WindowStyle(const WindowStyle&) = delete;
    WindowStyle& operator=(const WindowStyle&) = delete;
    virtual void Draw(const Rect& r) = 0;
    virtual bool InCloseZone(int32_t x, int32_t y, const Rect& r) = 0;
    virtual bool InDragZone(int32_t x, int32_t y, const Rect& r) = 0;
    virtual bool IsPlainFrame() const { return false; }
    virtual bool HasBackground() const { return false; }
    virtual bool IsDragPicture() const { return false; }
    virtual void PaletteChanged() {}
    virtual bool Resizable() const = 0;

    // The variable that holds the dialog drawn with this style (the screen framework's
    // workspace pointer, a standard dialog's); deleting the style detaches that dialog.
    void SetDialogRef(Dialog** ref) { dialogRef = ref; }
    Dialog** dialogRef = nullptr;
};

// Style 0 (picture) and 3 (picture with a drag zone).
class PictureStyle : public WindowStyle {
public:
    explicit PictureStyle(bool dragZone) : drag(dragZone) {}
    void Draw(const Rect& r) override;
    bool InCloseZone(int32_t, int32_t, const Rect&) override { return false; }
    bool InDragZone(int32_t x, int32_t y, const Rect& r) override;
    bool HasBackground() const override { return true; }
    bool IsDragPicture() const override { return drag; }
    void PaletteChanged() override { paletteChanged = 1; }
    bool Resizable() const override { return false; }
    // Takes the palette (unloading an earlier one) and sets it again on the next draw.
    void SetPalette(Palette* p);

    bool drag;
    uint8_t paletteChanged = 1;
    Bitmap* background = nullptr;
    Palette* palette = nullptr;
};

// Style 1: filled with palette colour 251, a one-pixel border in colour 247.
class FrameStyle : public WindowStyle {
public:
    void Draw(const Rect& r) override;
    bool InCloseZone(int32_t, int32_t, const Rect&) override { return false; }
    bool InDragZone(int32_t x, int32_t y, const Rect& r) override;
    bool IsPlainFrame() const override { return true; }
    bool Resizable() const override { return true; }
};

// Style 2: top, repeated tile, bottom and an optional under piece.
class TiledStyle : public WindowStyle {
public:
    TiledStyle(bool withUnder, bool secondSet);
    ~TiledStyle() override;
    void Draw(const Rect& r) override;
    bool InCloseZone(int32_t, int32_t, const Rect&) override { return false; }
    bool InDragZone(int32_t, int32_t, const Rect&) override { return false; }
    bool Resizable() const override { return true; }

    Bitmap* top = nullptr;
    Bitmap* tile = nullptr;
    Bitmap* bottom = nullptr;
    Bitmap* under = nullptr;
};

struct ScreenDescriptor;
bool WinLoadLayout(ScreenDescriptor* d);
void winFreeDescription(ScreenDescriptor* d);
bool winLoadPaletteImage(ScreenDescriptor* d, const char* imageName);
// out holds at least 17 characters.
bool winResolveImageName(char* out, const char* name);
// The ".win" image, checked and converted; false for a damaged image.
bool winDescriptionFromImage(WindowDescription* out, const WindowFileImage& image);

// Loads a picture from "LAYOUT"; an empty or absent name succeeds and leaves out untouched.
bool layoutLoadBitmap(Bitmap** out, const char* name);

// =========================================================================================
// Layouts (".lyt") and action tables
// =========================================================================================

enum {
    LAYOUT_VERSION = 6,
    LAYOUT_RECORD_SIZE = 370,
    LAYOUT_OLD_RECORD_SIZE = 338,
    LAYOUT_HEADER_SIZE = 16,
    LAYOUT_FIELDS_SIZE = 362, // the record up to its two run-time words
};

// Widget kinds by layout type code.
enum : uint8_t {
    WT_BITMAP_BUTTON = 0,
    WT_TEXT_BUTTON = 1,
    WT_MIXED_BUTTON = 2,
    WT_EXPANDABLE_BUTTON = 3,
    WT_INPUT_FIELD = 4,
    WT_LABEL = 5,
    WT_RECT = 6,
    WT_NONE = 7,
    WT_TEXT_LOG = 8,
    WT_STAMP_ART = 9,
    WT_OBJECT_ART = 10,
    WT_TRACK_ART = 11,
    WT_SCROLL_BAR = 12,
    WT_SPIN_BUTTON = 13,
    WT_SPIN_CONTROL = 14,
    WT_SCROLL_LIST = 15,
    WT_LISTBOX = 16,
    WT_DROP_DOWN = 17,
    WT_RADIO_BOSS = 18,
    WT_TABLE = 19,
    WT_TEXT_LOG2 = 20,
    WT_TOOL_WINDOW = 21,
    WT_SIMPLE_BOSS = 22,
    WT_NUMERIC_FIELD = 23,
    WT_CHAT = 24,
    WT_STAMP_ART2 = 25,
    WT_TEXT_EDITOR = 26,
    WT_TRACK_ART_EX = 27,
    WT_KINDS = 28,
};

// Offsets of the record's fields (the widget kinds read some of them by offset).
enum : int32_t {
    LR_NAME = 0,
    LR_TYPE = 17,
    LR_X = 18,
    LR_Y = 22,
    LR_WIDTH = 26,
    LR_HEIGHT = 30,
    LR_PRIORITY = 34,
    LR_TEXT0 = 38, // eight 17-byte texts at 38 + 17 * n
    LR_VALUE174 = 174,
    LR_VALUE178 = 178,
    LR_VALUES182 = 182,
    LR_FONT = 190,
    LR_TEXT207 = 207,
    LR_TEXT224 = 224,
    LR_DATA241 = 241,
    LR_DATA257 = 257,
    LR_LONGTEXT = 273,
    LR_DATA306 = 306,
    LR_JUSTIFY = 322,
    LR_VALUE326 = 326,
    LR_VALUE330 = 330,
    LR_VALUE334 = 334,
    LR_VALUE338 = 338,
    LR_VALUE342 = 342,
    LR_VALUE346 = 346,
    LR_MEMBER = 350,
    LR_GROUP = 352,
    LR_REL_REF = 354,
    LR_REL_ORIGIN = 356,
    LR_VALUE358 = 358,
};

enum : int16_t {
    REL_LEFT_TOP = 100,
    REL_RIGHT_TOP = 101,
    REL_LEFT_BOTTOM = 102,
    REL_RIGHT_BOTTOM = 103,
    REL_NONE = -1,
};

// One widget's layout record in memory: the file's first 362 bytes, little-endian as on file,
// read and written by offset, followed by the two run-time words, pointer-wide.
struct LayoutRecord {
    uint8_t bytes[LAYOUT_FIELDS_SIZE];
    ActionNode* actions;
    Widget* widget;

    const char* Text(int32_t offset) const { return (const char*)bytes + offset; }
    char* MutableText(int32_t offset) { return (char*)bytes + offset; }
    void SetText(int32_t offset, const char* text, size_t size);
    int32_t I32(int32_t offset) const;
    void SetI32(int32_t offset, int32_t value);
    int16_t I16(int32_t offset) const;
    void SetI16(int32_t offset, int16_t value);
    const char* Name() const { return Text(LR_NAME); }
    uint8_t Type() const { return bytes[LR_TYPE]; }
    int32_t X() const { return I32(LR_X); }
    int32_t Y() const { return I32(LR_Y); }
    int32_t Width() const { return I32(LR_WIDTH); }
    int32_t Height() const { return I32(LR_HEIGHT); }
    int32_t Priority() const { return I32(LR_PRIORITY); }
    // Text n of the eight at 38 (n 0 to 7).
    const char* Text8(int32_t n) const { return Text(LR_TEXT0 + 17 * n); }
    const char* FontName() const { return Text(LR_FONT); }
    int32_t Justification() const { return I32(LR_JUSTIFY); }
    int16_t Member() const { return I16(LR_MEMBER); }
    int16_t Group() const { return I16(LR_GROUP); }
    int16_t RelRef() const { return I16(LR_REL_REF); }
    int16_t RelOrigin() const { return I16(LR_REL_ORIGIN); }
    bool IsEnd() const { return bytes[0] == 0; }
};

// The records of one layout: count includes the terminator record.
struct LayoutRecords {
    LayoutRecord* records;
    int32_t count;
};

// The factory's cursor: a group kind advances it over its members.
struct LayoutCursor {
    LayoutRecord* records;
    int32_t count; // records before the terminator
    int32_t index; // the current record
    LayoutRecord* Current() const { return &records[index]; }
};

typedef void (*ActionHandler)(Workspace* workspace, Widget* widget, intptr_t userData,
                              int32_t value);

// Action tables end with an entry whose name is null.
struct ActionEntry {
    const char* name;
    int32_t code;
    ActionHandler handler;
    intptr_t userData;
};

struct ActionNode {
    int32_t code;
    intptr_t userData;
    ActionHandler handler;
    ActionNode* left;
    ActionNode* right;
};

enum : int32_t {
    ACT_ACTIVATE = 0xAAA0000,
    ACT_FOCUS_GAINED = 0xAAA0001,
    ACT_FOCUS_LOST = 0xAAA0002,
    ACT_PASSIVE_CLICKED = 0xAAA0003,
    ACT_TEXT_CHANGED = 0xAAA0004,
    ACT_BUTTON_PRESSED = 0xAAA1001,
    ACT_BUTTON_SET = 0xAAA1002,
    ACT_BUTTON_RELEASED = 0xAAA1003,
    ACT_BUTTON_RIGHT = 0xAAA1004,
    ACT_SCROLL_CHANGED = 0xAAA2000,
    ACT_RADIO_CHANGED = 0xAAA3000,
    ACT_LIST_SELECTED = 0xAAA4000,
    ACT_LIST_SET = 0xAAA4001,
    ACT_EDITOR_FOCUS_GAINED = 0xAAA5000,
    ACT_EDITOR_FOCUS_LOST = 0xAAA5001,
    ACT_EDITOR_CHANGED = 0xAAA5002,
};

// records: a terminated array (the terminator's name is empty).
bool layoutLoad(Workspace* ws, const char* lytName, const ActionEntry* actions, LayoutRecords* out);
bool layoutBuild(Workspace* ws, LayoutRecord* records, const ActionEntry* actions);
void layoutUnbuild(Workspace* ws, LayoutRecord* records);
void layoutFree(Workspace* ws, LayoutRecords* records);
// Reads a ".lyt" image (header and records, converting the 338-byte form); the records are
// terminated, their texts too; false with the loader's message for a damaged image.
bool layoutParseImage(const uint8_t* data, size_t size, LayoutRecords* out);
LayoutRecord* layoutFindRecord(LayoutRecord* records, const char* name);
int32_t layoutCountRecords(const LayoutRecord* records);
void layoutPlaceRelative(LayoutRecord* records, Workspace* ws);
Widget* widgetCreate(LayoutCursor* cursor);
// Replaces a kind's maker, returning the old one: the 3D world gives the makers of its view
// kinds at start, and tests build their own kinds through it.
typedef Widget* (*WidgetMaker)(LayoutCursor* cursor);
WidgetMaker widgetSetMaker(int32_t code, WidgetMaker maker);
bool actionBind(LayoutRecord* records, const ActionEntry* entry);
void actionFire(Workspace* ws, LayoutRecord* record, int32_t code, int32_t value);
void actionFreeTree(ActionNode* root);

// Shared defaults for widget and style tables.
void uiNoOp();

// =========================================================================================
// Windows, workspaces, dialogs and the widget base
// =========================================================================================

typedef uint8_t (*WorkspaceOpenFn)(Workspace* ws);
typedef void (*WorkspaceCloseFn)(Workspace* ws);
typedef void (*WorkspaceIdleFn)(Workspace* ws);

// A screen's or dialog's static description.
struct ScreenDescriptor {
    const char* winName;
    WindowDescription* description;
    const ActionEntry* actions;
    const char* lytName;
    LayoutRecord* builtIn;
    WorkspaceOpenFn onOpen;
    WorkspaceCloseFn onClose;
};

// The window's sprite: draws the style and holds the child manager of the window's widgets.
class WindowSprite : public Sprite {
public:
    WindowSprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t nodes,
                 WindowStyle* style);
    ~WindowSprite() override;
    void MarkDirty() override;
    void Hide() override;
    void MoveNow(int32_t x, int32_t y) override;
    void ResizeNow(int32_t width, int32_t height) override;
    bool Valid() const override;
    void Draw() override;
    void SetManager(SprMgr* m) override;
    void InvalidateForPage(int32_t page) override;
    bool ChildDirty() override;
    bool WidenOver(Rect* r) const override;
    void MarkChanged(int32_t page) override;
    bool ManageWidget(Sprite* s, Widget* w);
    void UnmanageWidget(Sprite* s);
    Sprite* SpriteAtPoint(int32_t x, int32_t y);
    Widget* WidgetAtPoint(int32_t x, int32_t y);

    WindowStyle* style;
    SprMgr child;
};

class Window {
public:
    explicit Window(WindowDescription* description);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void Idle() = 0;
    virtual int32_t HandleEvent(UiEvent* e) {
        (void)e;
        return UI_NOT_HANDLED;
    }
    virtual void Activate();
    virtual void Deactivate();
    virtual void Hide();
    virtual void Show();
    virtual void Move(UiPoint p);
    virtual bool Open();
    virtual void Close();

    const char* Name() const { return description ? description->name : ""; }
    Rect GetRect() const { return sprite.GetRect(); }

    WindowSprite sprite;
    uint8_t constructed = 0;
    uint8_t active = 0;
    WindowStyle* style;
    int32_t x, y;
    WindowDescription* description;
    uint8_t deleted = 0;
};

class Workspace : public Window {
public:
    explicit Workspace(ScreenDescriptor* d);
    ~Workspace() override;

    void Idle() override;
    int32_t HandleEvent(UiEvent* e) override {
        (void)e;
        return UI_NOT_HANDLED;
    }
    bool Open() override;
    void Close() override;
    virtual bool AddWidget(Widget* w);
    virtual bool RemoveWidget(Widget* w);
    virtual bool DeleteWidget(Widget* w);
    virtual Widget* FindWidget(const char* name);
    virtual void FireAction(LayoutRecord* record, int32_t code, int32_t value);
    virtual void QueuedHide(Widget* w);
    virtual void QueuedShow(Widget* w);

    void AddTickWidget(Widget* w);
    bool Resize(int32_t width, int32_t height);
    void GetSize(int32_t* width, int32_t* height) const;
    void SetIdleHook(WorkspaceIdleFn fn) { idleHook = fn; }
    bool IsOpen() const { return open != 0; }
    LayoutRecord* Records() const { return records; }

    // Typed lookups by layout name (without regard to case); false and null otherwise.
    bool GetBitmapButton(Widget** out, const char* name);
    bool GetTextButton(Widget** out, const char* name);
    bool GetMixedButton(Widget** out, const char* name);
    bool GetButton(Widget** out, const char* name);
    bool GetInputField(Widget** out, const char* name);
    bool GetLabel(Widget** out, const char* name);
    bool GetStampArt(Widget** out, const char* name);
    bool GetObjectArt(Widget** out, const char* name);
    bool GetTrackArt(Widget** out, const char* name);
    bool GetScrollBar(Widget** out, const char* name);
    bool GetSpinButton(Widget** out, const char* name);
    bool GetSpinControl(Widget** out, const char* name);
    bool GetScrollList(Widget** out, const char* name);
    bool GetListbox(Widget** out, const char* name);
    bool GetDropDown(Widget** out, const char* name);
    bool GetRadioBoss(Widget** out, const char* name);
    bool GetTable(Widget** out, const char* name);
    bool GetSimpleBoss(Widget** out, const char* name);
    bool GetChatWidget(Widget** out, const char* name);
    bool GetTextEditor(Widget** out, const char* name);
    bool GetTrackArtEx(Widget** out, const char* name);
    // The widget of the named record when its type code is one of codes.
    bool GetTyped(Widget** out, const char* name, const uint8_t* codes, int32_t count);

    WorkspaceIdleFn idleHook = nullptr;
    uint8_t open = 0;
    uint8_t opened = 0;
    const char* lytName = nullptr;
    LayoutRecord* records = nullptr; // loaded or built-in, terminated
    const ActionEntry* actions = nullptr;
    WorkspaceOpenFn onOpen = nullptr;
    WorkspaceCloseFn onClose = nullptr;
    UiList<Widget> widgets;
    uint8_t recordsLoaded = 0; // records came from a ".lyt" file and are freed on close
    int32_t recordCount = 0;
};

class Dialog : public Workspace {
public:
    explicit Dialog(ScreenDescriptor* d);
    ~Dialog() override;

    void Activate() override;
    void Deactivate() override;
    int32_t HandleEvent(UiEvent* e) override;
    bool AddWidget(Widget* w) override;
    bool RemoveWidget(Widget* w) override;
    virtual void SetFocus(Widget* w);
    virtual void SetPassKeys(bool on) { passKeys = on ? 1 : 0; }
    virtual void SetPointerWidget(Widget* w);
    virtual bool KeyFilter(UiEvent* e) {
        (void)e;
        return false;
    }
    virtual bool FocusAtPoint(UiEvent* e);
    // The widget that takes the keys while nothing has the focus (a box's one entry field,
    // after a click beside it); null for none.
    void SetKeyHome(Widget* w) { keyHome = w; }

    Widget* focus = nullptr;
    Widget* pointer = nullptr;
    Widget* savedFocus = nullptr;
    Widget* keyHome = nullptr;
    uint8_t passKeys = 1;
};

// The base of every control bound to a layout record.
class Widget {
public:
    // Copies x and y from the record and links the record and the widget both ways.
    explicit Widget(LayoutRecord* record);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual int32_t HandleEvent(UiEvent* e) = 0;
    virtual void PointerEnters() { pointerInside = 1; }
    virtual void PointerLeaves() { pointerInside = 0; }
    virtual void FocusGained();
    virtual void FocusLost(Widget* newFocus);
    virtual bool MoveFocusBackAfterKey() { return false; }
    virtual bool DropFocusAfterKey() { return false; }
    // A part that pops up over the screen (an open drop-down list) and that Escape closes
    // before the screen sees the key; true when it closed.
    virtual bool EscapeCloses() { return false; }
    virtual void SetOwner(Workspace* ws) { owner = ws; }
    virtual void Attach();
    virtual void SetValue(int32_t value) { (void)value; }
    virtual void SetText(const char* text) { (void)text; }
    // The widget's value (0 for the base, which writes 0).
    virtual int32_t GetValue(int32_t* out) {
        if (out) *out = 0;
        return 0;
    }
    virtual const char* GetText() { return ""; }
    virtual void Enable() { enabled = 1; }
    virtual void Disable() { enabled = 0; }
    // On the main thread disable/enable and hide/show the sprite; elsewhere posted.
    virtual void Hide();
    virtual void Show();

    // On the main thread marks the sprite dirty; elsewhere posts a dirty event.
    void Redraw();
    void RequestTicks();
    // What Hide and Show do on the main thread (queued hides and shows run these).
    void HideNow();
    void ShowNow();
    // True when w is this widget's group controller, or that one's, and so on.
    bool InGroupOf(const Widget* boss) const;
    void FireAction(int32_t code, int32_t value);
    const char* Name() const { return record ? record->Name() : ""; }
    uint8_t Type() const { return record ? record->Type() : (uint8_t)WT_NONE; }

    Widget* group = nullptr;
    uint8_t pointerInside = 0;
    uint8_t hasFocus = 0;
    Workspace* owner = nullptr;
    LayoutRecord* record;
    Sprite* sprite = nullptr;
    uint8_t enabled = 0;
    uint8_t destroyed = 0;
    int32_t x, y;
};

Dialog* dialogCreate(ScreenDescriptor* d);
bool dialogPopup(ScreenDescriptor* d);

// The standard dialogs (made at WinUtilsBegin).
bool dialogsBegin();
void dialogsEnd();

// =========================================================================================
// The window manager and the run loop
// =========================================================================================

typedef void (*WmIdleFn)();
typedef void (*WmKeyFn)(UiEvent* e);

struct TickEntry {
    Workspace* workspace;
    intptr_t data;
};

struct WindowManager {
    Sprite* cursor = nullptr;
    Workspace* active = nullptr;
    WmIdleFn idle = nullptr;
    WmKeyFn unhandledKey = nullptr;
    uint8_t ok = 0;
    uint8_t quit = 0;
    uint8_t modal = 0;
    UiList<Workspace> focus;
    UiList<TickEntry> ticks;
};

bool WinUtilsBegin(int32_t mouseWidth, int32_t mouseHeight, int32_t pages);
void WinUtilsEnd();
WindowManager* wmGet();

void wmSetIdleCallback(WmIdleFn fn);
WmIdleFn wmGetIdleCallback();
void wmSetKeyCallback(WmKeyFn fn);
void wmSetModal();
void wmClearModal();
bool wmIsModal();
WindowManager* wmQuit();
void wmSetRenderEnabled(bool on);
bool wmRenderEnabled();

void wmSetCursor(Sprite* s);
Sprite* wmGetCursor();
void wmHideCursor();
void wmShowCursor();

bool wmOpenWindow(Workspace* ws);
bool wmCloseWindow(Workspace* ws);
bool wmBringToFront(Workspace* ws);
void wmShowWindow(Workspace* ws);
void wmHideWindow(Workspace* ws);
void wmAddTick(Workspace* ws, intptr_t data);
Workspace* wmActive();
bool wmIsOpen(const Workspace* ws);

int32_t wmRun();
// Hands the main window's waiting system messages to its procedure. A key press that would
// not fit the key queue stays waiting until the queue has been read: none is dropped.
void wmPumpMessages();
void wmDispatchEvent(UiEvent* e);
bool wmHandleFrameClick(UiEvent* e);
void wmDragWindow(Workspace* ws);
// One pass of a loop that owns the mouse outside the run loop (held-button menus): one
// message pumped, the mouse read, the idle callbacks run and, with rendering on, the frame
// drawn with the cursor at the mouse.
void wmHoldPass();

// Passes that skip the tick wait (the title screen sets it).
extern int32_t wmSkipTickWaits;

// What the run loop and the list box ask of the shell above the library. The shell installs
// its own before the first UI call; the defaults answer as the shell does before it has a
// tick thread or a screen (the library's own tests): the loop paces itself by a short sleep,
// no workspace is active and the main menu is not loaded.
struct UiShellHooks {
    uint32_t (*waitForTick)(void);       // blocks until the next tick is due
    void (*presentedFrame)(void);        // counts a frame the loop has drawn
    Workspace* (*activeWorkspace)(void); // the current screen's workspace, or null
    bool (*mainMenuLoaded)(void);        // a dirty event for another workspace is then an error
    // A selection past the end of a list: logs it with the shell's view of the screen.
    void (*listSelectionError)(int32_t limit, int32_t index, const void* object);
};
extern UiShellHooks g_uiShellHooks;

// True on the main thread: the shell's answer, the thread that began the UI library, or
// inside a run loop (which runs only there).
bool uiOnMainThread();

// The widget kinds and the standard dialogs live in their own header; including ui.h
// gives the whole library.
#include "ui/ui_widgets.h"

#endif
