// The UI library's widgets: every kind a layout can make, and the standard dialogs.
// Included by ui/ui.h; include that instead.
#ifndef UI_UI_WIDGETS_H
#define UI_UI_WIDGETS_H

#include "ui/ui.h"

// =========================================================================================
// Widgets: the kinds that layouts make, and the standard dialogs
// =========================================================================================

class Scroller;
class ScrollBoss;
class ScrollBar;
class InputField;
class Listbox;
class ListBoxSprite;
class ScrollList;
class Button;
class ChatBuffer;

// Clickable widgets start enabled; fire-activate fires 0xAAA0000 with 0.
class Control : public Widget {
public:
    explicit Control(LayoutRecord* record);
    void FireActivate() { FireAction(ACT_ACTIVATE, 0); }
};

// ---- buttons ----

enum : int32_t {
    BUTTON_HIGHLIGHT = 1,
    BUTTON_PRESSED = 2,
    BUTTON_PUSH = 0,
    BUTTON_RADIO = 1,
    BUTTON_TOGGLE = 2,
};

// One state machine for pointer, key and focus handling; the kinds only show a state.
class Button : public Control {
public:
    explicit Button(LayoutRecord* record);
    int32_t HandleEvent(UiEvent* e) override;
    void PointerEnters() override;
    void PointerLeaves() override;
    void FocusGained() override;
    void FocusLost(Widget* newFocus) override;
    void Attach() override;
    void Enable() override;
    void Disable() override;
    virtual void ShowState(int32_t state) = 0;

    // Turns the button on (0xAAA1002); 1 when it changed, 0 when it was already pressed.
    int32_t SetPressed();
    // As SetPressed, then 0xAAA1001.
    int32_t Press();
    // Turns it off (0xAAA1003) when pressed.
    void Release();
    bool IsPressed() const { return (state & BUTTON_PRESSED) != 0; }

    int32_t state = 4; // a value no real state has: the first change always draws
    int32_t shown = 0;
    int32_t hotKey = 0;
    int32_t behaviour = 0;
    uint8_t focused = 0;
    uint8_t made = 0; // sprite and pictures were made (the destructor frees them)

protected:
    void ShowNow();
    void SetStateShown(int32_t s);
    // Pressed by the user: on (0xAAA1002, 0xAAA1001); a toggle also off again (0xAAA1003).
    void TurnOn();
    void Flip();
};

class BitmapButton : public Button {
public:
    explicit BitmapButton(LayoutRecord* record);
    ~BitmapButton() override;
    void ShowState(int32_t state) override;
    Bitmap* normal = nullptr;
    Bitmap* highlighted = nullptr;
    Bitmap* selected = nullptr;
    Bitmap* grayed = nullptr;
};

class TextButton : public Button {
public:
    explicit TextButton(LayoutRecord* record);
    void ShowState(int32_t state) override;
    void SetText(const char* text) override;
    TextSprite* Text() const { return static_cast<TextSprite*>(sprite); }
};

enum { MIXED_CAPTION_MAX = 63 };

class MixedButtonSprite : public Sprite {
public:
    MixedButtonSprite(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t justification,
                      const char* caption, Bitmap* picture);
    void Place(int32_t x, int32_t y) override;
    void Draw() override;
    void SetFont(const char* fontName);
    void SetColor(const char* colourName);
    void SetPicture(Bitmap* b);
    void SetCaption(const char* text);
    void Layout();

    Bitmap* picture;
    Font* font = nullptr;
    const char* colour = nullptr;
    char caption[MIXED_CAPTION_MAX + 1] = {};
    int32_t dx, dy, justification, anchorX, anchorY;
};

class MixedButton : public Button {
public:
    explicit MixedButton(LayoutRecord* record);
    ~MixedButton() override;
    void ShowState(int32_t state) override;
    void SetValue(int32_t value) override;
    void SetText(const char* text) override;
    int32_t GetValue(int32_t* out) override;
    MixedButtonSprite* Mixed() const { return static_cast<MixedButtonSprite*>(sprite); }
    Bitmap* normal = nullptr;
    Bitmap* highlighted = nullptr;
    Bitmap* selected = nullptr;
    Bitmap* grayed = nullptr;
    Bitmap* fifth = nullptr; // disabled and checked
};

class ExpandableButtonSprite : public Sprite {
public:
    ExpandableButtonSprite(int32_t x, int32_t y, int32_t dx, int32_t dy, Font* font,
                           Bitmap* picture, const char* caption);
    void Draw() override;
    const char* caption;
    Font* font;
    const char* colour = nullptr;
    Bitmap* picture;
    int32_t dx, dy;
};

