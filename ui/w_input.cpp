// Single-line text fields: the field edits a copy of its text and commits it on Enter or
// when it loses the focus; the first key after it is built replaces the whole text.
#include "ui/w_local.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- InputFieldSprite ----

InputFieldSprite::InputFieldSprite(LayoutRecord* r, int32_t maxLen)
    : TextSprite(r->X(), r->Y(), 1, 1, r->Justification(), "", r->FontName(), 0), maxLength(maxLen),
      background((uint32_t)r->I32(LR_VALUE178)), cursorColour((uint32_t)r->I32(LR_VALUE174)),
      offsetX(r->I32(LR_VALUE326)), offsetY(r->I32(LR_VALUE330)), widthLimit(r->Width()),
      recordX(r->X()), recordY(r->Y()) {
    name = "InputFieldSprite";
    // Holds maxLength characters and the terminator, zeroed. The allocation can fail; InputField's
    // constructor tests edit and then drops the sprite.
    edit = static_cast<char*>(std::calloc((size_t)maxLength + 1, 1));
    // The suffix, and after its terminator the prefix, share the long text.
    suffix = r->Text(LR_LONGTEXT);
    // With "kg", a terminator and "EUR" in the long text, n is 2 and the prefix starts at byte 3.
    // A suffix of 32 characters or more leaves no prefix.
    size_t n = std::strlen(suffix);
    prefix = n + 1 < 33 ? suffix + n + 1 : "";
    suffixWidth = fontTextWidthOf(font, suffix);
    prefixWidth = fontTextWidthOf(font, prefix);
    Layout();
}

InputFieldSprite::~InputFieldSprite() {
    std::free(edit);
}

void InputFieldSprite::Place(int32_t x, int32_t y) {
    recordX = x;
    recordY = y;
    Layout();
}

void InputFieldSprite::Layout() {
    // Room for maxLength of the letter W plus both affixes, cut to widthLimit if one is set.
    int32_t w = fontAdvance(font, 'W') * maxLength + prefixWidth + suffixWidth + 12;
    if (widthLimit > 0 && w > widthLimit) w = widthLimit;
    Resize(w, fontHeightOf(font));
    // The position is worked out from the stored recordX each time, so repeated calls don't drift.
    // recordX is the left edge, right edge or centre: at 200 with a width of 80 the field starts
    // at 200, 120 or 160.
    switch (justification) {
    case JUSTIFY_LEFT: Move(recordX, recordY); break;
    case JUSTIFY_RIGHT: Move(recordX - w, recordY); break;
    case JUSTIFY_CENTRE: Move(recordX - w / 2, recordY); break;
    default: uiError("Unknown Justification style"); break;
    }
}

int32_t InputFieldSprite::WidthOf(const char* text, int32_t count) const {
    if (!font || !text) return 0;
    // In password mode each character counts as an asterisk, so the cursor and the mouse agree
    // with what is drawn. The loop also stops at the terminator, so count may be too large.
    int32_t w = 0;
    for (int32_t i = 0; i < count && text[i]; ++i)
        w += fontAdvance(font, password ? '*' : (unsigned char)text[i]);
    return w;
}

UiPoint InputFieldSprite::Origin() const {
    return UiPoint{GetRect().x0 + offsetX, GetRect().y0 + offsetY};
}

void InputFieldSprite::PlaceCursor(int32_t count) {
    // A negative count hides the cursor; blinking and FocusLost use this.
    if (count < 0) {
        cursorPixel = -1;
        return;
    }
    const int32_t w = WidthOf(edit, count);
    cursorPixel = Origin().x + w - (w ? 1 : 0);
}

void InputFieldSprite::Draw() {
    if (!font || !edit) return;
    const Rect& r = GetRect();
    FontColourScope scope(font);
    wSetColour(colour);
    UiPoint o = Origin();
    // A password is never drawn, focused or not.
    auto drawText = [&](UiPoint p, const char* t) {
        if (password)
            uiDrawTextMasked(p, t, '*');
        else
            uiDrawText(p, t);
    };
    // While editing, the prefix and suffix are left out and the text starts at the origin, which
    // is also where PlaceCursor and the mouse code measure from.
    if (editing) {
        // A background of 0 means no fill.
        if (background) {
            uiDrawSetColor(background);
            uiDrawFillRect(r);
        }
        if (selected && edit[0]) {
            // Dark text on the cursor's colour, as a selection shows.
            const int32_t w = WidthOf(edit, (int32_t)std::strlen(edit));
            uiDrawSetColor(cursorColour);
            uiDrawFillRect(Rect(o.x - 1, r.y0 + 1, o.x + w + 1, r.y1 - 1));
            wSetColour("Black");
            drawText(o, edit);
            wSetColour(colour);
        } else {
            drawText(o, edit);
        }
        if (cursorPixel >= 0) {
            uiDrawSetColor(cursorColour);
            uiDrawFillRect(Rect(cursorPixel, r.y0 + 2, cursorPixel + 1, r.y1 - 2));
        }
        return;
    }
    uiDrawText(o, prefix);
    o.x += prefixWidth;
    drawText(o, edit);
    o.x += WidthOf(edit, (int32_t)std::strlen(edit));
    uiDrawText(o, suffix);
}

