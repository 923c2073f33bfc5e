// Dialogs: the workspace that routes key, mouse and tick events to its widgets and keeps a
// focus widget. Every workspace the system opens is one.
#include "ui/ui_local.h"

// Routes tick, mouse and key events to the widgets of one workspace and tracks which widget has
// the focus and which lies under the pointer. HandleEvent does the routing: a tick goes to the
// widget it names, mouse buttons and moves go to the focus widget, and a key is offered to the
// focus first and then to the other enabled widgets. Deactivate parks the focus in savedFocus and
// Activate restores it. dialogCreate builds and opens a dialog, and dialogPopup also runs it
// modally until wmRun returns.
Dialog::Dialog(ScreenDescriptor* d) : Workspace(d) {}

Dialog::~Dialog() {
    // The widgets go with the workspace; nothing may point at them meanwhile.
    if (open) Close();
    focus = pointer = savedFocus = nullptr;
}

void Dialog::Activate() {
    Window::Activate();
    SetFocus(savedFocus);
}

void Dialog::Deactivate() {
    Window::Deactivate();
    // Saved before the focus is cleared, or Activate would restore null.
    savedFocus = focus;
    SetFocus(nullptr);
    SetPointerWidget(nullptr);
}

bool Dialog::AddWidget(Widget* w) {
    if (!Workspace::AddWidget(w)) {
        uiError("Unable to add to workspace?");
        return false;
    }
    // The first enabled widget added takes the focus; savedFocus follows so that a later Activate
    // keeps it there.
    if (!focus && w->enabled) {
        SetFocus(w);
        savedFocus = w;
    }
    return true;
}

bool Dialog::RemoveWidget(Widget* w) {
    // Pointers are dropped directly, so the leaving widget gets no FocusLost or PointerLeaves
    // call.
    if (focus == w) focus = nullptr;
    if (pointer == w) pointer = nullptr;
    if (savedFocus == w) savedFocus = nullptr;
    if (keyHome == w) keyHome = nullptr;
    return Workspace::RemoveWidget(w);
}

void Dialog::SetFocus(Widget* w) {
    if (w == focus) return;
    Widget* old = focus;
    // Set before the callbacks, so both already see the new focus.
    focus = w;
    if (old) old->FocusLost(w);
    if (w) w->FocusGained();
}

void Dialog::SetPointerWidget(Widget* w) {
    if (w == pointer) return;
    Widget* old = pointer;
    pointer = w;
    if (old) old->PointerLeaves();
    if (w) w->PointerEnters();
}

bool Dialog::FocusAtPoint(UiEvent* e) {
    Widget* w = sprite.WidgetAtPoint(e->X(), e->Y());
    if (w && w->enabled) SetFocus(w);
    // False even when the focus has moved.
    return false;
}

int32_t Dialog::HandleEvent(UiEvent* e) {
    const int32_t type = e->Type();
    if (type == UI_EVENT_TICK) {
        // Tick registrations name widgets of this workspace; a removed one has none left.
        Widget* w = reinterpret_cast<Widget*>(e->word[2]);
        if (w && widgets.Contains(w)) w->HandleEvent(e);
        return UI_NOT_HANDLED;
    }
    // Ticks are served above, so a hidden dialog still gets them but ignores mouse and keys.
    if (!sprite.IsVisible()) return UI_NOT_HANDLED;
    if (type == UI_EVENT_MOUSE) {
        Widget* w = sprite.WidgetAtPoint(e->X(), e->Y());
        if (w && !w->enabled) w = nullptr;
        // The hit test needs the coordinates as received; from here the event itself is changed to
        // be relative to the dialog's origin.
        e->word[1] -= x;
        e->word[2] -= y;
        if (w != pointer) SetPointerWidget(w);
        const int32_t flags = e->Flags();
        const bool down = (flags & (UI_MOUSE_LEFT_DOWN | UI_MOUSE_RIGHT_DOWN)) != 0;
        // The widget may go while it handles the event: read the focus again each time.
        if (down) {
            // Pressing on empty space or a disabled widget clears the focus. Later moves and
            // releases go to the focus, even when the pointer is elsewhere.
            SetFocus(w);
            if (focus) focus->HandleEvent(e);
        }
        if (flags & (UI_MOUSE_LEFT_UP | UI_MOUSE_RIGHT_UP)) {
            if (focus) focus->HandleEvent(e);
        } else if (!down && (flags & UI_MOUSE_MOVE)) {
            if (focus) focus->HandleEvent(e);
        }
        return UI_HANDLED;
    }
    if (type == UI_EVENT_KEY) {
        if (KeyFilter(e)) return UI_HANDLED;
        const int32_t key = e->KeyCode();
        if (key == OS_VK_ESCAPE)
            for (Widget* w = focus; w; w = w->group)
                if (w->EscapeCloses()) return UI_HANDLED;
        // Enter and Escape stay the box's own (its OK and Cancel).
        if (!focus && keyHome && keyHome->enabled && key != OS_VK_RETURN && key != OS_VK_ESCAPE)
            SetFocus(keyHome);
        if (focus && focus->HandleEvent(e) == UI_HANDLED) {
            // The handler may have cleared the focus, so it is tested again before use.
            if (!focus) return UI_HANDLED;
            if (focus->DropFocusAfterKey()) {
                SetFocus(nullptr);
            } else if (focus->MoveFocusBackAfterKey()) {
                // The enabled widget added after it (the next record's), else the earliest.
                Widget* before = nullptr;
                Widget* last = nullptr;
                bool passed = false;
                widgets.Reset();
                while (Widget* w = widgets.Next()) {
                    if (w == focus) {
                        passed = true;
                        continue;
                    }
                    if (!w->enabled) continue;
                    if (!passed) before = w;
                    last = w;
                }
                // With enabled widgets listed A, B, C, focus on C moves to B; focus on A has
                // nothing before it and wraps to C.
                if (before || last) SetFocus(before ? before : last);
            }
            return UI_HANDLED;
        }
        // The focus widget has already declined this key and is not asked twice.
        Widget* skip = focus;
        widgets.Reset();
        while (Widget* w = widgets.Next()) {
            if (w == skip || !w->enabled) continue;
            if (w->HandleEvent(e) == UI_HANDLED) return UI_HANDLED;
        }
        // Unless passKeys is set, an unclaimed key is still reported as handled.
        return passKeys ? UI_NOT_HANDLED : UI_HANDLED;
    }
    uiError("Unknown event type!");
    return UI_NOT_HANDLED;
}

Dialog* dialogCreate(ScreenDescriptor* d) {
    Dialog* dlg = new (std::nothrow) Dialog(d);
    if (!dlg) return nullptr;
    // Opening is tried only on a fully constructed dialog; on failure it is deleted here and the
    // caller gets null.
    if (!dlg->constructed || dlg->deleted || !wmOpenWindow(dlg)) {
        delete dlg;
        return nullptr;
    }
    return dlg;
}

bool dialogPopup(ScreenDescriptor* d) {
    Dialog* dlg = dialogCreate(d);
    if (!dlg) {
        uiError("Can't popup dialog");
        return false;
    }
    wmSetModal();
    wmRun();
    wmClearModal();
    return wmCloseWindow(dlg);
}
