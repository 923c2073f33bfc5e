// The text editor widget: edits its view's text with keys and the mouse, or, read-only, only
// shows and scrolls it.
#include "ui/w_local.h"

// Shows text through an EditorSprite and, when the record's LR_VALUE338 is 0, edits it.
// HandleEvent passes keys to Key, which changes the sprite's buffer, has the text wrapped again
// and reports the new scroll range and position through TellGroup. The sprite pointer is null when
// the sprite cannot be made, so the scrolling calls and event handlers test it first. A tick count
// flips the cursor; a key or a focused click restarts the count with the cursor shown.
TextEditor::TextEditor(LayoutRecord* r) : Scroller(r), editable(r->I32(LR_VALUE338) == 0 ? 1 : 0) {
    const char* pic = r->Text(LR_TEXT224);
    if (*pic && wToLayoutFolder()) {
        file_tag* f = nullptr;
        if (wOpenFile(&f, pic)) {
            if (!bitmapLoad(&picture, f, 1)) picture = nullptr;
            libfileClose(f);
        }
    }
    Rect rect(r->X(), r->Y(), r->X() + r->Width(), r->Y() + r->Height());
    EditorSprite* s = new (std::nothrow)
        EditorSprite(rect, r->I32(LR_VALUE326), r->FontName(), r->I32(LR_VALUE334),
                     r->Justification(), r->I32(LR_VALUE174), r->I32(LR_VALUE178), picture);
    if (s && !s->ready) {
        delete s;
        s = nullptr;
    }
    sprite = s;
    if (s) s->SetColor(r->Text(LR_TEXT0));
}

TextEditor::~TextEditor() {
    // The sprite was handed the picture, so it goes first and the picture is unloaded after it.
    delete sprite;
    sprite = nullptr;
    if (picture) bitmapUnload(picture);
}

void TextEditor::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    // Ticks drive the blinking cursor, which a read-only view does not have.
    if (editable) RequestTicks();
}

void TextEditor::TellGroup() {
    int32_t mn = 0, mx = 0;
    GetRange(&mn, &mx);
    TellRange(mn, mx);
    TellPosition(GetPosition());
}

void TextEditor::ScrollPixels(int32_t p) {
    if (sprite) Editor()->ScrollPixels(p);
}

void TextEditor::SetPosition(int32_t n) {
    if (!sprite) return;
    EditorSprite* s = Editor();
    if (n > s->top)
        s->ScrollDown(n - s->top);
    else if (n < s->top)
        s->ScrollUp(s->top - n);
}

void TextEditor::ScrollBy(int32_t d) {
    if (!sprite) return;
    if (d > 0) Editor()->ScrollDown(d);
    if (d < 0) Editor()->ScrollUp(-d);
}

void TextEditor::SetScrollRange(int32_t, int32_t) {
    uiError("TextEditor::SetScrollRange ??");
}

int32_t TextEditor::GetPosition() {
    return sprite ? Editor()->top : 0;
}

void TextEditor::GetRange(int32_t* mn, int32_t* mx) {
    int32_t top = 0;
    if (sprite) {
        const EditorSprite* s = Editor();
        const int32_t shown = s->maxVisible < s->lineCount ? s->maxVisible : s->lineCount;
        // The highest top line is the one that still fills the view: 30 lines with 10 visible give
        // 20, and 5 lines with 10 visible give 0.
        top = s->lineCount - shown;
    }
    if (mn) *mn = 0;
    if (mx) *mx = top > 0 ? top : 0;
}

bool TextEditor::InRange(int32_t) {
    uiError("TextEditor::within_range()");
    return false;
}

