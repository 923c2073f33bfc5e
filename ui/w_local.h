// Internals shared by the widget kinds and the standard dialogs.
#ifndef UI_W_LOCAL_H
#define UI_W_LOCAL_H

#include "ui/ui_local.h"

#include <initializer_list>

#include "platform/os/os.h"

// ---- pictures from "LAYOUT" ----
// Changes to the home folder and then to "LAYOUT", with the library's messages.
bool wToLayoutFolder();
// Opens a file of the current library folder (name case ignored).
bool wOpenFile(file_tag** out, const char* name);

// ---- drawing clipped to a sprite's own rectangle ----
// Text views draw whole lines; a changed sprite is drawn unclipped by its manager, so each
// view clips itself to its rectangle through an instance of the current target.
class SpriteClip {
public:
    SpriteClip(Bitmap** instance, const Rect& r);
    ~SpriteClip();
    SpriteClip(const SpriteClip&) = delete;
    SpriteClip& operator=(const SpriteClip&) = delete;
    bool Ok() const { return ok; }

private:
    DrawTarget target{};
    bool pushed = false;
    bool ok = false;
};
// Frees a clip instance made by SpriteClip.
void wFreeClip(Bitmap** instance);

// Remembers the current font's colour and restores it on leaving.
class FontColourScope {
public:
    explicit FontColourScope(Font* font);
    ~FontColourScope();
    FontColourScope(const FontColourScope&) = delete;
    FontColourScope& operator=(const FontColourScope&) = delete;

private:
    Font* font;
    char saved[17] = {};
    bool had = false;
};

// Selects a named colour of the current font; an empty or absent name keeps the colour.
void wSetColour(const char* name);

// ---- events ----
// True when the point (window coordinates) lies over the widget's sprite, or, without a
// sprite, when the pointer is inside it.
bool wPointerOver(const Widget* w, int32_t x, int32_t y);
// The row of a list or table under a pointer at y while dragging: rows of rowHeight start at
// firstRowTop; zone 1 above them (row 0), zone 2 below the visible rows (the last one).
int32_t wRowUnder(int32_t y, int32_t firstRowTop, int32_t rowHeight, int32_t visibleRows,
                  int32_t* zone);
// The dialog a widget lives in (every workspace the system opens is one).
Dialog* wDialogOf(const Widget* w);

// ---- the factory's makers for the kinds of this library ----
Widget* wMakeBitmapButton(LayoutCursor* c);
Widget* wMakeTextButton(LayoutCursor* c);
Widget* wMakeMixedButton(LayoutCursor* c);
Widget* wMakeExpandableButton(LayoutCursor* c);
Widget* wMakeInputField(LayoutCursor* c);
Widget* wMakeLabel(LayoutCursor* c);
Widget* wMakeRect(LayoutCursor* c);
Widget* wMakeTextLog(LayoutCursor* c);
Widget* wMakeStampArt(LayoutCursor* c);
Widget* wMakeScrollBar(LayoutCursor* c);
Widget* wMakeSpinButton(LayoutCursor* c);
Widget* wMakeSpinControl(LayoutCursor* c);
Widget* wMakeScrollList(LayoutCursor* c);
Widget* wMakeListbox(LayoutCursor* c);
Widget* wMakeDropDown(LayoutCursor* c);
Widget* wMakeRadioBoss(LayoutCursor* c);
Widget* wMakeTable(LayoutCursor* c);
Widget* wMakeToolWindow(LayoutCursor* c);
Widget* wMakeSimpleBoss(LayoutCursor* c);
Widget* wMakeNumericField(LayoutCursor* c);
Widget* wMakeChat(LayoutCursor* c);
Widget* wMakeTextEditor(LayoutCursor* c);

// ---- groups ----
// Builds the run of member records after a group's own record (member number equal to the
// group's number). accept(widget, record) hires it; make(record) may refuse a record before
// it is built (the run ends there, the record gets no widget). The cursor is left on the
// last record looked at.
typedef bool (*BossAcceptFn)(Boss* boss, Widget* member);
typedef bool (*BossCheckFn)(Boss* boss, LayoutRecord* record);
void wBuildMembers(Boss* boss, LayoutCursor* cursor, BossCheckFn check, BossAcceptFn accept);

#endif
