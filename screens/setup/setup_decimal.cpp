// The gear and camber fields hold hundredths with two decimals: typing puts the point in by
// itself (and a camber's sign), and deleting the point deletes the digit before it too. The
// fields' own filter lets digits, the point and a leading sign through; the screen puts the
// text right once a pass from what the player's keys did to it.
#include "screens/setup/setup_local.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool isSign(char c) {
    return c == '+' || c == '-';
}

// One character typed at the cursor.
void typeOne(bool camber, std::string& t, int32_t& cursor, char c) {
    const bool hasPoint = t.find('.') != std::string::npos;
    if (!camber) {
        // Digits only: the point comes by itself after a whole number of 2 or more.
        if (!isdigit((unsigned char)c)) return;
        t.insert((size_t)cursor++, 1, c);
        if (!hasPoint && atoi(t.c_str()) >= 2) t.insert((size_t)cursor++, 1, '.');
        return;
    }
    if (isSign(c)) {
        // A sign only first, and in place of the one there.
        if (cursor != 0) return;
        if (!t.empty() && isSign(t[0]))
            t[0] = c;
        else
            t.insert(0, 1, c);
        cursor = 1;
        return;
    }
    if (c == '.') {
        if (!hasPoint && cursor >= 2) t.insert((size_t)cursor++, 1, c);
        return;
    }
    if (!isdigit((unsigned char)c)) return;
    if (t.empty() || !isSign(t[0])) {
        t.insert(0, 1, '+');
        ++cursor;
    }
    if (cursor == 0) cursor = 1; // digits go after the sign
    t.insert((size_t)cursor++, 1, c);
    if (!hasPoint && cursor == 2) t.insert((size_t)cursor++, 1, '.');
}

} // namespace

std::string decimalEdited(bool camber, const std::string& before, const std::string& after,
                          int32_t* cursor) {
    // What changed: a run of characters removed and another inserted at one place.
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    const std::string inserted = after.substr(prefix, after.size() - prefix - suffix);
    std::string t = before.substr(0, prefix) + before.substr(before.size() - suffix);
    int32_t at = (int32_t)prefix;
    if (inserted.empty()) {
        // The point deleted takes the digit before it along.
        if (removed == "." && prefix > 0 && !(camber && prefix == 1)) {
            t.erase(prefix - 1, 1);
            at = (int32_t)prefix - 1;
        }
    } else {
        for (char c : inserted) typeOne(camber, t, at, c);
    }
    if (cursor) *cursor = at;
    return t;
}

std::string decimalText(bool camber, int32_t v) {
    char text[24];
    const int32_t a = v < 0 ? -v : v;
    if (camber)
        snprintf(text, sizeof text, "%c%d.%02d", v < 0 ? '-' : '+', a / 100, a % 100);
    else
        snprintf(text, sizeof text, "%d.%02d", v / 100, a % 100);
    return text;
}

void CSetupSimWindow::FormatDecimal(int32_t i) {
    DecimalSpin& d = m_decimal[i];
    SpinControl* spin = static_cast<SpinControl*>(d.spin);
    if (!spin || !spin->field) return;
    d.shown = decimalText(d.camber, spin->value);
    spin->field->SetText(d.shown.c_str());
    d.shown = spin->field->EditedText();
}

void CSetupSimWindow::Idle() {
    if (g_pSimWindow != this) return;
    for (DecimalSpin& d : m_decimal) {
        SpinControl* spin = static_cast<SpinControl*>(d.spin);
        InputField* f = spin ? spin->field : nullptr;
        if (!f || !f->sprite) continue;
        const std::string now = f->EditedText();
        if (now == d.shown) continue;
        int32_t cursor = f->cursor;
        std::string fixed = decimalEdited(d.camber, d.shown, now, &cursor);
        if ((int32_t)fixed.size() > f->maxLength) fixed.resize((size_t)f->maxLength);
        if (fixed != now) {
            InputFieldSprite* s = f->Field();
            memcpy(s->edit, fixed.c_str(), fixed.size() + 1);
            f->length = (int32_t)fixed.size();
            f->cursor = cursor < 0 ? 0 : cursor > f->length ? f->length : cursor;
            if (s->editing) s->PlaceCursor(f->cursor);
            s->MarkDirty();
            f->Redraw();
        }
        d.shown = fixed;
    }
}