// Returns true when the key was used, even if the edit was refused, and false for a key that means
// nothing here, which HandleEvent reports as not handled. The sprite must exist; HandleEvent
// checks that.
bool TextEditor::Key(int32_t key, int32_t flags) {
    EditorSprite* s = Editor();
    EditBuffer& b = s->buffer;
    s->cursorShown = 1;
    blink = 9;
    key = uiNumpadKey(key, flags);
    // Line and pixel column are taken before the cursor moves; the vertical keys use them to land
    // near the same x on another line.
    const int32_t cl = s->CursorLine();
    const int32_t x = s->PixelX(cl, b.cursor);
    // A page is one line less than the view, so one line stays in sight as context; a one-line
    // view still moves by 1.
    const int32_t page = s->maxVisible - 1 > 0 ? s->maxVisible - 1 : 1;
    auto edited = [&](bool ok) {
        if (ok) {
            s->Wrap(cl - 1);
            FireAction(ACT_EDITOR_CHANGED, 0);
        }
        TellGroup();
        s->MarkDirty();
        return true;
    };
    switch (key) {
    case OS_VK_BACK:
        if (b.cursor == 0) return edited(false);
        if (b.At(b.cursor - 1) == 0) {
            uiError("NULL char delete attempt from edit buffer");
            return edited(false);
        }
        return edited(b.Delete(0));
    case OS_VK_DELETE:
        if (b.At(b.cursor) == 0) {
            uiError("NULL char delete attempt from edit buffer");
            return edited(false);
        }
        return edited(b.Delete(1));
    case OS_VK_PRIOR:
        if (s->top == 0) {
            b.SetCursor(0);
        } else {
            s->ScrollUp(page);
            b.SetCursor(s->PositionAt(cl - page > 0 ? cl - page : 0, x));
        }
        break;
    case OS_VK_NEXT:
        if (s->bottom >= s->lineCount - 1) {
            b.SetCursor(b.length);
        } else {
            s->ScrollDown(page);
            const int32_t line = cl + page < s->lineCount - 1 ? cl + page : s->lineCount - 1;
            b.SetCursor(s->PositionAt(line, x));
        }
        break;
    case OS_VK_HOME: b.SetCursor(s->LineStart(cl)); break;
    case OS_VK_END: b.SetCursor(s->LineEnd(cl)); break;
    case OS_VK_LEFT: b.MoveCursor(0, 1); break;
    case OS_VK_RIGHT: b.MoveCursor(1, 1); break;
    case OS_VK_UP:
        if (cl > 0) b.SetCursor(s->PositionAt(cl - 1, x));
        break;
    case OS_VK_DOWN:
        if (cl < s->lineCount - 1) b.SetCursor(s->PositionAt(cl + 1, x));
        break;
    default: {
        const int32_t c = kbdToChar(key, flags);
        // Only a line feed and codes 32 to 175 are typed as text; others, such as 27, are left to
        // the caller.
        if (c != 10 && (c < 32 || c > 175)) return false;
        // A full buffer refuses the character without a message.
        return edited(b.Insert((char)c));
    }
    }
    s->ShowCursorLine();
    TellGroup();
    s->MarkDirty();
    return true;
}

int32_t TextEditor::HandleEvent(UiEvent* e) {
    if (!editable || !sprite) return UI_NOT_HANDLED;
    EditorSprite* s = Editor();
    switch (e->Type()) {
    case UI_EVENT_MOUSE:
        if (hasFocus && (e->Flags() & UI_MOUSE_LEFT_DOWN)) {
            s->PlaceCursorAt(e->X(), e->Y());
            s->cursorShown = 1;
            blink = 9;
        }
        return UI_HANDLED;
    case UI_EVENT_TICK:
        // Set to 9, the count reaches 0 on the ninth tick, so the cursor flips every nine ticks
        // while focused.
        if (hasFocus && --blink <= 0) {
            s->cursorShown = !s->cursorShown;
            blink = 9;
            s->MarkDirty();
        }
        return UI_NOT_HANDLED;
    case UI_EVENT_KEY:
        if (!hasFocus) return UI_NOT_HANDLED;
        return Key(e->KeyCode(), e->KeyFlagsAndChar()) ? UI_HANDLED : UI_NOT_HANDLED;
    default: return UI_NOT_HANDLED;
    }
}

void TextEditor::FocusGained() {
    Widget::FocusGained();
    if (!editable || !sprite) return;
    // The focused colour name is read 34 past LR_TEXT0; FocusLost goes back to the one at
    // LR_TEXT0, which the constructor used.
    Editor()->SetColor(record->Text(LR_TEXT0 + 34));
    Editor()->cursorShown = 1;
    blink = 9;
    FireAction(ACT_EDITOR_FOCUS_GAINED, 0);
}

void TextEditor::FocusLost(Widget* newFocus) {
    Widget::FocusLost(newFocus);
    if (!editable || !sprite) return;
    Editor()->SetColor(record->Text(LR_TEXT0));
    Editor()->cursorShown = 0;
    Editor()->MarkDirty();
    FireAction(ACT_EDITOR_FOCUS_LOST, 0);
}
