// The multi-line text view: word wrap of the gap buffer into line records, a window of whole
// lines with a smooth pixel offset, and the cursor.
#include "ui/w_local.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isBreak(char c) {
    return c == ' ' || c == '\t' || c == '-';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

LineDesc* newLine(EditorSprite* owner, int32_t start) {
    // Records come from malloc and must be released with free, as FreeLinesAfter and the
    // destructor do.
    LineDesc* l = static_cast<LineDesc*>(std::malloc(sizeof(LineDesc)));
    if (l) *l = LineDesc{start, 0, owner, nullptr, nullptr};
    return l;
}

} // namespace

EditorSprite::EditorSprite(const Rect& r, int32_t cap, const char* fontName, int32_t space,
                           int32_t just, int32_t cursorC, int32_t back, Bitmap* pic)
    : Sprite(r.x0, r.y0, r.Width(), r.Height()), font(fontFind(fontName)), cursorColour(cursorC),
      background(back), picture(pic), wrapWidth(r.Width() - 1), justification(just),
      spacing(space) {
    name = "EditorSprite";
    lineHeight = fontHeightOf(font) + spacing;
    maxVisible = lineHeight > 0 ? r.Height() / lineHeight : 0;
    if (!buffer.Create(cap > 0 ? cap : 1024, false)) {
        uiError("Unable to construct EditBuffer in EditorSprite constructor");
        return;
    }
    if (!ResetLines()) {
        uiError("Unable to initialize lines in EditorSprite constructor");
        return;
    }
    // Set only once the buffer and the first line exist; copyDataIn and the text part of Draw
    // depend on it.
    ready = 1;
}

EditorSprite::~EditorSprite() {
    FreeLinesAfter(lines);
    std::free(lines);
    lines = nullptr;
    wFreeClip(&clip);
}

void EditorSprite::FreeLinesAfter(LineDesc* line) {
    if (!line) return;
    LineDesc* l = line->next;
    while (l) {
        LineDesc* n = l->next;
        std::free(l);
        l = n;
    }
    line->next = nullptr;
}

bool EditorSprite::ResetLines() {
    // The first record is made once and then reused, so after a success there is at least one line
    // and lineCount starts at 1.
    if (!lines) {
        lines = newLine(this, 0);
        if (!lines) {
            uiError("Unable to allocate LineDesc in EditorSprite");
            return false;
        }
    }
    FreeLinesAfter(lines);
    lines->start = 0;
    lines->width = 0;
    lineCount = 1;
    top = bottom = 0;
    return true;
}

LineDesc* EditorSprite::LineAt(int32_t index) const {
    LineDesc* l = lines;
    while (l && index-- > 0) l = l->next;
    return l;
}

int32_t EditorSprite::CharWidth(char c) const {
    return isLineEnd(c) ? 0 : fontAdvance(font, (unsigned char)c);
}

int32_t EditorSprite::LineOf(int32_t pos) const {
    int32_t i = 0;
    for (LineDesc* l = lines; l && l->next && l->next->start <= pos; l = l->next) ++i;
    return i;
}

int32_t EditorSprite::LineStart(int32_t line) const {
    LineDesc* l = LineAt(line);
    return l ? l->start : 0;
}

int32_t EditorSprite::LineEnd(int32_t line) const {
    LineDesc* l = LineAt(line);
    if (!l || !l->next) return buffer.length;
    // The next line's start already counts as that line, so the last cursor position here is one
    // before it.
    return l->next->start - 1;
}

int32_t EditorSprite::PixelX(int32_t line, int32_t pos) const {
    LineDesc* l = LineAt(line);
    if (!l) return 0;
    int32_t x = 0;
    for (int32_t i = l->start; i < pos && i < buffer.length; ++i) x += CharWidth(buffer.At(i));
    // x so far is the distance from the line's own start. The justification shift uses the width
    // Wrap stored, so Wrap must have run since the text changed.
    if (justification == JUSTIFY_RIGHT) x += wrapWidth - l->width;
    if (justification == JUSTIFY_CENTRE) x += (wrapWidth - l->width) / 2;
    return x;
}

int32_t EditorSprite::PositionAt(int32_t line, int32_t x) const {
    LineDesc* l = LineAt(line);
    if (!l) return 0;
    const int32_t last = l->next ? l->next->start - 1 : buffer.length;
    int32_t best = l->start, bestDist = -1;
    for (int32_t pos = l->start; pos <= last; ++pos) {
        int32_t d = PixelX(line, pos) - x;
        if (d < 0) d = -d;
        // On a tie the earlier position wins, since only a smaller distance replaces the best.
        if (bestDist < 0 || d < bestDist) best = pos, bestDist = d;
    }
    return best;
}

