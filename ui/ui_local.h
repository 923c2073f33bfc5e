// Internals shared by the UI library's files.
#ifndef UI_UI_LOCAL_H
#define UI_UI_LOCAL_H

#include "ui/ui.h"

// Every fixed message of the library goes to the error log as one line.
void uiError(const char* text);

// Case-insensitive name comparison (names of widgets, fonts and colormaps).
bool uiNameEquals(const char* a, const char* b);
// Copies at most size - 1 characters and terminates.
void uiCopyText(char* out, size_t size, const char* text);

// Changes the library folder to the home folder, then to folder; logs the failure.
bool uiToHomeFolder(const char* folder, const char* failure);
// Opens a file of the current library folder whose name came from data: plain names only.
bool uiOpenPlain(file_tag** f, const char* name);

// The window manager (null outside WinUtilsBegin .. WinUtilsEnd).
extern WindowManager* g_wm;

// Counts run loops on this thread: a run loop only ever runs on the main thread.
extern thread_local int32_t t_uiLoopDepth;

// ---- the widget factory: one maker per layout type code; null for code 7, which makes none ----
WidgetMaker widgetGetMaker(int32_t code);

// ---- sprite pages ----
void sprPagesReset();
void sprSetPages(int32_t pages);
void sprAdvancePage();

// ---- tick registrations: those of a workspace (every one when data is 0 and all) ----
void wmRemoveTicks(Workspace* ws, bool all, intptr_t data);

// ---- the UI_EVENT_UI dispatch ----
void wmDispatchUiEvent(UiEvent* e);

// ---- layouts ----
// Forces the terminators of the record's texts (a damaged file must not run past them).
void layoutTerminateTexts(LayoutRecord* r);
// Reads a ".lyt" file from the current library folder.
bool layoutReadFile(const char* name, LayoutRecords* out);

// ---- the draw module's stack depth (tests) ----
int32_t uiDrawDepth();

#endif
