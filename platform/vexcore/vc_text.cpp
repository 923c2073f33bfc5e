// Text from outside (a peer's name, a chat line, a reason it sends) made fit for where it
// goes: in a log line or a file nothing of it may end the line, move the terminal or be
// read as another encoding; on a screen only the font's own characters may show.
#include "platform/vexcore/vexcore_local.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence at p (at most n bytes), 0 when there is none
// there. The C1 controls (U+0080 to U+009F) count as none: a terminal obeys them.
size_t utf8Length(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    size_t len = 0;
    uint32_t min = 0, cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, min = 0x80, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, min = 0x800, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, min = 0x10000, cp = c & 0x07u;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F) return 0;
    return len;
}

} // namespace

extern "C" size_t vcEscapeText(char* out, size_t size, const char* text, size_t length,
                               unsigned flags) {
    if (!out || size == 0) return 0;
    size_t o = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    const bool screen = flags & VX_ESCAPE_SCREEN;
    const bool quotes = flags & VX_ESCAPE_QUOTES;
    const bool line = flags & VX_ESCAPE_LINE;
    for (size_t i = 0; i < length && p[i];) {
        const unsigned char c = p[i];
        size_t keep = 0;
        if (c < 0x20 || c == 0x7F)
            keep = c == '\t' && line ? 1 : 0;
        else if (screen)
            keep = 1; // the font draws every other byte
        else if (c < 0x80)
            keep = (c == '\\' && !line) || (quotes && (c == '\'' || c == '"')) ? 0 : 1;
        else
            keep = utf8Length(p + i, length - i);
        if (keep == 0) {
            if (o + 4 >= size) break;
            snprintf(out + o, 5, "\\x%02x", c);
            o += 4;
            ++i;
            continue;
        }
        if (o + keep >= size) break;
        memcpy(out + o, p + i, keep);
        o += keep;
        i += keep;
    }
    out[o] = 0;
    return o;
}
