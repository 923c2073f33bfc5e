// Binding of option-record fields to widgets: the tables of the options, race set-up and
// multiplayer screens, and the loading and storing of a record through one.
#ifndef SCREENS_OPTIONS_OPTIONS_BIND_H
#define SCREENS_OPTIONS_OPTIONS_BIND_H

#include <stdint.h>

class Widget;
class Workspace;

enum BindType : int32_t {
    BIND_END = 0,
    BIND_DETAIL_TEXT = 1,  // detail level as "Auto", "On", "None" or "Off"
    BIND_DETAIL_VALUE = 2, // detail level through the widget's value
    BIND_YESNO_TEXT = 3,   // "ON" or "OFF"
    BIND_INT_TEXT = 4,     // decimal text
    BIND_INT_VALUE = 5,    // the widget's value
    BIND_TEXT = 6,         // the field's text
};
struct WidgetBinding {
    int32_t offset; // byte offset of the field in its record
    const char* widget;
    int32_t type;     // BindType; 0 ends a table
    int32_t size = 0; // text rows: the field's size, terminator included (0: by its offset)
};
// The tables of the options, race set-up and multiplayer screens.
extern const WidgetBinding g_bindSoundOptions[];
extern const WidgetBinding g_bindGraphicsOptions[];
extern const WidgetBinding g_bindControlsOptions[];
extern const WidgetBinding g_bindWeekendMulti[];
extern const WidgetBinding g_bindRaceSetup[];
extern const WidgetBinding g_bindMultiplayer[];
extern const WidgetBinding g_bindRaceBrowser[];

enum { BIND_TEXT_SIZE = 32 };
// The text shown for a field (out holds BIND_TEXT_SIZE bytes).
void widgetBindFormat(char* out, const void* field, int32_t type);
void widgetBindApply(Widget* widget, const void* field, int32_t type);
void widgetBindStore(Widget* widget, void* record, const WidgetBinding* row);
void widgetBindLoad(const void* record, Workspace* workspace, const WidgetBinding* table);
// widgetBindLoad with the widgets found by find (the workspace's FindWidget).
void widgetBindLoadFrom(const void* record, Widget* (*find)(void* context, const char* name),
                        void* context, const WidgetBinding* table);

#endif