class ExpandableButton : public Button {
public:
    explicit ExpandableButton(LayoutRecord* record);
    ~ExpandableButton() override;
    void ShowState(int32_t state) override;
    // Keeps a copy of the caption; the pictures keep their width.
    void SetText(const char* text) override;
    ExpandableButtonSprite* Expandable() const {
        return static_cast<ExpandableButtonSprite*>(sprite);
    }
    char caption[TEXT_SPRITE_MAX + 1] = {};
    Bitmap* normal = nullptr;
    Bitmap* highlighted = nullptr;
    Bitmap* selected = nullptr;
    Bitmap* grayed = nullptr;
};

// ---- text input fields ----

enum : int32_t {
    INPUT_FILTER_NONE = 0,
    INPUT_FILTER_ALNUM = 100,
    INPUT_FILTER_ALPHA = 101,
    INPUT_FILTER_NUMBER = 102,
    // Set by code only, never read from a layout: letters, digits and "_".
    INPUT_FILTER_FILE_NAME = 103
};

// Longer maximum lengths in a layout are damage; the field is cut to this.
enum { INPUT_MAX_LENGTH = 1024 };

class InputFieldSprite : public TextSprite {
public:
    InputFieldSprite(LayoutRecord* r, int32_t maxLength);
    ~InputFieldSprite() override;
    void Place(int32_t x, int32_t y) override;
    void Draw() override;
    void Layout() override;
    // Width of the first count characters as drawn (stars in password mode).
    int32_t WidthOf(const char* text, int32_t count) const;
    // Where the cursor bar goes after count characters of the edited text; -1 hides it.
    void PlaceCursor(int32_t count);
    UiPoint Origin() const;

    char* edit = nullptr; // maximum length + 1
    int32_t maxLength;
    uint32_t background;
    uint32_t cursorColour;
    int32_t offsetX, offsetY;
    int32_t cursorPixel = -1;
    uint8_t editing = 0;
    uint8_t password = 0;
    uint8_t selected = 0; // the whole edited text is selected (drawn highlighted)
    const char* suffix;
    const char* prefix;
    int32_t suffixWidth = 0, prefixWidth = 0;
    int32_t widthLimit;
    int32_t recordX, recordY;
};

class InputField : public Control {
public:
    explicit InputField(LayoutRecord* record);
    ~InputField() override;
    int32_t HandleEvent(UiEvent* e) override;
    void FocusGained() override;
    void FocusLost(Widget* newFocus) override;
    bool MoveFocusBackAfterKey() override { return moveOn != 0; }
    bool DropFocusAfterKey() override { return dropFocus != 0; }
    void SetOwner(Workspace* ws) override;
    void Attach() override;
    void SetText(const char* text) override;
    const char* GetText() override { return GetTextPointer(); }
    int32_t GetValue(int32_t* out) override;
    void Enable() override;
    void Disable() override;
    virtual const char* GetTextPointer() { return stored ? stored : ""; }
    virtual void FireEnter();
    // Inserts the key's character at the cursor; 1 when inserted.
    virtual int32_t InsertKey(int32_t key, int32_t modifiers);
    // Removes the character at position; 1 when removed (positions outside the text: 0).
    virtual int32_t DeleteChar(int32_t position);

    int32_t StoreText();
    void SetPasswordMode();
    void SetWidth(int32_t w);
    bool IsPassive() const { return passive != 0; }
    void SetPassive(bool on) { passive = on ? 1 : 0; }
    const char* EditedText() const;
    InputFieldSprite* Field() const { return static_cast<InputFieldSprite*>(sprite); }

    int32_t maxLength = 0;
    int32_t length = 0;
    int32_t cursor = 0;
    char* stored = nullptr;
    uint8_t typingStarted = 0;
    int32_t passive = 0;
    uint8_t moveOn = 0, dropFocus = 0;
    int32_t enterStyle = 0;
    int32_t blink = 5;
    uint8_t cursorShown = 1;
    int32_t filter = INPUT_FILTER_NONE;
    // A number field (and a field told so: a file box's name) selects its whole text when it
    // gains the focus, so that the next key replaces it; the press that gave the focus keeps
    // the selection, a later one places the cursor.
    bool SelectsOnFocus() const { return selectOnFocus && !passive; }
    void SetSelectOnFocus(bool on) { selectOnFocus = on ? 1 : 0; }
    bool IsSelected() const { return sprite && Field()->selected; }
    uint8_t selectOnFocus = 0;
    uint8_t focusClick = 0;

protected:
    bool KeyProcedure(int32_t key, int32_t flags);
    // The key on a selected value; true when it did all there was to do.
    bool SelectionKey(int32_t key, int32_t flags);
    void Select(bool on);
    bool FilterAccepts(int32_t position, int32_t c) const;
    void CopyIn(const char* text);
};

