// Workspaces: windows built from a screen descriptor that own the widgets of their layout.
#include "ui/ui_local.h"

// Opens a window by loading or building its layout, finds its widgets by name and type, and takes
// them down again. The constructor only copies the descriptor; Open then takes one of two paths,
// loading records by layout name or building from the built-in ones, and recordsLoaded tells Close
// which way to undo it. Name lookups go through the records, while the widget list holds what
// AddWidget attached, with or without a record. The destructor closes a workspace that is still
// open and deletes the widgets left on the list.
Workspace::Workspace(ScreenDescriptor* d) : Window(d ? d->description : nullptr) {
    if (!constructed || !d) {
        uiError("Window constructor failed!?");
        return;
    }
    lytName = d->lytName;
    records = d->builtIn;
    actions = d->actions;
    onOpen = d->onOpen;
    onClose = d->onClose;
}

Workspace::~Workspace() {
    if (open) Close();
    // Widgets that no layout took down (added by hand, or left by a failed build).
    while (Widget* w = widgets.Front()) {
        // Taken off first, so the loop moves on and neither the sprite manager nor the tick list
        // refers to the widget when it is deleted.
        RemoveWidget(w);
        delete w;
    }
}

void Workspace::Idle() {
    if (idleHook) idleHook(this);
}

// A second call reports an error but returns true and rebuilds nothing. False can mean a failed
// build or an on-open that refused.
bool Workspace::Open() {
    if (open) {
        uiError("Opening Workspace twice.");
        return true;
    }
    Show();
    bool built;
    if (lytName) {
        LayoutRecords loaded{nullptr, 0};
        // A layout name wins over built-in records, which are dropped here.
        records = nullptr;
        built = layoutLoad(this, lytName, actions, &loaded);
        records = loaded.records;
        recordCount = loaded.count;
        recordsLoaded = records != nullptr;
        // Set even when the load failed, so that Close still takes down whatever was made.
        open = 1;
    } else if (records) {
        recordCount = layoutCountRecords(records) + 1;
        built = layoutBuild(this, records, actions);
        open = 1;
    } else {
        uiError("Workspace has no layout");
        built = false;
    }
    // On-close runs only for a workspace whose on-open ran and agreed (or that has none).
    opened = 0;
    if (!built) return false;
    // Only a return of exactly 1 agrees; 0 or 2 makes Open fail.
    opened = onOpen ? (onOpen(this) == 1 ? 1 : 0) : 1;
    return opened != 0;
}

void Workspace::Close() {
    Hide();
    if (!open) return;
    // Cleared before the callback, so a Close called from within it, or any later one, only hides.
    open = 0;
    if (!records) return;
    // Runs before the widgets are taken down, so the callback can still look them up.
    if (onClose && opened) onClose(this);
    if (recordsLoaded) {
        LayoutRecords loaded{records, recordCount};
        layoutFree(this, &loaded);
        // Freed records are forgotten, and the next Open loads them again by name. Built-in
        // records stay for another build.
        records = nullptr;
        recordsLoaded = 0;
    } else {
        layoutUnbuild(this, records);
    }
}

// The widget now belongs to the workspace: if nobody removes it, the destructor deletes it. Group
// controllers have no sprite, hence the test.
bool Workspace::AddWidget(Widget* w) {
    if (!w) return false;
    if (w->sprite) sprite.ManageWidget(w->sprite, w);
    w->SetOwner(this);
    return widgets.Push(w);
}

// Only detaches; the caller then has to delete the widget or add it elsewhere.
bool Workspace::RemoveWidget(Widget* w) {
    if (!w) return false;
    if (w->sprite) sprite.UnmanageWidget(w->sprite);
    w->owner = nullptr;
    // A removed widget gets no more ticks.
    wmRemoveTicks(this, false, (intptr_t)w);
    return widgets.Remove(w);
}

// A widget that is not on the list is not deleted, and the result is false.
bool Workspace::DeleteWidget(Widget* w) {
    if (!RemoveWidget(w)) return false;
    delete w;
    return true;
}

