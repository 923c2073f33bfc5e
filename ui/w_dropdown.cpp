// The drop-down: an input line, a toggle button and a scroll list that opens below them.
#include "ui/w_local.h"

namespace {

struct MemberSpec {
    uint8_t type;
    const char* none;
    const char* failed;
    const char* wrongType;
    const char* wrongGroup;
};

// The order matters: the constructor takes its records in this order and casts made[0], made[1]
// and made[2] to the matching types.
const MemberSpec kMembers[3] = {
    {WT_INPUT_FIELD, "DropDown: no input control", "DropDown: couldn't create input text",
     "DropDown: wrong type for input field", "DropDown: wrong group id for input field"},
    {WT_BITMAP_BUTTON, "DropDown: no toggle button", "DropDown: couldn't create toggle button",
     "DropDown: button is of wrong type", "DropDown: wrong group id for button"},
    {WT_SCROLL_LIST, "DropDown: no list", "DropDown: couldn't create list control",
     "DropDown: list is of wrong type", "DropDown: wrong group id"},
};

} // namespace

DropDown::DropDown(LayoutCursor* c) : Boss(c->Current()) {
    const int16_t group = record->Group();
    Widget* made[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        const MemberSpec& m = kMembers[i];
        // c->index stands on the last record used. The next one is looked at first and taken only
        // if its type fits, so a stray record is left where it is.
        if (c->index + 1 >= c->count) {
            uiError(m.none);
            return;
        }
        LayoutRecord* r = &c->records[c->index + 1];
        if (r->Type() != m.type) {
            uiError(m.wrongType);
            return;
        }
        if (r->Member() != group) uiError(m.wrongGroup);
        ++c->index;
        Widget* w = widgetCreate(c);
        if (!w) {
            uiError(m.failed);
            return;
        }
        made[i] = w;
        Hire(w);
    }
    // The pointers are set only when all three members exist. Open, Close and MemberAction test
    // them, so a drop-down that failed half-way does nothing there.
    field = static_cast<InputField*>(made[0]);
    toggle = static_cast<Button*>(made[1]);
    list = static_cast<ScrollList*>(made[2]);
    Relay(field, ACT_ACTIVATE);
    Relay(field, ACT_PASSIVE_CLICKED);
    Relay(toggle, ACT_BUTTON_PRESSED);
    Relay(toggle, ACT_BUTTON_RELEASED);
    Relay(list, ACT_LIST_SELECTED);
    Relay(list, ACT_LIST_SET);
    if (list->list && list->list->sprite) {
        ListBoxSprite* s = list->list->List();
        s->inputField = field;
        // InputField::SetWidth ignores a width under seven of the letter W, so beside a very
        // narrow list the field keeps its own.
        field->SetWidth(s->GetRect().Width());
    }
    toggle->Release();
    list->Hide();
}

void DropDown::Open() {
    if (!list || !toggle) return;
    // open is set before Press, so if the button reports the press back through MemberAction, the
    // drop-down isn't opened a second time. Close does the same with Release.
    open = 1;
    toggle->Press();
    list->Show();
    list->FocusList();
}

void DropDown::Close() {
    if (!list || !toggle) return;
    open = 0;
    toggle->Release();
    list->Hide();
}

void DropDown::MemberAction(Workspace*, Widget* member, int32_t code, int32_t value) {
    if (!field || !toggle || !list || !AllAttached()) return;
    if (member == list) {
        // A list without a selection has no line to show: the field keeps its text.
        const char* line = list->GetString(list->GetSelection());
        // ACT_LIST_SET or a negative value only copies the text: no action is passed on and the
        // list stays open or closed as it was.
        if (code == ACT_LIST_SET || value < 0) {
            if (line) field->SetText(line);
            return;
        }
        // Handlers run while the field still shows the old line; the new text and the closing
        // follow after.
        FireAction(ACT_LIST_SELECTED, value);
        if (line) field->SetText(line);
        if (open) Close();
    } else if (member == toggle) {
        if (code == ACT_BUTTON_PRESSED && !open) Open();
        if (code == ACT_BUTTON_RELEASED && open) Close();
    } else if (member == field) {
        if (code == ACT_PASSIVE_CLICKED) {
            if (!open) Open();
            list->ClickList();
        } else if (code == ACT_ACTIVATE && open) {
            Close();
        }
    }
}

bool DropDown::EscapeCloses() {
    if (!open) return false;
    // The focus leaves the list it had (losing it closes the list).
    if (Dialog* d = wDialogOf(this)) d->SetFocus(nullptr);
    if (open) Close();
    return true;
}

void DropDown::FocusLost(Widget* newFocus) {
    Widget::FocusLost(newFocus);
    if (open) Close();
}

void DropDown::Show() {
    if (!uiOnMainThread()) {
        Widget::Show();
        return;
    }
    ShowNow();
    // The list is left out because Open shows it; showing it here would leave it visible with open
    // at 0.
    for (int32_t i = 0; i < memberCount; ++i)
        if (members[i] != list) members[i]->Show();
}