// A number with two decimals, exchanged as a count of hundredths.
class NumericField : public InputField {
public:
    explicit NumericField(LayoutRecord* record);
    ~NumericField() override;
    void SetText(const char* text) override;
    const char* GetTextPointer() override;
    char* work = nullptr; // maximum length + 3
};

// ---- group controllers ----

enum { BOSS_MAX_MEMBERS = 150 };

class Boss : public Widget {
public:
    explicit Boss(LayoutRecord* record);
    ~Boss() override;
    int32_t HandleEvent(UiEvent*) override { return UI_NOT_HANDLED; }
    void Enable() override;
    void Disable() override;
    void Hide() override;
    void Show() override;
    virtual bool AllAttached() const;
    virtual void MemberAction(Workspace* ws, Widget* member, int32_t code, int32_t value) = 0;
    // Takes the member into the group; false when the group is full.
    virtual bool Hire(Widget* member);
    // Binds the member's action code to this group's member action.
    bool Relay(Widget* member, int32_t code);
    bool IsMember(const Widget* w) const;
    int32_t MemberIndex(const Widget* w) const;

    Widget* members[BOSS_MAX_MEMBERS] = {};
    int32_t memberCount = 0;
};

class SimpleBoss : public Boss {
public:
    explicit SimpleBoss(LayoutCursor* cursor);
    void MemberAction(Workspace*, Widget*, int32_t, int32_t) override;
};

class RadioBoss : public Boss {
public:
    explicit RadioBoss(LayoutCursor* cursor);
    bool Hire(Widget* member) override;
    void MemberAction(Workspace* ws, Widget* member, int32_t code, int32_t value) override;
    int32_t SetSelection(int32_t n);
    int32_t pressed = -1;
};

// ---- scrolling: scrollers, scroll groups, scroll bars and spin controls ----

class Scroller : public Control {
public:
    explicit Scroller(LayoutRecord* record);
    virtual void SetPosition(int32_t pos) = 0;
    virtual void ScrollBy(int32_t delta) = 0;
    virtual void SetScrollRange(int32_t min, int32_t max) = 0;
    virtual int32_t GetPosition() = 0;
    virtual void GetRange(int32_t* min, int32_t* max) = 0;
    virtual bool InRange(int32_t value) = 0;
    void TellPosition(int32_t pos);
    void TellRange(int32_t min, int32_t max);
    ScrollBoss* scrollBoss = nullptr;
};

// Layout types whose widgets are scrollers.
bool widgetIsScrollable(int32_t type);

class ScrollBoss : public Boss {
public:
    explicit ScrollBoss(LayoutRecord* record);
    // Stores a value in range, positions every scroller but the source, fires 0xAAA2000;
    // 0 ("bonehead move!") for a value out of range.
    virtual int32_t SetValue(Widget* source, int32_t value);
    void SetValue(int32_t value) override;
    int32_t GetValue(int32_t* out) override;
    bool Hire(Widget* member) override;
    virtual bool HireScroller(Scroller* member);
    virtual void Clamp();
    virtual bool InRange(int32_t value) const { return min <= value && value <= max; }
    virtual void SetRange(Widget* source, int32_t min, int32_t max);

    int32_t step, min, max, value = 0;
};

class ScrollBarSprite : public Sprite {
public:
    ScrollBarSprite(LayoutRecord* r, bool horizontal);
    ~ScrollBarSprite() override;
    void ResizeNow(int32_t width, int32_t height) override;
    bool Valid() const override { return Sprite::Valid() && loaded; }
    void Draw() override;
    void SetThumb(int32_t pixels);
    int32_t Length() const;

    Bitmap* thumb = nullptr;
    Bitmap* thumbDown = nullptr;
    Bitmap* back = nullptr;
    Bitmap* back2 = nullptr;
    uint8_t horizontal;
    int32_t thumbLength = 0;
    int32_t trackLength = 0;
    int32_t thumbPos = 0;
    uint8_t thumbShown = 1;
    uint8_t pressedLook = 0;
    uint8_t loaded = 0;
};

