// The makers the widget factory calls, one per layout type code of this library's kinds.
#include "ui/w_local.h"

// For widgets made from one record: the constructor gets the current record and not the cursor.
// When memory runs out the result is null, which a caller has to test, as DropDown's constructor
// does after widgetCreate.
#define W_MAKER(fn, Kind)                                                                          \
    Widget* fn(LayoutCursor* c) {                                                                  \
        return new (std::nothrow) Kind(c->Current());                                              \
    }
// Passes the cursor itself, so that the constructor can move it over the records that follow.
// DropDown takes the records of its three members this way, and they are used up when the maker
// returns.
#define W_GROUP_MAKER(fn, Kind)                                                                    \
    Widget* fn(LayoutCursor* c) {                                                                  \
        return new (std::nothrow) Kind(c);                                                         \
    }

W_MAKER(wMakeBitmapButton, BitmapButton)
W_MAKER(wMakeTextButton, TextButton)
W_MAKER(wMakeMixedButton, MixedButton)
W_MAKER(wMakeExpandableButton, ExpandableButton)
W_MAKER(wMakeInputField, InputField)
W_MAKER(wMakeLabel, Label)
W_MAKER(wMakeRect, RectWidget)
W_MAKER(wMakeTextLog, TextLog)
W_MAKER(wMakeStampArt, StampArt)
W_MAKER(wMakeScrollBar, ScrollBar)
W_MAKER(wMakeSpinButton, SpinButton)
W_MAKER(wMakeListbox, Listbox)
W_MAKER(wMakeTable, Table)
W_MAKER(wMakeToolWindow, ToolWindow)
W_MAKER(wMakeNumericField, NumericField)
W_MAKER(wMakeChat, ChatWidget)
W_MAKER(wMakeTextEditor, TextEditor)
W_GROUP_MAKER(wMakeSpinControl, SpinControl)
W_GROUP_MAKER(wMakeScrollList, ScrollList)
W_GROUP_MAKER(wMakeDropDown, DropDown)
W_GROUP_MAKER(wMakeRadioBoss, RadioBoss)
W_GROUP_MAKER(wMakeSimpleBoss, SimpleBoss)

#undef W_MAKER
#undef W_GROUP_MAKER