bool EditorSprite::Wrap(int32_t fromLine) {
    if (!lines) return false;
    if (fromLine < 0) fromLine = 0;
    if (fromLine >= lineCount) fromLine = lineCount - 1;
    LineDesc* line = LineAt(fromLine);
    int32_t index = fromLine;
    // Only the lines from fromLine on are worked out again, so its start must still be right.
    // Existing records are reused and new ones added at the end.
    int32_t pos = line->start;
    const int32_t len = buffer.length;
    for (;;) {
        int32_t w = 0, lastBreak = -1, breakWidth = 0, end = -1, endWidth = 0;
        bool hard = false;
        for (int32_t i = pos; i < len; ++i) {
            const char c = buffer.At(i);
            if (isLineEnd(c)) {
                // The line end character belongs to the line it closes but adds no width.
                end = i + 1;
                endWidth = w;
                hard = true;
                break;
            }
            const int32_t cw = CharWidth(c);
            // Every line keeps at least one character, however narrow the wrap width.
            if (w + cw > wrapWidth && i > pos) {
                if (isBreak(c) && isBreak(buffer.At(i - 1))) {
                    end = i;
                    endWidth = w;
                } else if (lastBreak > pos) {
                    // The break comes after the last blank or hyphen, which stays on this line.
                    // With characters 10 wide and a wrap width of 55, "one two" overflows at the w
                    // and splits into "one ", width 40, and "two".
                    end = lastBreak;
                    endWidth = breakWidth;
                } else {
                    // A word longer than the line is cut where it overflows.
                    end = i;
                    endWidth = w;
                }
                break;
            }
            w += cw;
            if (isBreak(c)) lastBreak = i + 1, breakWidth = w;
        }
        if (end < 0) end = len, endWidth = w;
        line->start = pos;
        line->width = endWidth;
        // A line end as the last character opens one more, empty line for the cursor: a single
        // letter and a newline give lines starting at 0 and 2.
        if (end >= len && !hard) break;
        if (!line->next) {
            LineDesc* n = newLine(this, end);
            if (!n) {
                uiError("Couldn't allocate new line in EditorSprite::get_next_line()");
                uiError("get_next_line failed in EditorSprite::check_wrap()");
                break;
            }
            n->prev = line;
            line->next = n;
        }
        line = line->next;
        ++index;
        pos = end;
    }
    FreeLinesAfter(line);
    lineCount = index + 1;
    if (top > lineCount - 1) top = lineCount - 1;
    ShowCursorLine();
    return true;
}

void EditorSprite::ShowCursorLine() {
    const int32_t cl = CursorLine();
    if (cl < top) top = cl;
    if (maxVisible > 0 && cl >= top + maxVisible) top = cl - maxVisible + 1;
    if (top < 0) top = 0;
    const int32_t shown = maxVisible > 0 ? maxVisible : 1;
    bottom = (top + shown < lineCount ? top + shown : lineCount) - 1;
    if (bottom < top) bottom = top;
}

bool EditorSprite::copyDataIn(const char* text, int32_t length) {
    if (!ready) return false;
    if (!ResetLines()) {
        uiError("Unable to initialize lines in EditorSprite::copyDataIn()");
        return false;
    }
    buffer.Empty();
    if (!text) length = 0;
    if (length > buffer.capacity) {
        uiError("New data too large for EditBuffer: truncating");
        length = buffer.capacity;
    }
    for (int32_t i = 0; i < length; ++i) buffer.Insert(text[i]);
    // Insert left the cursor at the end. It goes back to 0 before Wrap, because Wrap scrolls to
    // the cursor's line and the text is to open at its top.
    buffer.SetCursor(0);
    pixelOffset = 0;
    Wrap(0);
    MarkDirty();
    return true;
}

bool EditorSprite::setHeight(int32_t h) {
    Resize(GetRect().Width(), h);
    if (!ResetLines()) {
        uiError("Unable to initialize lines in EditorSprite::setHeight()");
        return false;
    }
    maxVisible = lineHeight > 0 ? h / lineHeight : 0;
    Wrap(0);
    MarkDirty();
    return true;
}

