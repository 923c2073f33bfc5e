// The scroll list: a scroll group that binds a list to a scroll bar, hides the bar while
// every line fits, and relays the list's selection actions under its own name.
#include "ui/w_local.h"

ScrollList::ScrollList(LayoutCursor* c) : ScrollBoss(c->Current()) {
    wBuildMembers(this, c, nullptr, [](Boss* b, Widget* w) {
        ScrollList* s = static_cast<ScrollList*>(b);
        // Recorded before hiring, so the first widget in the layout is taken as the list even if
        // it is then refused.
        if (!s->firstMember) s->firstMember = w;
        const uint8_t t = w->Type();
        if (!widgetIsScrollable(t)) return s->Hire(w);
        // The first scroll bar whose record has zero here, meaning a vertical one, becomes the
        // list's bar. Further bars are still hired as scrollers.
        if (t == WT_SCROLL_BAR && !s->bar && w->record->I32(LR_VALUE338) == 0)
            s->bar = static_cast<ScrollBar*>(w);
        return s->HireScroller(static_cast<Scroller*>(w));
    });
    if (!firstMember) {
        uiError("ScrollList: No list!");
        return;
    }
    const uint8_t t = firstMember->Type();
    if (t == WT_LISTBOX) {
        list = static_cast<Listbox*>(firstMember);
        Relay(list, ACT_LIST_SELECTED);
        Relay(list, ACT_LIST_SET);
        // The list sprite needs the bar and its width before Layout runs, so both are filled in
        // first; without a bar the width is 0.
        if (ListBoxSprite* s = list->sprite ? list->List() : nullptr) {
            s->scrollBar = bar;
            s->scrollBarWidth = bar && bar->sprite ? bar->sprite->GetRect().Width() : 0;
            s->laidVisible = -1;
            s->Layout();
        }
    } else if (t != WT_TABLE && t != WT_CHAT && t != WT_TEXT_EDITOR) {
        uiError("ScrollList: list field wrong type");
    }
}

bool ScrollList::Hire(Widget*) {
    uiError("NonScrollable in ScrollList");
    return false;
}

// The relayed code follows the sign of v and not the incoming code: a value of 3 goes out as
// ACT_LIST_SELECTED, and -1 as ACT_LIST_SET.
void ScrollList::MemberAction(Workspace*, Widget* member, int32_t code, int32_t v) {
    if (member != list || (code != ACT_LIST_SELECTED && code != ACT_LIST_SET)) return;
    FireAction(v >= 0 ? ACT_LIST_SELECTED : ACT_LIST_SET, v);
}

void ScrollList::SetRange(Widget* source, int32_t mn, int32_t mx) {
    ScrollBoss::SetRange(source, mn, mx);
    if (mn == mx) {
        // Equal ends mean there is nothing to scroll. The loop starts at 1 because member 0 is the
        // list, which stays visible.
        for (int32_t i = 1; i < memberCount; ++i) members[i]->Hide();
        allFit = 1;
    } else if (shown) {
        for (int32_t i = 1; i < memberCount; ++i) members[i]->Show();
        allFit = 0;
    }
}

void ScrollList::Attach() {
    Widget::Attach();
    // Starts with an empty range, which hides the bar until a larger range is reported. The list
    // is named as the source so that it is not sent this range.
    SetRange(memberCount > 0 ? members[0] : nullptr, 0, 0);
}

void ScrollList::Hide() {
    shown = 0;
    Boss::Hide();
}

void ScrollList::Show() {
    shown = 1;
    // While everything fits, the rest of the method brings back just the first member, so the bar
    // stays hidden.
    if (!allFit) {
        Boss::Show();
        return;
    }
    if (!uiOnMainThread()) {
        Widget::Show();
        return;
    }
    ShowNow();
    enabled = 0;
    if (memberCount > 0) members[0]->Show();
}

// The value of a scroll list is its selected line and not its scroll position; it is -1 without a
// list.
int32_t ScrollList::GetValue(int32_t* out) {
    const int32_t v = GetSelection();
    if (out) *out = v;
    return v;
}

void ScrollList::Clear() {
    if (list) list->Clear();
}

int32_t ScrollList::AddString(const char* text) {
    return list ? list->AddString(text) : 0;
}

const char* ScrollList::GetString(int32_t n) const {
    return list ? list->GetString(n) : nullptr;
}

void ScrollList::SetSelection(int32_t n) {
    if (list) list->SetSelection(n);
}

int32_t ScrollList::GetSelection() const {
    return list ? list->GetSelection() : -1;
}

void ScrollList::FocusList() {
    if (Dialog* d = wDialogOf(list)) d->SetFocus(list);
}

void ScrollList::ClickList() {
    if (!list) return;
    FocusList();
    // The pointer position is made relative to the list's owner: a pointer at x 300 over an owner
    // at x 100 is sent as 200. Just the press is made up here, with no release after it.
    const int32_t ox = list->owner ? list->owner->x : 0, oy = list->owner ? list->owner->y : 0;
    UiEvent e = uiMakeMouseEvent(mouseX() - ox, mouseY() - oy, UI_BUTTON_LEFT, UI_MOUSE_LEFT_DOWN);
    list->HandleEvent(&e);
}
