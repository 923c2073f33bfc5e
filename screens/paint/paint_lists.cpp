// The stamp lists: "pkfonts.lst" and "pkdecals.lst" read by one small tokenizer, the key
// filter of a font's character set, and the brushes the text and decal dialogs make.
#include "screens/paint/paint_local.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

namespace {

// Holds one current token at a time. The parsers below look at it with Is and step on with Next,
// and the first failure clears ok for good, which is what their loops test. The text is only
// pointed to, so it must outlive the reader.
class PkTokenReader {
public:
    PkTokenReader(const char* text, size_t size, const char* name)
        : text(text), size(size), name(name) {}

    // The next token; at the end of the text the reader fails.
    bool Next() {
        while (pos < size && separator(text[pos])) ++pos;
        if (pos >= size) return Fail("unexpected end of file");
        size_t n = 0;
        // Only a quote at the start of a token opens a quoted one. Inside it spaces and commas are
        // kept, so a name may hold them, and "" gives an empty token.
        const bool quoted = text[pos] == '"';
        if (quoted) ++pos;
        while (pos < size && (quoted ? text[pos] != '"' : !separator(text[pos]))) {
            // One place is kept for the closing null, so the longest token has PK_TOKEN - 1
            // characters.
            if (n + 1 >= PK_TOKEN) return Fail("token too long");
            token[n++] = text[pos++];
        }
        if (quoted) {
            if (pos >= size) return Fail("unexpected end of file");
            ++pos;
        }
        token[n] = 0;
        return true;
    }
    bool Is(const char* word) const { return strcasecmp(token, word) == 0; }
    // When the token is the word, moves on.
    bool Expect(const char* word) { return Is(word) && Next(); }
    bool Require(const char* word) {
        // On a mismatch the expected word itself becomes the logged reason.
        if (Is(word)) return Next();
        return Fail(word);
    }
    // Only the first failure is logged. It returns false so that a caller can report and leave in
    // one statement.
    bool Fail(const char* why) {
        if (ok) _Error("%s: %s\n", name, why);
        ok = false;
        return false;
    }
    // The current token as a value of a field of PK_NAME characters.
    bool Value(char* out) {
        // Entered with the field's keyword as current token; the last Next leaves the following
        // keyword current, so a value may not end the text.
        if (!Next()) return false;
        if (strlen(token) >= PK_NAME) return Fail("name too long");
        memcpy(out, token, strlen(token) + 1);
        return Next();
    }
    // Unlike Value, this stops on the number itself, so several calls in a row read consecutive
    // numbers and the caller steps past the last one.
    bool Integer(int32_t* out) {
        if (!Next()) return false;
        char* end = nullptr;
        const long v = strtol(token, &end, 10);
        // Text after the digits, as in "12a", is refused along with an empty token and values
        // outside 0 to 65535.
        if (end == token || *end || v < 0 || v > 65535) return Fail("bad number");
        *out = int32_t(v);
        return true;
    }
    bool AtEnd() {
        while (pos < size && separator(text[pos])) ++pos;
        return pos >= size;
    }

    char token[PK_TOKEN] = {};
    bool ok = true;

private:
    static bool separator(char c) {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
    }
    const char* text;
    size_t size;
    size_t pos = 0;
    const char* name;
};

// The flags are bits that add up: Alpha 3 and Numeric 4 make AlphaNumeric 7, while AllCaps 1 and
// Numeric 4 make CapsNumeric 5. 255 is tested as a whole by pkCharsetAccepts.
bool readCharset(PkTokenReader& r, uint8_t* out) {
    static const struct {
        const char* word;
        uint8_t flags;
    } kinds[] = {{"AlphaNumeric", 7}, {"CapsNumeric", 5}, {"Alpha", 3},
                 {"AllCaps", 1},      {"Numeric", 4},     {"All", 255}};
    if (!r.Next()) return false;
    for (const auto& k : kinds)
        if (r.Is(k.word)) {
            *out = k.flags;
            return r.Next();
        }
    return r.Fail("Unexpected token");
}

// Entered on the token after StartFont and left on the one after EndFont. Fields may come in any
// order, and a repeated one replaces the earlier value.
bool readFont(PkTokenReader& r, PkFontEntry* e) {
    *e = PkFontEntry{};
    // Charset is the one optional field; without it the font takes every key.
    e->charset = 255;
    while (r.ok && !r.Is("EndFont")) {
        if (r.Is("Name")) {
            if (!r.Value(e->name)) return false;
        } else if (r.Is("Font")) {
            if (!r.Value(e->font)) return false;
        } else if (r.Is("CMap")) {
            if (!r.Value(e->cmap)) return false;
        } else if (r.Is("Charset")) {
            if (!readCharset(r, &e->charset)) return false;
        } else {
            return r.Fail("Unexpected token");
        }
    }
    if (!e->name[0]) return r.Fail("Name required");
    if (!e->font[0]) return r.Fail("Font required");
    if (!e->cmap[0]) return r.Fail("CMap required");
    return r.Next();
}

} // namespace

