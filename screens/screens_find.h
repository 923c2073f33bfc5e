// Small helpers the screens share: widget lookups that name what is missing, and showing,
// enabling and filling widgets that may be absent.
#ifndef SCREENS_SCREENS_FIND_H
#define SCREENS_SCREENS_FIND_H

#include <stddef.h>
#include <stdint.h>

#include "screens/options/options_bind.h"
#include "ui/ui.h"

typedef bool (Workspace::*WidgetGetter)(Widget** out, const char* name);

// One lookup of a screen: the getter, where the widget goes, its layout name and the name
// the failure message gives it (the layout name when null).
struct WidgetFind {
    WidgetGetter get;
    Widget** out;
    const char* name;
    const char* shown;
};

// Looks the widget up; a missing one is logged as "Find(<shown>) failed in <where>" and its
// reference set to null.
bool screenFind(Workspace* ws, const WidgetFind& find, const char* where);
// Every lookup of the table, in order; false at the first one missing.
bool screenFindAll(Workspace* ws, const WidgetFind* finds, size_t count, const char* where);

void widgetSetShown(Widget* widget, bool shown);
void widgetSetEnabled(Widget* widget, bool enabled);
bool widgetShown(const Widget* widget);
// Formatted text into a label, button or field (nothing when the widget is absent).
void widgetPrintf(Widget* widget, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The value of a widget (a list's selection, a group's value); -1 without the widget.
int32_t widgetValue(Widget* widget);
// A widget's value into its record field through a binding row; a check box keeps 0 or 1,
// whatever its checked state reads as.
void widgetBindStoreValue(Widget* widget, void* record, const WidgetBinding* row);

// The file dialogs as the screens ask them (tests answer in their place); the standard
// message boxes are g_screenBoxes.
struct ScreenFileBoxes {
    int32_t (*save)(const char* folder, const char* extension, char* name, size_t size);
    int32_t (*create)(const char* folder, const char* extension, char* name, bool confirm,
                      size_t size);
    int32_t (*erase)(const char* folder, const char* extension, char* name, size_t size);
    int32_t (*createRadio)(const char* folder, const char* extension, char* name,
                           int32_t* choice, bool confirm, size_t size);
};
extern ScreenFileBoxes g_screenFileBoxes;
// The dialogs of the UI library.
ScreenFileBoxes screenFileBoxesStandard(void);

#endif
