// The button state machine shared by every button kind: pointer, key and focus handling and
// the actions they fire. The kinds only show a state.
#include "ui/w_local.h"

#include <cctype>

namespace {

// Key events carry virtual keys, and a letter's virtual key is its capital whatever the
// case typed; the hot key is compared exactly, so F1 (0x70) never fires the hot key "P".
int32_t hotKeyOf(int32_t v) {
    // Return (13) is kept and other values below 27 become 0, meaning no hot key: 9 gives 0, while
    // 27 and 80 stay.
    return v == OS_VK_RETURN || v >= 27 ? v : 0;
}

} // namespace

Button::Button(LayoutRecord* r) : Control(r) {
    hotKey = hotKeyOf(r->I32(LR_VALUE326));
    behaviour = r->I32(LR_VALUE338);
}

// state is what the button is, shown is what was last drawn; the two part while a held push button
// has the pointer outside it.
void Button::ShowNow() {
    shown = state;
    ShowState(state);
}

void Button::SetStateShown(int32_t s) {
    const bool changed = s != state;
    state = s;
    if (changed) ShowNow();
}

// Keeps the highlight and fires ACT_BUTTON_SET but not ACT_BUTTON_PRESSED, which Press adds. An
// already pressed button gives 0 and fires nothing.
int32_t Button::SetPressed() {
    if (IsPressed()) return 0;
    const int32_t s = (state & BUTTON_HIGHLIGHT) | BUTTON_PRESSED;
    shown = s;
    SetStateShown(s);
    FireAction(ACT_BUTTON_SET, 0);
    return 1;
}

int32_t Button::Press() {
    const int32_t r = SetPressed();
    if (r) FireAction(ACT_BUTTON_PRESSED, 0);
    return r;
}

// The state left behind depends on the pointer: highlighted if it is inside, plain if not.
void Button::Release() {
    if (!IsPressed()) return;
    SetStateShown(pointerInside ? BUTTON_HIGHLIGHT : 0);
    FireAction(ACT_BUTTON_RELEASED, 0);
}

// Does not test for an already pressed button; its callers do that first, or the actions would
// fire twice.
void Button::TurnOn() {
    state |= BUTTON_PRESSED;
    ShowNow();
    FireAction(ACT_BUTTON_SET, 0);
    FireAction(ACT_BUTTON_PRESSED, 0);
}

void Button::Flip() {
    if (!IsPressed()) {
        TurnOn();
        return;
    }
    state = pointerInside ? BUTTON_HIGHLIGHT : 0;
    ShowNow();
    FireAction(ACT_BUTTON_RELEASED, 0);
}

int32_t Button::HandleEvent(UiEvent* e) {
    if (behaviour < BUTTON_PUSH || behaviour > BUTTON_TOGGLE) {
        uiError("Unknown button type!");
        return UI_NOT_HANDLED;
    }
    switch (e->Type()) {
    case UI_EVENT_KEY: {
        const int32_t key = e->KeyCode();
        // A hot key of 0 matches nothing, while Return also works on any button that has the
        // focus.
        const bool match = (hotKey && key == hotKey) || (hasFocus && key == OS_VK_RETURN);
        if (!match) return UI_NOT_HANDLED;
        if (behaviour == BUTTON_PUSH) {
            // By key a push button activates at once, without going through the pressed state or
            // its actions.
            FireActivate();
        } else if (behaviour == BUTTON_RADIO) {
            if (!IsPressed()) {
                TurnOn();
                FireActivate();
            }
        } else {
            Flip();
            FireActivate();
        }
        return UI_HANDLED;
    }
    case UI_EVENT_MOUSE: {
        const int32_t flags = e->Flags();
        if (flags & UI_MOUSE_LEFT_DOWN) {
            // Toggle and radio buttons act when the mouse button goes down; a push button waits
            // for it to come up, so the user can still drag off and cancel.
            if (behaviour == BUTTON_TOGGLE) {
                Flip();
                FireActivate();
            } else if (!IsPressed()) {
                TurnOn();
                if (behaviour == BUTTON_RADIO) FireActivate();
            }
        }
        if (flags & UI_MOUSE_LEFT_UP) {
            if (behaviour == BUTTON_PUSH) {
                const bool inside = pointerInside != 0;
                if (inside && IsPressed()) FireActivate();
                // Tested again because the activate handler may already have released the button.
                if (IsPressed()) {
                    state = pointerInside ? BUTTON_HIGHLIGHT : 0;
                    ShowNow();
                    FireAction(ACT_BUTTON_RELEASED, 0);
                }
            } else {
                ShowNow();
            }
        }
        if (flags & UI_MOUSE_RIGHT_DOWN) FireAction(ACT_BUTTON_RIGHT, 1);
        return UI_HANDLED;
    }
    default: return UI_NOT_HANDLED;
    }
}

void Button::PointerEnters() {
    if (pointerInside) return;
    pointerInside = 1;
    if (hasFocus && IsPressed() && behaviour == BUTTON_PUSH) {
        // Dragged back onto a push button that is held down.
        if (shown != 0) {
            shown = 0;
            ShowState(state);
        }
        return;
    }
    // Entering with a mouse button held, as in a drag from elsewhere, gives no highlight, though
    // pointerInside is already set.
    if (mouseGetButtons()) return;
    SetStateShown(state | BUTTON_HIGHLIGHT);
}

void Button::PointerLeaves() {
    if (!pointerInside) return;
    pointerInside = 0;
    if (behaviour == BUTTON_PUSH) {
        // Dragging off a held push button only changes the drawing; state keeps BUTTON_PRESSED so
        // that coming back can show it pressed again. Letting go outside releases it without
        // activating.
        if (hasFocus && IsPressed()) {
            if (shown != BUTTON_HIGHLIGHT) {
                shown = BUTTON_HIGHLIGHT;
                ShowState(BUTTON_HIGHLIGHT);
            }
        } else if (!mouseGetButtons()) {
            SetStateShown(0);
        }
        return;
    }
    // Only the highlight goes: a radio or toggle button stays pressed when the pointer leaves.
    state &= ~BUTTON_HIGHLIGHT;
    ShowNow();
}

void Button::FocusGained() {
    Widget::FocusGained();
    focused = 1;
}

void Button::FocusLost(Widget* newFocus) {
    Widget::FocusLost(newFocus);
    focused = 0;
    Redraw();
}

// Radio and toggle buttons take their first state from the record, while a push button starts up.
// It is set without firing actions, so a radio group does not hear of it.
void Button::Attach() {
    Widget::Attach();
    int32_t initial = 0;
    if (behaviour == BUTTON_RADIO || behaviour == BUTTON_TOGGLE)
        initial = record && record->I32(LR_VALUE342) != 0 ? BUTTON_PRESSED : 0;
    if (initial != state) {
        state = initial;
        ShowNow();
    }
}

void Button::Enable() {
    // Set before ShowState, which reads it to choose the look. The state itself is kept while the
    // button is disabled.
    enabled = 1;
    ShowState(state);
}

void Button::Disable() {
    enabled = 0;
    ShowState(state);
}