// The caller's array must have room for PK_FONT_SETS entries. A set is counted only once its
// EndFontSet is reached, so a half-read one is never included in setCount.
bool pkFontsParse(const char* text, size_t size, PkFontSet* sets, int32_t* setCount) {
    PkTokenReader r(text, size, "pkfonts.lst");
    *setCount = 0;
    if (!r.Next() || !r.Require("StartFontFile")) return false;
    while (r.ok && r.Is("StartFontSet")) {
        if (*setCount >= PK_FONT_SETS) return r.Fail("too many font sets");
        PkFontSet* set = &sets[*setCount];
        *set = PkFontSet{};
        if (!r.Next()) return false;
        // A set's name must come first, before any font, whereas the fields inside a font are free
        // in order.
        if (!r.Is("Name")) return r.Fail("Name");
        if (!r.Value(set->name)) return false;
        while (r.ok && r.Is("StartFont")) {
            if (set->count >= PK_FONTS) return r.Fail("too many fonts in a set");
            if (!r.Next() || !readFont(r, &set->fonts[set->count])) return false;
            ++set->count;
        }
        if (!r.ok) return false;
        if (!r.Is("EndFontSet")) return r.Fail("EndFontSet");
        ++*setCount;
        // The file may end right after its last keyword.
        if (!r.Next()) return false;
    }
    if (!r.ok) return false;
    if (!r.Is("EndFontFile")) return r.Fail("Unexpected token");
    return true;
}

bool pkDecalsParse(const char* text, size_t size, PkDecalSet* set) {
    PkTokenReader r(text, size, "pkdecals.lst");
    *set = PkDecalSet{};
    if (!r.Next() || !r.Require("StartDecalSet")) return false;
    while (r.ok && !r.Is("EndDecalSet")) {
        if (r.Is("Name")) {
            if (!r.Value(set->name)) return false;
        } else if (r.Is("Picture")) {
            if (!r.Value(set->picture)) return false;
        } else if (r.Is("Decal")) {
            if (set->count >= PK_DECALS) return r.Fail("too many decals");
            int32_t v[4];
            for (int32_t& x : v)
                if (!r.Integer(&x)) return false;
            if (v[2] < v[0] || v[3] < v[1]) return r.Fail("bad decal rectangle");
            int32_t* d = set->rects[set->count++];
            // The list gives the last column and row inside the decal, while the stored rectangle
            // ends one past them: 0, 0, 31, 15 becomes 0, 0, 32, 16, a brush of 32 x 16.
            d[0] = v[0], d[1] = v[1], d[2] = v[2] + 1, d[3] = v[3] + 1;
            if (!r.Next()) return false;
        } else {
            return r.Fail("Unexpected token");
        }
    }
    if (!r.ok) return false;
    if (!set->name[0]) return r.Fail("Name required");
    if (!set->picture[0] || !vxIsPlainName(set->picture)) return r.Fail("Picture required");
    if (set->count == 0) return r.Fail("At least one decal required");
    return true;
}

bool pkCharsetAccepts(uint8_t flags, int32_t key) {
    if (flags == 255) return true;
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || key == ' ';
    // Either letter bit admits both cases and the space, so a Numeric set (4) refuses a space.
    if (letter) return (flags & 3) != 0;
    if (key >= '0' && key <= '9') return (flags & 4) != 0;
    return false;
}

bool pkDecalBrush(Bitmap* picture, const int32_t rect[4], Bitmap** out) {
    *out = nullptr;
    if (!picture) return false;
    // A rectangle past the picture keeps only the part on it.
    const int32_t x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
    const int32_t x1 = std::min(rect[2], bitmapWidth(picture));
    const int32_t y1 = std::min(rect[3], bitmapHeight(picture));
    // Nothing is left after clipping. With a picture 100 wide, columns 90 to 120 give a brush 10
    // wide, but columns 100 to 120 end here.
    if (x1 <= x0 || y1 <= y0) {
        _Error("Decal lies outside its picture\n");
        return false;
    }
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_PAL8_KEY, x1 - x0, y1 - y0, false)) {
        _Error("Unable to alloc brush bitmap\n");
        return false;
    }
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t c = readPixel(picture, x, y) & 255;
            // Colours that paintIsPaintable rejects become 0 in the brush.
            drawPixel(b, paintIsPaintable(c) ? c : 0, x - x0, y - y0);
        }
    *out = b;
    return true;
}

// Recolours in place, so run it once per picture: on a second pass a pixel already set to colour 2
// would be taken for the marker 2 and become backColour.
void pkTextColours(Bitmap* picture) {
    const int32_t w = bitmapWidth(picture), h = bitmapHeight(picture);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = readPixel(picture, x, y) & 255;
            drawPixel(picture,
                      c == 1   ? g_paint.paintColour
                      : c == 2 ? g_paint.backColour
                               : 0,
                      x, y);
        }
}

// Leaves the layout folder as the current one. The bytes get no closing null, so a parser needs
// the vector's size; a null openFailure makes a missing file silent.
bool paintReadLayoutText(const char* name, const char* openFailure, std::vector<char>* out) {
    out->clear();
    if (!paintToLayout()) return false;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        if (openFailure) _Error("%s\n", openFailure);
        return false;
    }
    // A list is a few lines; a file far larger than any list is refused.
    char buf[4096];
    bool ok = true;
    for (;;) {
        uint32_t n = 0;
        if (!libfileReadAtMost(&n, f, buf, sizeof buf) || n == 0) break;
        out->insert(out->end(), buf, buf + n);
        // Tested after each block is added, so a refused file leaves its first part in out and
        // only the result tells it apart.
        if (out->size() > (1u << 20)) {
            ok = false;
            break;
        }
    }
    libfileClose(f);
    return ok;
}