class ScrollBar : public Scroller {
public:
    explicit ScrollBar(LayoutRecord* record);
    int32_t HandleEvent(UiEvent* e) override;
    void FocusGained() override;
    void FocusLost(Widget* newFocus) override;
    void Enable() override;
    void Disable() override;
    void SetPosition(int32_t pos) override;
    void ScrollBy(int32_t delta) override;
    void SetScrollRange(int32_t min, int32_t max) override;
    int32_t GetPosition() override { return value; }
    void GetRange(int32_t* mn, int32_t* mx) override;
    bool InRange(int32_t v) override { return min <= v && v <= max; }
    void ResizeHeight(int32_t h);
    // The drag value for a pointer at p pixels along the track (thumb centre offset applied).
    int32_t DragValueAt(int32_t p) const;
    ScrollBarSprite* Bar() const { return static_cast<ScrollBarSprite*>(sprite); }

    uint8_t dragging = 0, grabbed = 0;
    uint8_t horizontal;
    int32_t min, max, value, dragValue;

private:
    void Track(int32_t x, int32_t y);
    void ShowThumb(int32_t v);
    bool NearBar(int32_t x, int32_t y) const;
};

class SpinButton : public Scroller {
public:
    explicit SpinButton(LayoutRecord* record);
    ~SpinButton() override;
    int32_t HandleEvent(UiEvent* e) override;
    void PointerEnters() override;
    void PointerLeaves() override;
    void Enable() override;
    void Disable() override;
    void SetOwner(Workspace* ws) override;
    void SetPosition(int32_t pos) override;
    void ScrollBy(int32_t delta) override { SetPosition(value + delta); }
    void SetScrollRange(int32_t mn, int32_t mx) override;
    int32_t GetPosition() override { return value; }
    void GetRange(int32_t* mn, int32_t* mx) override;
    bool InRange(int32_t v) override { return min <= v && v <= max; }
    void ShowLook();

    int32_t value, step, min, max;
    uint8_t pressed = 0;
    int32_t countdown = 0;
    Bitmap* up = nullptr;
    Bitmap* down = nullptr;
    Bitmap* highlighted = nullptr;
    Bitmap* grayed = nullptr;
};

class SpinControl : public ScrollBoss {
public:
    explicit SpinControl(LayoutCursor* cursor);
    void Clamp() override;
    bool Hire(Widget* member) override;
    bool HireScroller(Scroller* member) override;
    void MemberAction(Workspace* ws, Widget* member, int32_t code, int32_t value) override;
    void Enable() override;
    void Disable() override;
    // The field is no member of the group: it goes with the spinner's own visibility.
    void Hide() override;
    void Show() override;
    void SnapValue(int32_t* value) const;
    InputField* field = nullptr;
};

// ---- lists ----

class ListBoxSprite : public Sprite {
public:
    ListBoxSprite(LayoutRecord* r);
    ~ListBoxSprite() override;
    void Draw() override;
    void Layout();
    // Selects line n; false with the out-of-bounds report for n at or past the count.
    bool Select(int32_t n);
    // Selects the line under a pointer position (dragging); true when it changed.
    bool HitSelect(int32_t y);
    bool Add(const char* text);
    void Clear();
    const char* Line(int32_t n) const;
    bool AllFit() const { return count <= visibleLines; }

    struct Line_ {
        char* text;
        Line_* next;
    };
    Line_* lines = nullptr;
    Line_* last = nullptr;
    int32_t count = 0;
    int32_t selection = 0;
    int32_t firstVisible = 0;
    int32_t visibleLines = 0;
    int32_t maxLines = 0;
    int32_t lineHeight = 0;
    int32_t widthLimit;
    int32_t style;
    int32_t zone = 0;
    Font* font = nullptr;
    const char* normalColour;
    const char* selectedColour;
    uint32_t barColour, background;
    ScrollBar* scrollBar = nullptr;
    int32_t scrollBarWidth = 0;
    InputField* inputField = nullptr;
    int32_t laidVisible = -1, laidWidth = -1;
};

class Listbox : public Scroller {
public:
    explicit Listbox(LayoutRecord* record);
    int32_t HandleEvent(UiEvent* e) override;
    void SetOwner(Workspace* ws) override;
    void SetPosition(int32_t pos) override;
    void ScrollBy(int32_t delta) override;
    void SetScrollRange(int32_t, int32_t) override;
    int32_t GetPosition() override;
    void GetRange(int32_t* mn, int32_t* mx) override;
    bool InRange(int32_t) override;

    void Clear();
    int32_t AddString(const char* text);
    int32_t GetCount() const;
    const char* GetString(int32_t n) const;
    void SetSelection(int32_t n);
    int32_t GetSelection() const;
    void TellGroup();
    ListBoxSprite* List() const { return static_cast<ListBoxSprite*>(sprite); }

    uint8_t dragging = 0;
};