void EditorSprite::ScrollUp(int32_t k) {
    if (k <= 0) return;
    const int32_t cl = CursorLine();
    // The pixel column is taken before the scroll, so that a cursor pushed off the bottom lands on
    // the last visible line as near as possible to the same x.
    const int32_t x = PixelX(cl, buffer.cursor);
    top = top - k > 0 ? top - k : 0;
    const int32_t shown = maxVisible > 0 ? maxVisible : 1;
    bottom = (top + shown < lineCount ? top + shown : lineCount) - 1;
    if (cl > bottom) buffer.SetCursor(PositionAt(bottom, x));
    MarkDirty();
}

void EditorSprite::ScrollDown(int32_t k) {
    if (k <= 0) return;
    const int32_t cl = CursorLine();
    const int32_t x = PixelX(cl, buffer.cursor);
    const int32_t shown = maxVisible > 0 ? maxVisible : 1;
    // The last page stays full: 20 lines with 5 shown let top go no further than 15.
    const int32_t highest = lineCount - shown > 0 ? lineCount - shown : 0;
    top = top + k < highest ? top + k : highest;
    bottom = (top + shown < lineCount ? top + shown : lineCount) - 1;
    if (cl < top) buffer.SetCursor(PositionAt(top, x));
    MarkDirty();
}

void EditorSprite::PlaceCursorAt(int32_t x, int32_t y) {
    const Rect& r = GetRect();
    int32_t line = top + (lineHeight > 0 ? (y - r.y0) / lineHeight : 0);
    if (line > lineCount - 1) line = lineCount - 1;
    if (line < 0) line = 0;
    buffer.SetCursor(PositionAt(line, x - r.x0));
    MarkDirty();
}

void EditorSprite::SetColor(const char* colourName) {
    colour = colourName;
    MarkDirty();
}

void EditorSprite::ScrollPixels(int32_t p) {
    if (lineHeight <= 0) return;
    // pixelOffset stays between 1 - lineHeight and 0, and one call moves top by one line at most.
    // With a height of 16, offset -14 and p 3 pass -16, so top goes down one and the offset
    // restarts at 0; going up, offset -2 and p -3 give top one less and offset -15.
    if (p > 0) {
        if (pixelOffset == 0 && bottom >= lineCount - 1) return;
        pixelOffset -= p;
        if (pixelOffset <= -lineHeight) {
            pixelOffset = 0;
            ScrollDown(1);
        }
    } else {
        if (pixelOffset == 0 && top == 0) return;
        pixelOffset -= p;
        if (pixelOffset > 0) {
            ScrollUp(1);
            pixelOffset = 1 - lineHeight;
        }
    }
    MarkDirty();
}

void EditorSprite::Draw() {
    const Rect& r = GetRect();
    SpriteClip clipScope(&clip, r);
    if (background >= 0) {
        uiDrawSetColor((uint32_t)background);
        uiDrawFillRect(r);
    }
    if (picture) uiDrawBitmap(picture, r.x0, r.y0 + pixelOffset);
    if (!font || !ready) return;
    FontColourScope scope(font);
    wSetColour(colour);
    // A shifted window uncovers part of one more line at the bottom.
    const int32_t count = bottom - top + 1 + (pixelOffset != 0 ? 1 : 0);
    LineDesc* l = LineAt(top);
    for (int32_t k = 0; l && k < count; ++k, l = l->next) {
        char text[256];
        const int32_t end = l->next ? l->next->start : buffer.length;
        int32_t n = 0;
        // Longer lines are drawn up to 255 characters, the room in text less its terminator.
        for (int32_t i = l->start; i < end && n < 255; ++i) {
            const char c = buffer.At(i);
            if (!isLineEnd(c)) text[n++] = c;
        }
        text[n] = 0;
        const int32_t index = top + k;
        // At the line's own start PixelX gives just the justification shift.
        const int32_t x = r.x0 + PixelX(index, l->start);
        uiDrawText(UiPoint{x, r.y0 + pixelOffset + k * lineHeight}, text);
    }
    if (cursorShown && cursorColour >= 0) {
        const int32_t cl = CursorLine();
        if (cl >= top && cl <= bottom) {
            const int32_t y = r.y0 + pixelOffset + (cl - top) * lineHeight;
            const int32_t x = r.x0 + PixelX(cl, buffer.cursor);
            uiDrawSetColor((uint32_t)cursorColour);
            uiDrawLine(x, y, x, y + lineHeight - 1);
        }
    }
}