// ---- InputField ----

InputField::InputField(LayoutRecord* r) : Control(r) {
    maxLength = r->I32(LR_VALUE334);
    if (maxLength < 0) maxLength = 0;
    if (maxLength > INPUT_MAX_LENGTH) {
        _Error("Input field too long (%s)\n", r->Name());
        maxLength = INPUT_MAX_LENGTH;
    }
    passive = r->I32(LR_VALUE338);
    enterStyle = r->I32(LR_VALUE342);
    const int32_t f = r->I32(LR_VALUE358);
    if (f == INPUT_FILTER_NONE || f == INPUT_FILTER_ALNUM || f == INPUT_FILTER_ALPHA ||
        f == INPUT_FILTER_NUMBER)
        filter = f;
    else
        uiError("Unrecognized Input-filter type!");
    selectOnFocus = filter == INPUT_FILTER_NUMBER || r->Type() == WT_NUMERIC_FIELD;
    stored = static_cast<char*>(std::calloc((size_t)maxLength + 1, 1));
    if (!stored) return;
    InputFieldSprite* s = new (std::nothrow) InputFieldSprite(r, maxLength);
    // The field ends up with both its sprite and its stored text or with neither, which is why
    // other methods test them and do nothing without.
    if (!s || !s->edit) {
        delete s;
        std::free(stored);
        stored = nullptr;
        return;
    }
    sprite = s;
    CopyIn(r->Text(LR_TEXT224));
}

InputField::~InputField() {
    std::free(stored);
    stored = nullptr;
}

const char* InputField::EditedText() const {
    return sprite ? Field()->edit : "";
}

void InputField::CopyIn(const char* text) {
    if (!stored || !sprite) return;
    // stored is the committed text and edit the copy being typed in; here both become equal, with
    // the cursor at the end.
    uiCopyText(stored, (size_t)maxLength + 1, text);
    std::memcpy(Field()->edit, stored, (size_t)maxLength + 1);
    length = cursor = (int32_t)std::strlen(stored);
}

void InputField::SetText(const char* text) {
    if (!stored || !sprite) return;
    CopyIn(text);
    InputFieldSprite* s = Field();
    if (s->widthLimit > 0) {
        bool cut = false;
        // Drops characters from the end until the text and both affixes fit. The shorter text is
        // then copied back so that stored and edit still agree.
        while (length > 0 &&
               s->WidthOf(s->edit, length) + s->prefixWidth + s->suffixWidth > s->widthLimit) {
            s->edit[--length] = 0;
            cut = true;
        }
        if (cut) {
            if (length == 0)
                uiError("truncated entire input due to pixel constraint, ldf must be old.");
            std::memcpy(stored, s->edit, (size_t)length + 1);
            cursor = length;
        }
    }
    if (hasFocus) s->PlaceCursor(cursor);
    s->MarkDirty();
    Redraw();
}

int32_t InputField::StoreText() {
    if (!stored || !sprite) return 0;
    // Commits the typed text. The result counts the terminator, so an empty text gives 1 and 0
    // means the field was not built.
    std::memcpy(stored, Field()->edit, (size_t)length);
    stored[length] = 0;
    return length + 1;
}

void InputField::SetPasswordMode() {
    if (!sprite) return;
    Field()->password = 1;
    sprite->MarkDirty();
}

void InputField::SetWidth(int32_t w) {
    if (!sprite) return;
    InputFieldSprite* s = Field();
    // A width under seven of the letter W is ignored without an error, and the field keeps its old
    // limit.
    if (w < 7 * fontAdvance(s->font, 'W')) return;
    s->widthLimit = w;
    s->Layout();
}

int32_t InputField::GetValue(int32_t* out) {
    // strtol takes the leading digits and ignores the rest: "12ab" gives 12, and text without a
    // leading number gives 0.
    const int32_t v = (int32_t)std::strtol(GetTextPointer(), nullptr, 10);
    if (out) *out = v;
    return v;
}