// Searches the records, so a widget added by hand without a record is not found. The result can
// also be null for a record that has no widget.
Widget* Workspace::FindWidget(const char* name) {
    LayoutRecord* r = layoutFindRecord(records, name);
    return r ? r->widget : nullptr;
}

void Workspace::FireAction(LayoutRecord* record, int32_t code, int32_t value) {
    actionFire(this, record, code, value);
}

// Queued from another thread: only widgets still in this workspace are touched.
void Workspace::QueuedHide(Widget* w) {
    if (widgets.Contains(w)) w->Hide();
}

void Workspace::QueuedShow(Widget* w) {
    if (widgets.Contains(w)) w->Show();
}

void Workspace::AddTickWidget(Widget* w) {
    // The widget's address is the tick's data, which is what RemoveWidget matches when it takes
    // the tick away.
    wmAddTick(this, (intptr_t)w);
}

bool Workspace::Resize(int32_t width, int32_t height) {
    if (!style || !style->Resizable()) return false;
    sprite.Resize(width, height);
    // Comes after the sprite's resize, so that relative positions are worked out from the new
    // size.
    layoutPlaceRelative(records, this);
    return true;
}

void Workspace::GetSize(int32_t* width, int32_t* height) const {
    if (width) *width = sprite.GetRect().Width();
    if (height) *height = sprite.GetRect().Height();
}

// Checks the record's type before handing the widget out. Asking GetButton for a label compares
// four codes, matches none, and returns false with *out null.
bool Workspace::GetTyped(Widget** out, const char* name, const uint8_t* codes, int32_t count) {
    *out = nullptr;
    LayoutRecord* r = layoutFindRecord(records, name);
    if (!r || !r->widget) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (r->Type() == codes[i]) {
            *out = r->widget;
            return true;
        }
    }
    return false;
}

// Makes one lookup per line from its list of accepted types. The codes are single bytes, so sizeof
// gives their number.
#define UI_LOOKUP(fn, ...)                                                                         \
    bool Workspace::fn(Widget** out, const char* name) {                                           \
        static const uint8_t codes[] = {__VA_ARGS__};                                              \
        return GetTyped(out, name, codes, (int32_t)sizeof codes);                                  \
    }

// A lookup with one code is exact: GetBitmapButton refuses a mixed button, which GetButton
// accepts.
UI_LOOKUP(GetBitmapButton, WT_BITMAP_BUTTON)
UI_LOOKUP(GetTextButton, WT_TEXT_BUTTON)
UI_LOOKUP(GetMixedButton, WT_MIXED_BUTTON)
UI_LOOKUP(GetButton, WT_BITMAP_BUTTON, WT_TEXT_BUTTON, WT_MIXED_BUTTON, WT_EXPANDABLE_BUTTON)
UI_LOOKUP(GetInputField, WT_INPUT_FIELD)
UI_LOOKUP(GetLabel, WT_LABEL)
UI_LOOKUP(GetStampArt, WT_STAMP_ART, WT_STAMP_ART2)
UI_LOOKUP(GetObjectArt, WT_OBJECT_ART)
UI_LOOKUP(GetTrackArt, WT_TRACK_ART)
UI_LOOKUP(GetScrollBar, WT_SCROLL_BAR)
UI_LOOKUP(GetSpinButton, WT_SPIN_BUTTON)
UI_LOOKUP(GetSpinControl, WT_SPIN_CONTROL)
UI_LOOKUP(GetScrollList, WT_SCROLL_LIST)
UI_LOOKUP(GetListbox, WT_LISTBOX)
UI_LOOKUP(GetDropDown, WT_DROP_DOWN)
UI_LOOKUP(GetRadioBoss, WT_RADIO_BOSS)
UI_LOOKUP(GetTable, WT_TABLE)
UI_LOOKUP(GetSimpleBoss, WT_SIMPLE_BOSS)
UI_LOOKUP(GetChatWidget, WT_CHAT)
UI_LOOKUP(GetTextEditor, WT_TEXT_EDITOR)
UI_LOOKUP(GetTrackArtEx, WT_TRACK_ART_EX)

#undef UI_LOOKUP
