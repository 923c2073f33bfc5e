// The program's one ring of chat and notice lines, and the chat box that shows a window of
// it, with an optional name column and a fading mode.
#include "ui/w_local.h"

#include <cstring>

namespace {

ChatBuffer g_chatBuffer;

// The four colour names of every chat box, taken from the one built last.
char g_chatColours[4][17];

// Copies at most max characters, dropping control characters: a line from another player
// must not carry line breaks into the box.
void copyClean(char* out, size_t max, const char* text) {
    // The terminator goes after the last kept character, so out needs max + 1 bytes. Bytes are
    // compared unsigned, which keeps characters from 128 up.
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p && n < max; ++p)
        if (*p >= 32 && *p != 127) out[n++] = (char)*p;
    out[n] = 0;
}

} // namespace

ChatBuffer& chatBuffer() {
    return g_chatBuffer;
}

ChatBuffer::ChatBuffer() {
    usable = 1;
}
ChatBuffer::~ChatBuffer() {
    usable = 0;
}

int32_t ChatBuffer::Add(const char* name, const char* text, int32_t value) {
    // writeIndex is the next slot to fill. When it catches up with oldest, oldest moves on, so one
    // slot stays unused: with four slots, the fourth line brings writeIndex back to 0, oldest goes
    // to 1 and slots 1 to 3 stay readable.
    ChatEntry& e = entries[writeIndex];
    copyClean(e.name, CHAT_NAME_MAX, name);
    copyClean(e.text, CHAT_TEXT_MAX, text);
    e.value = value;
    writeIndex = (writeIndex + 1) % CHAT_ENTRIES;
    if (writeIndex == oldest) oldest = (oldest + 1) % CHAT_ENTRIES;
    if (count < CHAT_KEPT) ++count;
    return count;
}

void ChatBuffer::Clear() {
    writeIndex = oldest = lastRead = count = 0;
}

bool ChatBuffer::Get(int32_t index, ChatEntry* out) {
    if (!usable) return false;
    if (index < -1 || index >= count || count == 0) {
        uiError("Invalid message index in ChatBuffer::Get()");
        return false;
    }
    // Index 0 is the oldest kept line and -1 the last one written. Adding CHAT_ENTRIES before the
    // modulo keeps the slot from going negative when writeIndex is 0.
    const int32_t at = index < 0 ? (writeIndex + CHAT_ENTRIES - 1) % CHAT_ENTRIES
                                 : (oldest + index) % CHAT_ENTRIES;
    if (out) *out = entries[at];
    lastRead = at;
    return true;
}

// ---- ChatWidgetSprite ----

ChatWidgetSprite::ChatWidgetSprite(LayoutRecord* r, bool fade)
    : Sprite(r->X(), r->Y(), r->Width(), r->Height()), buffer(&chatBuffer()),
      font(fontFind(r->FontName())), spacing(r->I32(LR_VALUE334)), nameWidth(r->I32(LR_VALUE330)),
      nameJustify(r->Justification()), fading(fade ? 1 : 0), shown(fade ? 0 : 1) {
    name = "ChatWidgetSprite";
    // The page size must be known before first is worked out. A new box opens at the end of the
    // history: 30 kept lines and room for 8 give first 22 and end 30.
    ComputeVisible();
    end = buffer->Count();
    first = end - visibleLines > 0 ? end - visibleLines : 0;
}

ChatWidgetSprite::~ChatWidgetSprite() {
    wFreeClip(&clip);
}

void ChatWidgetSprite::ComputeVisible() {
    // Without a font the lines have only their spacing; nothing divides by zero.
    const int32_t step = spacing + fontHeightOf(font);
    visibleLines = step > 0 ? GetRect().Height() / step : 0;
}

void ChatWidgetSprite::ResizeNow(int32_t w, int32_t h) {
    Sprite::ResizeNow(w, h);
    ComputeVisible();
}

// The window runs from first up to, but not including, end. If it ended at the last line it
// follows the new one. If the user has scrolled back it stays on the lines being read, which in a
// full ring means moving both indices down by one.
void ChatWidgetSprite::AddMessage(const char* who, const char* text, int32_t value) {
    const int32_t b = buffer->Count();
    buffer->Add(who, text, value);
    const int32_t c = buffer->Count();
    const int32_t v = visibleLines;
    if (end == b) {
        end = c;
        if (!fading || shown) {
            if (c - first > v)
                ++first;
            else if (b == c && c - first < v && first > 0)
                --first;
        } else {
            // A box that has faded out comes back with the new line alone.
            first = c - 1;
        }
    } else if (b == c && first > 0) {
        --first;
        --end;
    }
    shown = 1;
    MarkDirty();
}

void ChatWidgetSprite::ScrollDownOne() {
    // At least one line stays in the window. A full page moves as a whole until end reaches the
    // count; from then on the window shrinks from the top, which is how fading drops lines one by
    // one.
    if (end - first < 2) return;
    const bool fullPage = end - first == visibleLines;
    ++first;
    if (fullPage && end < buffer->Count()) ++end;
    MarkDirty();
}

void ChatWidgetSprite::ScrollUpOne() {
    if (first <= 0) return;
    // A shortened window first grows back to a full page: with room for 4, first 9 and end 10
    // become 6 and 10 in three steps, and the fourth makes them 5 and 9.
    const bool fullPage = end - first == visibleLines;
    --first;
    if (fullPage) --end;
    MarkDirty();
}