// The value slot is 32 bits wide and cannot carry the text's address; handlers read the text
// from the widget.
void InputField::FireEnter() {
    FireAction(ACT_ACTIVATE, 0);
}

bool InputField::FilterAccepts(int32_t position, int32_t c) const {
    switch (filter) {
    case INPUT_FILTER_ALNUM: return std::isalnum(c) != 0;
    case INPUT_FILTER_ALPHA: return std::isalpha(c) != 0;
    case INPUT_FILTER_FILE_NAME: return std::isalnum(c) != 0 || c == '_';
    case INPUT_FILTER_NUMBER:
        if (std::isdigit(c) || c == '.') return true;
        // A sign is accepted just as the first character.
        return (c == '+' || c == '-') && position == 0;
    default: return true;
    }
}

int32_t InputField::InsertKey(int32_t key, int32_t modifiers) {
    if (!stored || !sprite) return 0;
    const int32_t c = kbdToChar(key, modifiers);
    // Codes outside 32 to 175 aren't text here. KeyProcedure and SelectionKey test the same range,
    // so change them together.
    if (c < 32 || c > 175 || length >= maxLength) return 0;
    InputFieldSprite* s = Field();
    if (s->widthLimit > 0) {
        const int32_t cw = fontAdvance(s->font, s->password ? '*' : c);
        if (s->WidthOf(s->edit, length) + cw + s->prefixWidth + s->suffixWidth > s->widthLimit)
            return 0;
    }
    if (!FilterAccepts(cursor, c)) return 0;
    char* t = s->edit;
    // The extra byte moves the terminator too: inserting b at 1 in "acd" shifts "cd" and its
    // terminator, three bytes.
    std::memmove(t + cursor + 1, t + cursor, (size_t)(length - cursor) + 1);
    t[cursor] = (char)c;
    ++length;
    ++cursor;
    if (s->editing) s->PlaceCursor(cursor);
    s->MarkDirty();
    FireAction(ACT_TEXT_CHANGED, 0);
    return 1;
}

int32_t InputField::DeleteChar(int32_t position) {
    if (!sprite || length <= 0 || position < 0 || position >= length) return 0;
    char* t = Field()->edit;
    std::memmove(t + position, t + position + 1, (size_t)(length - position));
    --length;
    if (cursor > length) cursor = length;
    Field()->MarkDirty();
    FireAction(ACT_TEXT_CHANGED, 0);
    return 1;
}

void InputField::Select(bool on) {
    if (!sprite || Field()->selected == (on ? 1 : 0)) return;
    Field()->selected = on ? 1 : 0;
    Field()->MarkDirty();
    Redraw();
}

bool InputField::SelectionKey(int32_t key, int32_t flags) {
    // The result is true when the key is finished with. For a character this empties the field and
    // returns false, and KeyProcedure then inserts it: with "12.50" selected, typing 7 leaves "7".
    Select(false);
    const int32_t c = kbdToChar(key, flags);
    switch (key) {
    case OS_VK_BACK:
    case OS_VK_DELETE:
        if (length > 0) {
            Field()->edit[0] = 0;
            length = cursor = 0;
            FireAction(ACT_TEXT_CHANGED, 0);
        }
        break;
    case OS_VK_HOME:
    case OS_VK_LEFT: cursor = 0; break;
    case OS_VK_END:
    case OS_VK_RIGHT: cursor = length; break;
    default:
        // A character replaces the value; any other key (Enter, Escape) only ends the
        // selection and is the field's as it would be without it.
        if (key != OS_VK_RETURN && c >= 32 && c <= 175) {
            // Keeps KeyProcedure from treating the same key as the first one.
            typingStarted = 1;
            Field()->edit[0] = 0;
            length = cursor = 0;
        }
        return false;
    }
    typingStarted = 1;
    if (Field()->editing) Field()->PlaceCursor(cursor);
    Field()->MarkDirty();
    Redraw();
    return true;
}