class ScrollList : public ScrollBoss {
public:
    explicit ScrollList(LayoutCursor* cursor);
    bool Hire(Widget* member) override;
    void MemberAction(Workspace* ws, Widget* member, int32_t code, int32_t value) override;
    void SetRange(Widget* source, int32_t min, int32_t max) override;
    void Attach() override;
    void Hide() override;
    void Show() override;
    void SetValue(int32_t n) override { SetSelection(n); }
    int32_t SetValue(Widget* source, int32_t v) override { return ScrollBoss::SetValue(source, v); }
    int32_t GetValue(int32_t* out) override;

    void Clear();
    int32_t AddString(const char* text);
    const char* GetString(int32_t n) const;
    void SetSelection(int32_t n);
    int32_t GetSelection() const;
    void FocusList();
    void ClickList();

    Listbox* list = nullptr;
    uint8_t shown = 1;
    uint8_t allFit = 0;
    Widget* firstMember = nullptr; // the first member built, hired or not
    ScrollBar* bar = nullptr;      // the first vertical scroll bar among the members
};

// ---- chat ----

enum { CHAT_NAME_MAX = 16, CHAT_TEXT_MAX = 80, CHAT_ENTRIES = 51, CHAT_KEPT = 50 };

#pragma pack(push, 1)
struct ChatEntry {
    char name[CHAT_NAME_MAX + 1];
    char text[CHAT_TEXT_MAX + 1];
    int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(ChatEntry) == 102);

// The one ring of chat and notice lines that every chat box shows.
class ChatBuffer {
public:
    ChatBuffer();
    ~ChatBuffer();
    // Control characters are dropped; the count afterwards.
    int32_t Add(const char* name, const char* text, int32_t value);
    void Clear();
    // -1 the newest, 0 the oldest, up to count - 1; false for any other index.
    bool Get(int32_t index, ChatEntry* out);
    int32_t Count() const { return count; }

    ChatEntry entries[CHAT_ENTRIES] = {};
    int32_t writeIndex = 0, oldest = 0, lastRead = 0, count = 0;
    uint8_t usable = 0;
};
ChatBuffer& chatBuffer();

class ChatWidgetSprite : public Sprite {
public:
    ChatWidgetSprite(LayoutRecord* r, bool fading);
    ~ChatWidgetSprite() override;
    void Draw() override;
    void ResizeNow(int32_t width, int32_t height) override;
    void AddMessage(const char* name, const char* text, int32_t value);
    void ScrollDownOne();
    void ScrollUpOne();
    void ComputeVisible();

    ChatBuffer* buffer;
    Font* font;
    int32_t first = 0, end = 0;
    int32_t visibleLines = 0;
    int32_t spacing, nameWidth, nameJustify;
    uint8_t fading, shown;
    Bitmap* clip = nullptr;
};

typedef void (*ChatCaughtUpFn)(void);

class ChatWidget : public Scroller {
public:
    explicit ChatWidget(LayoutRecord* record);
    int32_t HandleEvent(UiEvent* e) override;
    void SetOwner(Workspace* ws) override;
    void SetPosition(int32_t pos) override;
    void ScrollBy(int32_t delta) override;
    void SetScrollRange(int32_t, int32_t) override;
    int32_t GetPosition() override;
    void GetRange(int32_t* mn, int32_t* mx) override;
    bool InRange(int32_t) override;

    void AddMessage(const char* name, const char* text, int32_t value);
    void RestartFade() { countdown = fadePeriod; }
    void TellGroup();
    void SetCaughtUp(ChatCaughtUpFn fn) { caughtUp = fn; }
    ChatWidgetSprite* Chat() const { return static_cast<ChatWidgetSprite*>(sprite); }

    int32_t fadePeriod;
    int32_t countdown = 0;
    ChatCaughtUpFn caughtUp = nullptr;
};

// ---- tables, drop-downs and the tool window ----

// A layout's row capacity beyond TABLE_MAX_LAYOUT_ROWS is a damaged file: its cells alone
// would ask for gigabytes.
enum { TABLE_MAX_COLUMNS = 15, TABLE_COLUMN_SPECS = 24, TABLE_MAX_LAYOUT_ROWS = 8192 };

class TableSprite : public Sprite {
public:
    TableSprite(LayoutRecord* r);
    ~TableSprite() override;
    void Draw() override;
    bool RowVisible(int32_t row) const;

