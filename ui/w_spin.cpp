// Spin buttons (auto-repeating steppers) and the spin control that pairs them with a number
// field.
#include "ui/w_local.h"

#include <cstdio>
#include <cstdlib>

// ---- SpinButton ----

SpinButton::SpinButton(LayoutRecord* r)
    : Scroller(r), value(r->I32(LR_VALUE326)), step(r->I32(LR_VALUE334)), min(r->I32(LR_VALUE326)),
      max(r->I32(LR_VALUE330)) {
    // A zero step would leave the button without effect, so it becomes 1. A zero in LR_VALUE338
    // then marks the button that counts down, which gets a negative step.
    if (step == 0) step = 1;
    if (r->I32(LR_VALUE338) == 0) step = -step;
    // The normal picture is required, and without it there is no sprite. The other three may be
    // missing, since ShowLook then keeps the current look.
    if (!layoutLoadBitmap(&up, r->Text(LR_TEXT0)) || !up) {
        up = nullptr;
        return;
    }
    layoutLoadBitmap(&down, r->Text(LR_TEXT0 + 34));
    layoutLoadBitmap(&highlighted, r->Text(LR_TEXT0 + 17));
    layoutLoadBitmap(&grayed, r->Text(LR_TEXT0 + 51));
    sprite = new (std::nothrow) BitmapSprite(r->X(), r->Y(), 0, 0, up);
}

SpinButton::~SpinButton() {
    delete sprite;
    sprite = nullptr;
    for (Bitmap* b : {up, down, highlighted, grayed})
        if (b) bitmapUnload(b);
}

// Disabled comes first, provided there is a grayed picture. The pressed look needs the pointer
// inside, so a button held while the pointer is elsewhere shows its normal picture.
void SpinButton::ShowLook() {
    if (!sprite) return;
    Bitmap* pic = nullptr;
    if (!enabled && grayed)
        pic = grayed;
    else if (pointerInside)
        pic = pressed ? down : highlighted;
    else
        pic = up;
    // A missing picture leaves the look as it is.
    if (pic) static_cast<BitmapSprite*>(sprite)->SetBitmap(pic);
    Redraw();
}

// Out-of-range values are clamped without a report, and the group is not told because it is the
// one calling.
void SpinButton::SetPosition(int32_t v) {
    if (v < min) v = min;
    if (v > max) v = max;
    value = v;
}

void SpinButton::SetScrollRange(int32_t mn, int32_t mx) {
    min = mn;
    max = mx;
    ScrollBy(0);
}

void SpinButton::GetRange(int32_t* mn, int32_t* mx) {
    if (mn) *mn = min;
    if (mx) *mx = max;
}

int32_t SpinButton::HandleEvent(UiEvent* e) {
    switch (e->Type()) {
    case UI_EVENT_MOUSE: {
        const int32_t flags = e->Flags();
        if (flags & UI_MOUSE_LEFT_DOWN) {
            pressed = 1;
            // The press steps at once, and the repeat then waits: ten ticks count this down to 0
            // and the eleventh steps again. After that the countdown restarts at 2, which gives a
            // step on every third tick.
            countdown = 10;
            ShowLook();
            ScrollBy(step);
            TellPosition(value);
        }
        if (flags & UI_MOUSE_LEFT_UP) {
            pressed = 0;
            ShowLook();
        }
        return UI_HANDLED;
    }
    case UI_EVENT_TICK:
        // Moving off the button pauses the repeat without ending it, because pressed stays set and
        // countdown keeps its place.
        if (pointerInside && pressed) {
            if (countdown > 0) {
                --countdown;
            } else {
                countdown = 2;
                ScrollBy(step);
                TellPosition(value);
            }
        }
        return UI_HANDLED;
    default: return UI_NOT_HANDLED;
    }
}

void SpinButton::PointerEnters() {
    pointerInside = 1;
    ShowLook();
}

void SpinButton::PointerLeaves() {
    pointerInside = 0;
    ShowLook();
}

void SpinButton::Enable() {
    enabled = 1;
    ShowLook();
}

void SpinButton::Disable() {
    enabled = 0;
    ShowLook();
}

// The auto-repeat runs on tick events, which have to be requested once the button has an owner.
void SpinButton::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    RequestTicks();
}

// ---- SpinControl ----

SpinControl::SpinControl(LayoutCursor* c) : ScrollBoss(c->Current()) {
    value = 0;
    wBuildMembers(this, c, nullptr, [](Boss* b, Widget* w) {
        SpinControl* s = static_cast<SpinControl*>(b);
        if (widgetIsScrollable(w->Type())) return s->HireScroller(static_cast<Scroller*>(w));
        return s->Hire(w);
    });
}

// The field is kept apart and not passed to Boss::Hire, which is why Enable, Disable, Hide and
// Show below forward to it themselves.
bool SpinControl::Hire(Widget* m) {
    if (!m || (m->Type() != WT_INPUT_FIELD && m->Type() != WT_NUMERIC_FIELD)) {
        uiError("SpinControl: Unknown widget type");
        return false;
    }
    field = static_cast<InputField*>(m);
    Relay(m, ACT_ACTIVATE);
    Relay(m, ACT_FOCUS_LOST);
    return true;
}

bool SpinControl::HireScroller(Scroller* m) {
    if (!ScrollBoss::HireScroller(m)) return false;
    // A step set on the control replaces the button's own, with the direction still taken from the
    // button's record. A control step of 5 gives +5 on one button and -5 on the other.
    if (m->Type() == WT_SPIN_BUTTON && step != 0) {
        SpinButton* b = static_cast<SpinButton*>(m);
        b->step = m->record->I32(LR_VALUE338) == 0 ? -step : step;
    }
    return true;
}

// Also writes the clamped value into the field, so calling Clamp is what keeps the text in line
// with the value.
void SpinControl::Clamp() {
    ScrollBoss::Clamp();
    if (!field) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    field->SetText(text);
}

// Moves a value to a multiple of step counted from min. With min 0 and step 10, 23 becomes 20 and
// 27 becomes 30. The result can pass max, so MemberAction tests the range again.
void SpinControl::SnapValue(int32_t* v) const {
    if (!v || step == 0) return;
    const int32_t c = (*v - min) % step;
    if (c == 0) return;
    if (c < step / 2)
        *v -= c;
    else
        *v += step - c;
}

void SpinControl::MemberAction(Workspace*, Widget* member, int32_t code, int32_t) {
    if (member != field || (code != ACT_ACTIVATE && code != ACT_FOCUS_LOST)) return;
    const int32_t typed = (int32_t)std::strtol(field->GetTextPointer(), nullptr, 10);
    // An unchanged number ends here, so losing focus after the entry was already accepted does not
    // apply it twice.
    if (typed == value) return;
    if (!InRange(typed)) {
        // A refused number is overwritten in the field with the current value.
        Clamp();
        return;
    }
    int32_t snapped = typed;
    SnapValue(&snapped);
    if (InRange(snapped) && snapped != value) {
        // The null source sends the value to the buttons as well, since the change came from the
        // field. Clamp then replaces the typed text with the snapped number.
        ScrollBoss::SetValue(nullptr, snapped);
        Clamp();
    }
}

void SpinControl::Enable() {
    Boss::Enable();
    if (field) field->Enable();
}

void SpinControl::Disable() {
    Boss::Disable();
    if (field) field->Disable();
}

void SpinControl::Hide() {
    Boss::Hide();
    if (field) field->Hide();
}

void SpinControl::Show() {
    Boss::Show();
    if (field) field->Show();
}
