// Widget lookups and small widget helpers shared by the screens.
#include "screens/screens_find.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Lookups write straight into the caller's widget pointers and log a miss, while the widget
// helpers below tolerate null, so a screen can pass them the result of a failed lookup. File
// dialogs go through a replaceable function table.
bool screenFind(Workspace* ws, const WidgetFind& f, const char* where) {
    if (ws && (ws->*f.get)(f.out, f.name)) return true;
    *f.out = nullptr;
    _Error("Find(%s) failed in %s\n", f.shown ? f.shown : f.name, where);
    return false;
}

bool screenFindAll(Workspace* ws, const WidgetFind* finds, size_t count, const char* where) {
    // Stopping at a miss leaves the out pointers of later entries untouched, so they may still
    // hold old values.
    for (size_t i = 0; i < count; ++i)
        if (!screenFind(ws, finds[i], where)) return false;
    return true;
}

void widgetSetShown(Widget* w, bool shown) {
    if (!w) return;
    if (shown)
        w->Show();
    else
        w->Hide();
}

void widgetSetEnabled(Widget* w, bool enabled) {
    if (!w) return;
    if (enabled)
        w->Enable();
    else
        w->Disable();
}

bool widgetShown(const Widget* w) {
    return w && w->sprite && w->sprite->IsVisible();
}

void widgetPrintf(Widget* w, const char* format, ...) {
    if (!w) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    w->SetText(text);
}

int32_t widgetValue(Widget* w) {
    if (!w) return -1;
    // Stays the result if GetValue writes nothing.
    int32_t v = -1;
    w->GetValue(&v);
    return v;
}

void widgetBindStoreValue(Widget* w, void* record, const WidgetBinding* row) {
    if (!w || !record || !row) return;
    widgetBindStore(w, record, row);
    // Only an integer bound to a mixed button is normalised, after the ordinary store: a stored 2
    // becomes 1, and 0 stays 0.
    if (w->Type() != WT_MIXED_BUTTON || row->type != BIND_INT_VALUE) return;
    uint8_t* field = static_cast<uint8_t*>(record) + row->offset;
    int32_t v;
    memcpy(&v, field, sizeof v);
    v = v != 0;
    memcpy(field, &v, sizeof v);
}

ScreenFileBoxes screenFileBoxesStandard(void) {
    return ScreenFileBoxes{FileSaveBox, FileNewBox, FileDeleteBox, FileNewRadioBox};
}

ScreenFileBoxes g_screenFileBoxes = screenFileBoxesStandard();