    struct Column {
        int32_t justification, x, cellSize, rows;
        char* cells;
    };
    Column columns[TABLE_MAX_COLUMNS] = {};
    int32_t columnCount = 0;
    int32_t capacity;
    int32_t* states = nullptr;
    int32_t usedRows = 0;
    int32_t firstVisible = 0, visibleRows = 0;
    Font* font;
    int32_t rowHeight;
    const char* colours[4];
    Bitmap* clip = nullptr;
};

class Table : public Scroller {
public:
    explicit Table(LayoutRecord* record);
    int32_t HandleEvent(UiEvent* e) override;
    void SetOwner(Workspace* ws) override;
    int32_t GetValue(int32_t* out) override;
    void SetValue(int32_t n) override { SetSelection(n); }
    void SetPosition(int32_t pos) override;
    void ScrollBy(int32_t delta) override;
    void SetScrollRange(int32_t, int32_t) override;
    int32_t GetPosition() override;
    void GetRange(int32_t* mn, int32_t* mx) override;
    bool InRange(int32_t) override;

    char* GetCellBuffer(int32_t column, int32_t row);
    int32_t GetCellSize(int32_t column, int32_t row) const;
    void SetRowState(int32_t row, int32_t state);
    bool AddColumn(int32_t maxLength, int32_t x, int32_t justification);
    int32_t GetColumnCount() const;
    void SetRowCount(int32_t n);
    void SetUsedRows(int32_t n);
    void SetSelection(int32_t n);
    void TellGroup();
    TableSprite* Grid() const { return static_cast<TableSprite*>(sprite); }

    uint8_t selectable;
    int32_t selection = -1;
    uint8_t dragging = 0;
    int32_t zone = 0;
};

class DropDown : public Boss {
public:
    explicit DropDown(LayoutCursor* cursor);
    void MemberAction(Workspace* ws, Widget* member, int32_t code, int32_t value) override;
    void FocusLost(Widget* newFocus) override;
    void Show() override;
    bool EscapeCloses() override;
    void Open();
    void Close();

    InputField* field = nullptr;
    Button* toggle = nullptr;
    ScrollList* list = nullptr;
    uint8_t open = 0;
};

class ToolWindow;

// A drawing tool the paint shop attaches to a tool window. The six event operations answer
// true when the window must be redrawn.
class ToolWindowTool {
public:
    virtual Sprite* CursorSprite() = 0;
    virtual void Attached(ToolWindow* w) = 0;
    virtual void Detached(ToolWindow* w) = 0;
    virtual bool Tick(ToolWindow* w) = 0;
    virtual bool LeftPress(int32_t x, int32_t y, ToolWindow* w) = 0;
    virtual bool RightPress(int32_t x, int32_t y, ToolWindow* w) = 0;
    virtual bool LeftRelease(int32_t x, int32_t y, ToolWindow* w) = 0;
    virtual bool RightRelease(int32_t x, int32_t y, ToolWindow* w) = 0;
    virtual bool Move(int32_t x, int32_t y, ToolWindow* w) = 0;
    virtual void PointerEntered(ToolWindow* w) = 0;
    virtual void PointerLeft(ToolWindow* w) = 0;

protected:
    ~ToolWindowTool() = default;
};

typedef void (*ToolDrawFn)(Bitmap* picture, int32_t left, int32_t top);
typedef void (*ToolCellHook)(ToolWindow* w, int32_t* cellX, int32_t* cellY);
typedef bool (*ToolKeyHook)(ToolWindow* w, int32_t key, int32_t flags);

class ToolWindowSprite : public Sprite {
public:
    ToolWindowSprite(int32_t x, int32_t y, Bitmap* picture, int32_t granularity, ToolWindow* owner);
    void Draw() override;
    Bitmap* picture;
    ToolDrawFn draw = nullptr;
    ToolWindow* window;
    int32_t granularity;
};

class ToolWindow : public Widget {
public:
    explicit ToolWindow(LayoutRecord* record);
    ~ToolWindow() override;
    int32_t HandleEvent(UiEvent* e) override;
    void PointerEnters() override;
    void PointerLeaves() override;
    void SetOwner(Workspace* ws) override;

    void SetTool(ToolWindowTool* tool);
    void SetDrawCallback(ToolDrawFn fn);
    void SetCellHook(ToolCellHook fn) { cellHook = fn; }
    void SetKeyHook(ToolKeyHook fn) { keyHook = fn; }
    Bitmap* Picture() const { return picture; }

    ToolWindowTool* tool = nullptr;
    Bitmap* picture = nullptr;
    uint8_t pictureLoaded = 0;
    Sprite* savedCursor = nullptr;
    ToolCellHook cellHook = nullptr;
    ToolKeyHook keyHook = nullptr;
    int32_t granularity = 1;
    uint8_t drawn = 0;
};