void ChatWidgetSprite::Draw() {
    if (!shown || !font) return;
    const Rect& r = GetRect();
    SpriteClip clipScope(&clip, r);
    FontColourScope scope(font);
    const int32_t step = spacing + fontHeightOf(font);
    int32_t y = r.y0;
    for (int32_t i = first; i < end; ++i, y += step) {
        ChatEntry e;
        if (!buffer->Get(i, &e)) break;
        if (e.value >= 0 && e.value < 4) wSetColour(g_chatColours[e.value]);
        if (nameWidth > 0) {
            char who[CHAT_NAME_MAX + 1];
            uiCopyText(who, sizeof who, e.name);
            // A name too wide for its column loses characters from the end until it fits. In a
            // column of 80 pixels, a name of 50 then starts 30 in when right-justified and 15 in
            // when centred.
            size_t n = std::strlen(who);
            while (n > 0 && fontTextWidthOf(font, who) > nameWidth) who[--n] = 0;
            const int32_t w = fontTextWidthOf(font, who);
            int32_t x = r.x0;
            if (nameJustify == JUSTIFY_RIGHT) x = r.x0 + nameWidth - w;
            if (nameJustify == JUSTIFY_CENTRE) x = r.x0 + (nameWidth - w) / 2;
            uiDrawText(UiPoint{x, y}, who);
        }
        uiDrawText(UiPoint{r.x0 + (nameWidth > 0 ? nameWidth : 0), y}, e.text);
    }
}

// ---- ChatWidget ----

ChatWidget::ChatWidget(LayoutRecord* r) : Scroller(r), fadePeriod(r->I32(LR_VALUE326)) {
    // Value 0 uses the name at 38, 1 at 72, 2 at 55, 3 at 89.
    static const int32_t offsets[4] = {LR_TEXT0, LR_TEXT0 + 34, LR_TEXT0 + 17, LR_TEXT0 + 51};
    for (int32_t i = 0; i < 4; ++i)
        uiCopyText(g_chatColours[i], sizeof g_chatColours[i], r->Text(offsets[i]));
    sprite = new (std::nothrow) ChatWidgetSprite(r, fadePeriod > 0);
}

void ChatWidget::SetOwner(Workspace* ws) {
    Widget::SetOwner(ws);
    RequestTicks();
}

void ChatWidget::AddMessage(const char* who, const char* text, int32_t value) {
    if (sprite)
        Chat()->AddMessage(who, text, value);
    else
        chatBuffer().Add(who, text, value);
}

void ChatWidget::TellGroup() {
    int32_t mn = 0, mx = 0;
    GetRange(&mn, &mx);
    TellRange(mn, mx);
    TellPosition(GetPosition());
}

void ChatWidget::SetPosition(int32_t n) {
    if (!sprite) return;
    ChatWidgetSprite* s = Chat();
    const int32_t c = s->buffer->Count();
    if (n < 0) n = 0;
    if (n > c) n = c;
    s->first = n;
    s->end = n + s->visibleLines < c ? n + s->visibleLines : c;
    s->MarkDirty();
}

void ChatWidget::ScrollBy(int32_t d) {
    if (!sprite) return;
    for (; d > 0; --d) Chat()->ScrollDownOne();
    for (; d < 0; ++d) Chat()->ScrollUpOne();
}

void ChatWidget::SetScrollRange(int32_t, int32_t) {
    uiError("ChatWidget::SetScrollRange ??");
}

int32_t ChatWidget::GetPosition() {
    return sprite ? Chat()->first : 0;
}

void ChatWidget::GetRange(int32_t* mn, int32_t* mx) {
    const int32_t c = chatBuffer().Count(), v = sprite ? Chat()->visibleLines : 0;
    if (mn) *mn = 0;
    if (mx) *mx = c - v > 0 ? c - v : 0;
}

bool ChatWidget::InRange(int32_t) {
    uiError("ChatWidget::within_range()");
    return false;
}

int32_t ChatWidget::HandleEvent(UiEvent* e) {
    if (!sprite) return UI_NOT_HANDLED;
    ChatWidgetSprite* s = Chat();
    switch (e->Type()) {
    case UI_EVENT_KEY: {
        const int32_t v = s->visibleLines;
        const int32_t c = s->buffer->Count();
        switch (uiNumpadKey(e->KeyCode(), e->KeyFlags())) {
        case OS_VK_PRIOR:
            ScrollBy(-v);
            RestartFade();
            break;
        case OS_VK_NEXT: ScrollBy(v); break;
        case OS_VK_END: SetPosition(c - v > 0 ? c - v : 0); break;
        case OS_VK_HOME:
            SetPosition(0);
            RestartFade();
            break;
        case OS_VK_UP: ScrollBy(-1); break;
        case OS_VK_DOWN: ScrollBy(1); break;
        default: return UI_NOT_HANDLED;
        }
        TellGroup();
        return UI_HANDLED;
    }
    case UI_EVENT_TICK:
        // The countdown reaches 0 once and stays there until it is set again. While two or more
        // lines are shown it restarts after each scroll: with a period of 20, the last three lines
        // take 60 ticks until caughtUp is called.
        if (fadePeriod != 0 && countdown > 0 && --countdown == 0) {
            if (s->end - s->first < 2) {
                if (s->fading) {
                    s->shown = 0;
                    s->MarkDirty();
                }
                if (caughtUp) caughtUp();
            } else {
                s->ScrollDownOne();
                countdown = fadePeriod;
                TellGroup();
            }
        }
        return UI_HANDLED;
    default: return UI_HANDLED;
    }
}