bool InputField::KeyProcedure(int32_t key, int32_t flags) {
    key = uiNumpadKey(key, flags);
    if (IsSelected() && SelectionKey(key, flags)) return true;
    // The numeric pad's arrows up and down and its page keys are not field keys.
    const bool nav = key == OS_VK_BACK || key == OS_VK_END || key == OS_VK_HOME ||
                     key == OS_VK_LEFT || key == OS_VK_RIGHT || key == OS_VK_DELETE;
    bool used = false, changed = false;
    if (!typingStarted) {
        // The first key replaces the whole text, unless it is Enter or an editing key, which work
        // on the text as it stands.
        if (!nav && key != OS_VK_RETURN) {
            Field()->edit[0] = 0;
            length = cursor = 0;
        }
        typingStarted = 1;
        Field()->SetColor(record->Text(LR_TEXT0));
        used = changed = true;
    }
    const int32_t oldCursor = cursor;
    if (nav) {
        switch (key) {
        case OS_VK_BACK:
            // DeleteChar already pulls the cursor back when it stood at the end, so it is set from
            // oldCursor; a plain decrement would step back twice.
            if (cursor > 0 && DeleteChar(cursor - 1)) cursor = oldCursor - 1;
            break;
        case OS_VK_END: cursor = length; break;
        case OS_VK_HOME: cursor = 0; break;
        case OS_VK_LEFT:
            if (cursor > 0) --cursor;
            break;
        case OS_VK_RIGHT:
            if (cursor < length) ++cursor;
            break;
        case OS_VK_DELETE:
            // Deleting forward leaves the cursor in place, so the comparison below wouldn't see
            // the change.
            if (cursor < length && DeleteChar(cursor)) changed = used = true;
            break;
        }
        if (cursor != oldCursor) changed = used = true;
    } else if (key == OS_VK_RETURN) {
        StoreText();
        used = true;
    } else {
        const int32_t c = kbdToChar(key, flags);
        if (c >= 32 && c <= 175 && InsertKey(key, flags)) changed = used = true;
    }
    if (changed) {
        if (Field()->editing) Field()->PlaceCursor(cursor);
        Redraw();
    }
    return used;
}

int32_t InputField::HandleEvent(UiEvent* e) {
    if (passive || !sprite) return UI_NOT_HANDLED;
    switch (e->Type()) {
    case UI_EVENT_MOUSE: {
        if (hasFocus && (e->Flags() & UI_MOUSE_LEFT_DOWN) && focusClick) {
            // The press that gave the focus: the selected value stays selected.
            focusClick = 0;
        } else if (hasFocus && (e->Flags() & UI_MOUSE_LEFT_DOWN)) {
            Select(false);
            InputFieldSprite* s = Field();
            const int32_t x = e->X() - s->Origin().x;
            int32_t best = 0, bestDist = x < 0 ? -x : x;
            // Picks the gap between characters nearest to the click: with characters 10 wide and x
            // at 17, the distances are 17, 7 and 3, so the cursor goes after the second. On a tie
            // the left one wins.
            for (int32_t k = 1; k <= length; ++k) {
                int32_t d = s->WidthOf(s->edit, k) - x;
                if (d < 0) d = -d;
                if (d < bestDist) best = k, bestDist = d;
            }
            cursor = best;
            typingStarted = 1;
            if (s->editing) s->PlaceCursor(cursor);
            Redraw();
        }
        return UI_HANDLED;
    }
    case UI_EVENT_TICK:
        // focusClick lasts until the next tick, key or press, so a later click places the cursor.
        focusClick = 0;
        // The cursor changes between shown and hidden at every fifth tick.
        if (hasFocus && --blink <= 0) {
            blink = 5;
            cursorShown = !cursorShown;
            Field()->PlaceCursor(cursorShown ? cursor : -1);
            sprite->MarkDirty();
        }
        return UI_NOT_HANDLED;
    case UI_EVENT_KEY: {
        focusClick = 0;
        if (!hasFocus) return UI_NOT_HANDLED;
        // KeyProcedure translates its own copy of the key, so Enter has to be recognised here
        // separately.
        const bool enter = uiNumpadKey(e->KeyCode(), e->KeyFlags()) == OS_VK_RETURN;
        if (!KeyProcedure(e->KeyCode(), e->KeyFlagsAndChar())) return UI_NOT_HANDLED;
        if (enter) {
            switch (enterStyle) {
            case 0: moveOn = 1; break;
            case 1: dropFocus = 1; break;
            case 2: break;
            default: _Error("Unrecognized focus_style! (%d)\n", enterStyle); break;
            }
            // KeyProcedure has stored the text by now, so handlers reading it from the widget get
            // the new one.
            FireEnter();
        }
        return UI_HANDLED;
    }
    default: return UI_NOT_HANDLED;
    }
}