// ---- the multi-line text editor ----

// A gap buffer of characters.
class EditBuffer {
public:
    EditBuffer() = default;
    ~EditBuffer();
    EditBuffer(const EditBuffer&) = delete;
    EditBuffer& operator=(const EditBuffer&) = delete;
    bool Create(int32_t size, bool growable);
    bool Insert(char c);
    // Direction 0 deletes before the cursor, 1 at it.
    bool Delete(int32_t direction);
    void MoveCursor(int32_t direction, int32_t count);
    void SetCursor(int32_t pos);
    bool Grow(int32_t size);
    // The text in logical order, without a terminating zero; the length.
    int32_t GetText(char* out) const;
    char At(int32_t pos) const;
    void Empty();

    char* buffer = nullptr;
    int32_t capacity = 0;
    int32_t initialCapacity = 0;
    uint8_t growable = 0;
    int32_t shrinkMargin = 0;
    int32_t length = 0;
    int32_t cursor = 0;
    int32_t gapStart = 0, gapEnd = 0, gapSize = 0;
    uint8_t constructed = 0;

private:
    void MoveGapTo(int32_t pos);
    bool Reallocate(int32_t size);
};

class EditorSprite;

struct LineDesc {
    int32_t start;
    int32_t width;
    EditorSprite* owner;
    LineDesc* next;
    LineDesc* prev;
};

class EditorSprite : public Sprite {
public:
    EditorSprite(const Rect& r, int32_t capacity, const char* fontName, int32_t spacing,
                 int32_t justification, int32_t cursorColour, int32_t background,
                 Bitmap* backgroundPicture);
    ~EditorSprite() override;
    bool Valid() const override { return Sprite::Valid() && ready; }
    void Draw() override;
    bool copyDataIn(const char* text, int32_t length);
    bool setHeight(int32_t h);
    int32_t height() const { return GetRect().Height(); }
    void ScrollUp(int32_t k);
    void ScrollDown(int32_t k);
    void PlaceCursorAt(int32_t x, int32_t y);
    void SetColor(const char* colourName);

    // Lines: index of the line holding a text position, its start and end.
    int32_t LineOf(int32_t pos) const;
    int32_t LineStart(int32_t line) const;
    int32_t LineEnd(int32_t line) const;
    int32_t CursorLine() const { return LineOf(buffer.cursor); }
    int32_t PixelX(int32_t line, int32_t pos) const;
    int32_t PositionAt(int32_t line, int32_t x) const;
    // Re-wraps from a line to the end of the text and keeps the cursor's line in view.
    bool Wrap(int32_t fromLine);
    bool ResetLines();
    void ShowCursorLine();
    void ScrollPixels(int32_t p);

    EditBuffer buffer;
    Font* font;
    const char* colour = nullptr;
    int32_t cursorColour;
    int32_t background;
    Bitmap* picture;
    int32_t wrapWidth;
    int32_t justification;
    int32_t spacing;
    int32_t lineHeight;
    int32_t maxVisible;
    LineDesc* lines = nullptr;
    int32_t lineCount = 0;
    int32_t top = 0, bottom = 0;
    uint8_t cursorShown = 0;
    int32_t pixelOffset = 0;
    uint8_t ready = 0;
    Bitmap* clip = nullptr;

private:
    LineDesc* LineAt(int32_t index) const;
    int32_t CharWidth(char c) const;
    void FreeLinesAfter(LineDesc* line);
};

class TextEditor : public Scroller {
public:
    explicit TextEditor(LayoutRecord* record);
    ~TextEditor() override;
    int32_t HandleEvent(UiEvent* e) override;
    void FocusGained() override;
    void FocusLost(Widget* newFocus) override;
    void SetOwner(Workspace* ws) override;
    void SetPosition(int32_t pos) override;
    void ScrollBy(int32_t delta) override;
    void SetScrollRange(int32_t, int32_t) override;
    int32_t GetPosition() override;
    void GetRange(int32_t* mn, int32_t* mx) override;
    bool InRange(int32_t) override;
    void TellGroup();
    void ScrollPixels(int32_t p);
    EditorSprite* Editor() const { return static_cast<EditorSprite*>(sprite); }

    Bitmap* picture = nullptr;
    uint8_t editable;
    int32_t blink = 9;

private:
    bool Key(int32_t key, int32_t flags);
};

// ---- display widgets ----

class ArtWidget : public Widget {
public:
    explicit ArtWidget(LayoutRecord* record) : Widget(record) {}
    int32_t HandleEvent(UiEvent*) override { return UI_NOT_HANDLED; }
    void FocusGained() override {}
    virtual void Nothing() {}
    virtual void ArtRedraw() { Redraw(); }
};

