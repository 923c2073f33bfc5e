// The widget factory: one maker per layout type code. A kind without a maker is refused with a
// message; the layout builder then leaves its records without widgets. The 3D views' makers
// are given by the 3D world at start.
#include "ui/ui_local.h"
#include "ui/w_local.h"

namespace {

// The deepest standard group is a drop-down holding a scrolling list.
enum { WIDGET_MAX_NESTING = 16 };
thread_local int32_t g_depth = 0;

WidgetMaker g_makers[WT_KINDS] = {
    wMakeBitmapButton,     // 0 BitmapButton
    wMakeTextButton,       // 1 TextButton
    wMakeMixedButton,      // 2 MixedButton
    wMakeExpandableButton, // 3 ExpandableButton
    wMakeInputField,       // 4 InputField
    wMakeLabel,            // 5 Label
    wMakeRect,             // 6 RectWidget
    nullptr,               // 7 makes no widget
    wMakeTextLog,          // 8 TextLog
    wMakeStampArt,         // 9 StampArt
    nullptr,               // 10 ObjectArt, the 3D world's
    nullptr,               // 11 TrackArt, the 3D world's
    wMakeScrollBar,        // 12 ScrollBar
    wMakeSpinButton,       // 13 SpinButton
    wMakeSpinControl,      // 14 SpinControl
    wMakeScrollList,       // 15 ScrollList
    wMakeListbox,          // 16 Listbox
    wMakeDropDown,         // 17 DropDown
    wMakeRadioBoss,        // 18 RadioBoss
    wMakeTable,            // 19 Table
    wMakeTextLog,          // 20 TextLog
    wMakeToolWindow,       // 21 ToolWindow
    wMakeSimpleBoss,       // 22 SimpleBoss
    wMakeNumericField,     // 23 NumericField
    wMakeChat,             // 24 ChatWidget
    wMakeStampArt,         // 25 StampArt, second variant
    wMakeTextEditor,       // 26 TextEditor
    nullptr,               // 27 TrackArtEx, the 3D world's
};

} // namespace

WidgetMaker widgetGetMaker(int32_t code) {
    return code >= 0 && code < WT_KINDS ? g_makers[code] : nullptr;
}

WidgetMaker widgetSetMaker(int32_t code, WidgetMaker maker) {
    if (code < 0 || code >= WT_KINDS || code == WT_NONE) return nullptr;
    WidgetMaker old = g_makers[code];
    g_makers[code] = maker;
    return old;
}

Widget* widgetCreate(LayoutCursor* cursor) {
    if (!cursor || !cursor->records || cursor->index < 0 || cursor->index >= cursor->count)
        return nullptr;
    LayoutRecord* r = cursor->Current();
    const int32_t code = r->Type();
    if (code == WT_NONE || code >= WT_KINDS) {
        uiError("Unrecognized Widget type");
        return nullptr;
    }
    WidgetMaker make = g_makers[code];
    if (!make) {
        _Error("Widget type %d is not available (%s)\n", code, r->Name());
        return nullptr;
    }
    // Groups build their members through here; a damaged layout must not nest them without end.
    if (g_depth >= WIDGET_MAX_NESTING) {
        _Error("Groups nested too deeply (%s)\n", r->Name());
        return nullptr;
    }
    ++g_depth;
    Widget* w = make(cursor);
    --g_depth;
    return w;
}