void InputField::FocusGained() {
    Widget::FocusGained();
    if (!sprite) return;
    // A passive field takes no typing: it reports the click, which is what opens a drop-down, and
    // sets both flags so as not to keep the focus.
    if (passive) {
        FireAction(ACT_PASSIVE_CLICKED, ACT_PASSIVE_CLICKED);
        moveOn = dropFocus = 1;
        return;
    }
    moveOn = dropFocus = 0;
    InputFieldSprite* s = Field();
    s->SetColor(record->Text(LR_TEXT0 + 17));
    cursorShown = 1;
    blink = 5;
    // The whole value is selected, ready to be replaced; focusClick keeps the mouse press that
    // gave the focus from clearing that at once.
    if (SelectsOnFocus()) {
        cursor = length;
        s->selected = length > 0 ? 1 : 0;
        focusClick = 1;
    }
    s->PlaceCursor(cursor);
    s->editing = 1;
    s->MarkDirty();
    FireAction(ACT_FOCUS_GAINED, 0);
}

void InputField::FocusLost(Widget* newFocus) {
    // Stored first, so a handler of ACT_FOCUS_LOST already finds the committed text.
    StoreText();
    Widget::FocusLost(newFocus);
    if (!sprite) return;
    InputFieldSprite* s = Field();
    s->SetColor(record->Text(LR_TEXT0));
    s->PlaceCursor(-1);
    s->editing = 0;
    s->selected = 0;
    focusClick = 0;
    s->MarkDirty();
    FireAction(ACT_FOCUS_LOST, 0);
}

void InputField::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    // Ticks drive the blinking cursor.
    RequestTicks();
}

void InputField::Attach() {
    Widget::Attach();
    if (sprite && *record->Text(LR_TEXT0)) Field()->SetColor(record->Text(LR_TEXT0));
}

void InputField::Enable() {
    enabled = 1;
    if (sprite) Field()->SetColor(record->Text(LR_TEXT0));
}

void InputField::Disable() {
    enabled = 0;
    // Without a colour name for the disabled state the field keeps its current colour.
    if (sprite && *record->Text(LR_TEXT0 + 51)) Field()->SetColor(record->Text(LR_TEXT0 + 51));
}

// ---- NumericField ----

NumericField::NumericField(LayoutRecord* r) : InputField(r) {
    // Room for the two zeros GetTextPointer may add, and the terminator.
    work = static_cast<char*>(std::calloc((size_t)maxLength + 3, 1));
    // The record's text goes through the numeric form too.
    if (stored) SetText(r->Text(LR_TEXT224));
}

NumericField::~NumericField() {
    std::free(work);
}

void NumericField::SetText(const char* text) {
    if (!text) text = "";
    // Text with a point is taken as it is, whatever the number of decimals.
    if (std::strchr(text, '.')) {
        InputField::SetText(text);
        return;
    }
    // Digits without a point are hundredths: the point goes before the last two digits,
    // with zeros in front of a shorter number.
    const char* digits = text;
    char sign[2] = {0, 0};
    if (*digits == '-' || *digits == '+') sign[0] = *digits++;
    size_t n = std::strlen(digits);
    char buf[80];
    // Length of the result: sign, digits and point, with at least four characters after the sign.
    // "-1234" becomes "-12.34" and needs 6. If that exceeds maxLength, the text goes in without a
    // point.
    const size_t need = std::strlen(sign) + (n < 3 ? 4 : n + 1);
    if ((int32_t)need > maxLength || n > 60) {
        uiError("too short to add '.'!");
        InputField::SetText(text);
        return;
    }
    if (n < 3) {
        // Right-aligns up to two digits over zeros: "5" becomes 005 and then 0.05, "75" becomes
        // 0.75 and an empty text 0.00.
        char padded[4] = {'0', '0', '0', 0};
        std::memcpy(padded + 3 - n, digits, n);
        std::snprintf(buf, sizeof buf, "%s%c.%c%c", sign, padded[0], padded[1], padded[2]);
    } else {
        std::snprintf(buf, sizeof buf, "%s%.*s.%s", sign, (int)(n - 2), digits, digits + n - 2);
    }
    InputField::SetText(buf);
}

const char* NumericField::GetTextPointer() {
    if (!work || !stored) return "";
    // Turns the committed text back into hundredths without the point, cutting or filling to two
    // decimals: "12.345" gives 1234, "12.5" gives 1250 and "7" gives 700. The result lives in
    // work, and the next call overwrites it.
    const char* t = stored;
    int32_t o = 0, after = -1;
    for (; *t && o < maxLength + 2; ++t) {
        if (*t == '.') {
            if (after < 0) after = 0;
            continue;
        }
        if (after >= 2) continue;
        work[o++] = *t;
        if (after >= 0) ++after;
    }
    if (after < 0) after = 0;
    for (; after < 2 && o < maxLength + 2; ++after) work[o++] = '0';
    work[o] = 0;
    return work;
}