class Label : public ArtWidget {
public:
    explicit Label(LayoutRecord* record);
    void SetText(const char* text) override;
    void Attach() override;
    void Enable() override;
    void Disable() override;
    void UseColour1();
    void UseColour2();
    void UseColour3();
    void UseColour4();
    TextSprite* Text() const { return static_cast<TextSprite*>(sprite); }

private:
    void UseColour(int32_t offset);
};

class RectWidget : public ArtWidget {
public:
    explicit RectWidget(LayoutRecord* record);
};

class StampArt : public ArtWidget {
public:
    explicit StampArt(LayoutRecord* record);
    ~StampArt() override;
    void SetPicture(Bitmap* b);
    void SetPictureKeep(Bitmap* b);
    Bitmap* GetPicture() const { return picture; }
    Bitmap* picture = nullptr;
};

enum { TEXT_LOG_LINES = 1000, TEXT_LOG_WIDTH = 200 };

class TextLogSprite : public Sprite {
public:
    TextLogSprite(LayoutRecord* r);
    ~TextLogSprite() override;
    void Draw() override;
    char (*lines)[TEXT_LOG_WIDTH + 1] = nullptr;
    int32_t writePos = 0, oldest = 0;
    int32_t first = 0, end = 0;
    int32_t stored = 0;
    int32_t visibleLines = 0;
    Font* font;
    const char* colour;
    int32_t spacing;
    Bitmap* clip = nullptr;
};

class TextLog : public Widget {
public:
    explicit TextLog(LayoutRecord* record);
    int32_t HandleEvent(UiEvent* e) override;
    TextLogSprite* Log() const { return static_cast<TextLogSprite*>(sprite); }
};

// The numeric-pad keys act as the keys printed on them unless NumLock is in the flags.
int32_t uiNumpadKey(int32_t key, int32_t flags);

// ---- the standard dialogs ----

enum : int32_t {
    DLG_OK = 0xABE, // OK or Yes
    DLG_NO = 0xABD,
    DLG_CANCEL = 0xABC, // also the answer when the dialog does not exist
    DLG_AGAIN = 0xAC0,  // internal: show the dialog again
};

// The name buffers the file boxes fill hold at least this many bytes unless a size is given.
enum { FILE_BOX_NAME_SIZE = 64 };

void ErrorBox(const char* message);
void ReplayErrorBox(const char* message);
int32_t OkCancelBox(const char* message);
int32_t YesCancelBox(const char* message);
int32_t OkCancelBoxLabeled(const char* message, const char* label);
int32_t YesNoCancelBox(const char* message);
int32_t CancelBox(const char* message);
int32_t FileSaveBox(const char* folder, const char* extension, char* name,
                    size_t nameSize = FILE_BOX_NAME_SIZE);
int32_t FileNewBox(const char* folder, const char* extension, char* name, bool confirmOverwrite,
                   size_t nameSize = FILE_BOX_NAME_SIZE);
int32_t FileDeleteBox(const char* folder, const char* extension, char* name,
                      size_t nameSize = FILE_BOX_NAME_SIZE);
int32_t FileNewRadioBox(const char* folder, const char* extension, char* name, int32_t* radioChoice,
                        bool confirmOverwrite, size_t nameSize = FILE_BOX_NAME_SIZE);
int32_t ReplayFileOpenBox(const char* folder, const char* extension, char* name,
                          size_t nameSize = FILE_BOX_NAME_SIZE);
int32_t ReplayFileSaveBox(const char* folder, const char* extension, char* name,
                          size_t nameSize = FILE_BOX_NAME_SIZE);
int32_t ReplayFileDeleteBox(const char* folder, const char* extension, char* name,
                            size_t nameSize = FILE_BOX_NAME_SIZE);
bool replayDialogsCreate();
void replayDialogsDestroy();
bool dialogIsOpen();
// The standard boxes open in the middle of the screen, or of the part of it a screen names
// (null: the whole screen) so that they leave what the screen shows beside it readable;
// dialogCentre puts a box there. (A popup screen stands where its window description puts
// it.)
void dialogsSetArea(const Rect* area);
void dialogCentre(Workspace* box);
// A file name a player typed that must not become a path or a device.
bool dialogNameRefused(const char* name);
// For test programs that run the UI library without the standard dialogs' files: the
// missing dialogs are logged and dialogsBegin goes on.
void dialogsSetOptional(bool optional);
// ---- end of the widgets' block ----

#endif
