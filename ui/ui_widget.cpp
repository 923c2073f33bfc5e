// The widget base: focus and pointer state, the record link, and drawing requests that the
// tick thread posts to the main thread.
#include "ui/ui_local.h"

// Ties a widget to its layout record, its sprite and its owner, and undoes these links on
// destruction. Hide, Show and Redraw act at once on the main thread; on another thread they queue
// an event that carries the widget's pointer. Focus changes also pass up through the chain of
// groups.
Widget::Widget(LayoutRecord* r) : record(r), x(r ? r->X() : 0), y(r ? r->Y() : 0) {
    if (r) r->widget = this;
}

// The widget owns its sprite: a kind that deletes it itself sets sprite to null first.
Widget::~Widget() {
    if (destroyed) uiError("Widget destructed twice! Allocate from free store?!");
    destroyed = 1;
    if (owner && owner->widgets.Contains(this)) owner->RemoveWidget(this);
    delete sprite;
    sprite = nullptr;
    if (record && record->widget == this) record->widget = nullptr;
}

void Widget::FocusGained() {
    if (enabled) hasFocus = 1;
    if (group && !group->hasFocus) group->FocusGained();
}

// A group keeps the focus while it moves to the group itself or to a widget at any depth inside
// it.
void Widget::FocusLost(Widget* newFocus) {
    hasFocus = 0;
    if (group && !(newFocus && (newFocus == group || newFocus->InGroupOf(group))))
        group->FocusLost(newFocus);
}

bool Widget::InGroupOf(const Widget* boss) const {
    int32_t guard = 0;
    // The limit of 64 steps ends the walk even if the groups form a ring.
    for (const Widget* g = group; g && guard < 64; g = g->group, ++guard)
        if (g == boss) return true;
    return false;
}

void Widget::Attach() {
    if (sprite && record) sprite->SetPriority(record->Priority());
}

// Clearing enabled also keeps a hidden widget from taking the focus in FocusGained.
void Widget::HideNow() {
    enabled = 0;
    if (sprite) sprite->Hide();
}

void Widget::ShowNow() {
    enabled = 1;
    if (sprite) sprite->Show();
}

void Widget::Hide() {
    if (uiOnMainThread()) {
        HideNow();
        return;
    }
    UiEvent e = uiMakeUiEvent(UI_HIDE, owner, (intptr_t)this, 0);
    uiEventEnqueue(&e);
}

void Widget::Show() {
    if (uiOnMainThread()) {
        ShowNow();
        return;
    }
    UiEvent e = uiMakeUiEvent(UI_SHOW, owner, (intptr_t)this, 0);
    uiEventEnqueue(&e);
}

void Widget::Redraw() {
    if (uiOnMainThread()) {
        if (sprite) sprite->MarkDirty();
        return;
    }
    UiEvent e = uiMakeUiEvent(UI_DIRTY, owner, (intptr_t)this, 0);
    uiEventEnqueue(&e);
}

void Widget::RequestTicks() {
    if (owner) owner->AddTickWidget(this);
}

void Widget::FireAction(int32_t code, int32_t value) {
    if (owner && record) owner->FireAction(record, code, value);
}
