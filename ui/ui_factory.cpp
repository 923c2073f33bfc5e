// The widget factory: one maker per layout type code. Kinds not built yet have no maker and
// are refused with a message; the layout builder then leaves their records without widgets.
#include "ui/ui_local.h"

namespace {

WidgetMaker g_makers[WT_KINDS] = {
    nullptr, // 0 BitmapButton
    nullptr, // 1 TextButton
    nullptr, // 2 MixedButton
    nullptr, // 3 ExpandableButton
    nullptr, // 4 InputField
    nullptr, // 5 Label
    nullptr, // 6 RectWidget
    nullptr, // 7 makes no widget
    nullptr, // 8 TextLog
    nullptr, // 9 StampArt
    nullptr, // 10 ObjectArt
    nullptr, // 11 TrackArt
    nullptr, // 12 ScrollBar
    nullptr, // 13 SpinButton
    nullptr, // 14 SpinControl
    nullptr, // 15 ScrollList
    nullptr, // 16 Listbox
    nullptr, // 17 DropDown
    nullptr, // 18 RadioBoss
    nullptr, // 19 Table
    nullptr, // 20 TextLog
    nullptr, // 21 ToolWindow
    nullptr, // 22 SimpleBoss
    nullptr, // 23 NumericField
    nullptr, // 24 ChatWidget
    nullptr, // 25 StampArt, second variant
    nullptr, // 26 TextEditor
    nullptr, // 27 TrackArtEx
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
    return make(cursor);
}
