// Fonts: ".fnt" descriptions and their glyph pictures in "FONT", kept by one font manager.
#include "ui/ui_local.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Metrics beyond this are damage, not a font; keeping them small keeps text sums in range.
enum { FONT_MAX_METRIC = 4096 };

// The list owns its fonts until fontRemove or FontEnd deletes them. current is only a borrowed
// pointer and must not outlive its font.
struct FontManager {
    Font* current = nullptr;
    UiList<Font> fonts; // most recently loaded first
    // Names that did not load: every layout that asks for one again fails at once, so its
    // damage is reported once.
    std::vector<std::string> failed;
};

FontManager* g_fonts = nullptr;

bool inRange(int32_t c) {
    return c >= FONT_FIRST_CHAR && c <= FONT_LAST_CHAR;
}

// The table starts at FONT_FIRST_CHAR, so the character's offset from it is the index. Characters
// outside the range give null, which callers must test.
const FontGlyph* glyphOf(const Font* f, int32_t c) {
    return inRange(c) ? &f->glyphs[c - FONT_FIRST_CHAR] : nullptr;
}

// Also serves fonts that failed halfway: whatever was not made yet is still null and is passed
// over. The glyph bitmaps are instances of the picture, so they are freed before it is unloaded.
// The Font's own memory is left to the caller.
void releaseFont(Font* f) {
    for (FontGlyph& g : f->glyphs) {
        if (g.bitmap) bitmapInstanceFree(g.bitmap);
        g.bitmap = nullptr;
    }
    for (FontColormap& c : f->colormaps) {
        if (c.colormap) colormapFree(c.colormap);
        c.colormap = nullptr;
    }
    if (f->texture) bitmapUnload(f->texture);
    if (f->picture) bitmapUnload(f->picture);
    f->texture = f->picture = nullptr;
    f->current = nullptr;
}

// The ".fnt" record: checked for size and read; the names in it terminated.
bool readRecord(const char* fileName, FontRecord* rec) {
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, fileName)) {
        _Error("Unable to open font file (%s)\n", fileName);
        return false;
    }
    int32_t size = libfileSize(f);
    // Each message names the file: the player is shown the first one.
    const char* fault = nullptr;
    // A file of several records passes the size test, but only the first record is read.
    if (size <= 0)
        fault = "0 length font file!";
    else if (size % FONT_RECORD_SIZE != 0)
        fault = "font file length is not an even multiple of font size!";
    else if (!libfileReadExact(f, rec, sizeof *rec))
        fault = "Problem reading font file";
    const bool ok = !fault;
    if (fault) _Error("%s (FONT/%s)\n", fault, fileName);
    libfileClose(f);
    if (!ok) return false;
    // These fields are raw bytes from the file. Without a closing zero, the later string compares
    // and messages could run on into the next fields.
    rec->name[16] = 0;
    rec->picture[12] = 0;
    for (auto& n : rec->colormapNames) n[16] = 0;
    // An advance may be negative, down to -FONT_MAX_METRIC, while a line height may not.
    bool sane = rec->lineHeight >= 0 && rec->lineHeight <= FONT_MAX_METRIC;
    for (int32_t i = 0; i < FONT_GLYPHS; ++i)
        sane = sane && rec->advances[i] >= -FONT_MAX_METRIC && rec->advances[i] <= FONT_MAX_METRIC;
    if (!sane) _Error("Font metrics out of range (%s)\n", fileName);
    return sane;
}

// Text widths saturate rather than wrap on very long texts.
int32_t clampWidth(int64_t w) {
    return w > INT32_MAX ? INT32_MAX : (w < INT32_MIN ? INT32_MIN : (int32_t)w);
}

// Takes the part between '+' and the next dot: "small+gold" opens "gold.pb2". loadName must
// contain a '+', since the search result is used unchecked; loadFont tests for it first.
bool loadTexture(Font* font, const char* loadName) {
    const char* plus = std::strchr(loadName, '+');
    char texName[VX_MAX_PATH];
    size_t n = std::strcspn(plus + 1, ".");
    // With the cut at 200, the name, the extension and the closing zero take at most 205 bytes.
    if (n > 200) n = 200;
    std::memcpy(texName, plus + 1, n);
    std::strcpy(texName + n, ".pb2");
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, texName)) {
        _Error("Unable to open bitmap file (%s)\n", font->record.name);
        return false;
    }
    bool ok = bitmapLoad(&font->texture, f, 1);
    libfileClose(f);
    if (!ok) {
        // Reset so that releaseFont does not try to unload a texture that never loaded.
        font->texture = nullptr;
        _Error("Unable to load bitmap (%s)\n", font->record.name);
    }
    return ok;
}

bool loadPicture(Font* font) {
    const FontRecord& r = font->record;
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, r.picture)) {
        _Error("Unable to open font file (%s)\n", r.picture);
        return false;
    }
    bool ok;
    // The first colormap name selects the picture format: exactly "Alpha" for alpha, a leading '0'
    // for palette, and anything else for colormapped. The compare with "Alpha" is case-sensitive.
    const char* first = r.colormapNames[0];
    if (std::strcmp(first, "Alpha") == 0) {
        font->kind = FONT_KIND_ALPHA;
        ok = bitmapLoad(&font->picture, f, 1);
    } else if (first[0] == '0') {
        font->kind = FONT_KIND_PALETTE;
        ok = bitmapLoad8a(&font->picture, f);
    } else {
        font->kind = FONT_KIND_COLORMAPPED;
        ok = bitmapLoad4(&font->picture, f, 1);
    }
    libfileClose(f);
    if (!ok) {
        font->picture = nullptr;
        _Error("Unable to load font bitmap (%s)\n", r.picture);
        return false;
    }
    // The kind found here replaces whatever the file held in that byte.
    font->record.kind = (uint8_t)font->kind;
    return true;
}

// Glyphs lie side by side, one pixel apart; a glyph reaching past the picture is left out.
bool makeGlyphs(Font* font) {
    // x walks along the picture: widths 5 and 3 put the first glyph at 0, the second at 0 + 5 + 1
    // = 6, and the next at 6 + 3 + 1 = 10. Every glyph takes the picture's full height.
    const int32_t pw = bitmapWidth(font->picture), ph = bitmapHeight(font->picture);
    int32_t x = 0, widest = 0;
    bool clipped = false;
    for (int32_t i = 0; i < FONT_GLYPHS; ++i) {
        FontGlyph& g = font->glyphs[i];
        int32_t w = font->record.widths[i];
        g.advance = font->record.advances[i];
        g.width = 0;
        if (w <= 0) continue;
        // Adding in 64 bits keeps a huge width from wrapping round and passing the test.
        if ((int64_t)x + w > pw) {
            clipped = true;
            continue;
        }
        // One failure ends the whole load; loadFont then releases the glyphs made so far.
        if (!bitmapInstanceAlloc(&g.bitmap, font->picture, x, 0, w, ph)) {
            g.bitmap = nullptr;
            uiError("Unable to allocate bitmap instance for character");
            uiError("Unable to instantiate character set");
            return false;
        }
        g.width = w;
        if (w > widest) widest = w;
        x += w + 1;
    }
    if (clipped) _Error("Glyphs reach past the font picture (%s)\n", font->record.name);
    // The texture must cover the widest glyph at full height. One that is too small is dropped
    // without failing the load: drawText then passes a null texture, and uiDrawCharacter copies
    // the plain glyph.
    if (font->texture &&
        (bitmapWidth(font->texture) < widest || bitmapHeight(font->texture) < ph)) {
        _Error("Texture map too small for (%s)\n", font->record.name);
        bitmapUnload(font->texture);
        font->texture = nullptr;
    }
    return true;
}

bool makeColormaps(Font* font) {
    for (int32_t i = 0; i < FONT_COLORMAPS; ++i) {
        FontColormap& c = font->colormaps[i];
        uiCopyText(c.name, sizeof c.name, font->record.colormapNames[i]);
        // An unnamed slot keeps a null colormap, and fontSetColorOf passes over it.
        if (!c.name[0]) continue;
        if (!colormapAlloc(&c.colormap)) {
            c.colormap = nullptr;
            uiError("Unable to allocate colormap");
            uiError("Unable to create font colormaps");
            return false;
        }
        colormapSetEntry(c.colormap, 0, 0);
        // Entry 0 is fixed at 0 above. For the others, a zero in the file stands for the index
        // itself: a 0 at n = 5 sets entry 5 to 5.
        for (int32_t n = 1; n < 16; ++n) {
            int32_t v = font->record.colourTables[i][n];
            colormapSetEntry(c.colormap, n, v ? (uint32_t)v : (uint32_t)n);
        }
        // The first named colormap becomes the default. The pointer leads into the Font itself, so
        // a Font must not be copied or moved in memory.
        if (!font->current) font->current = &c;
    }
    return true;
}

// Returns a font that the caller owns, or null with everything released. The file name ends at the
// first '.' or '+', so "small+gold" reads "small.fnt".
Font* loadFont(const char* name) {
    char fileName[VX_MAX_PATH];
    size_t n = std::strcspn(name, ".+");
    if (n > 200) n = 200;
    std::memcpy(fileName, name, n);
    std::strcpy(fileName + n, ".fnt");
    // Must come before the files are opened, because their names carry no folder.
    if (!uiToHomeFolder("FONT", "Unable to change to FONT directory")) return nullptr;
    // Zeroed memory makes releaseFont usable after any failed step. It comes from calloc, so it
    // must go back through std::free and not delete.
    Font* font = static_cast<Font*>(std::calloc(1, sizeof(Font)));
    if (!font) {
        uiError("Unable to allocate memory for font");
        return nullptr;
    }
    if (!readRecord(fileName, &font->record)) {
        std::free(font);
        return nullptr;
    }
    // The name asked for replaces the one in the file, because findLoaded compares this field.
    // "small" and "small+gold" thus count as two fonts, though both read the same description.
    uiCopyText(font->record.name, FONT_NAME_MAX + 1, name);
    font->lineHeight = font->record.lineHeight;
    bool ok = true;
    if (std::strchr(name, '+')) ok = loadTexture(font, name);
    // The order matters: makeGlyphs cuts up the picture and checks the texture, so both must be
    // loaded by then. The first failure skips the remaining steps.
    ok = ok && loadPicture(font) && makeGlyphs(font) && makeColormaps(font);
    if (!ok) {
        releaseFont(font);
        std::free(font);
        return nullptr;
    }
    return font;
}

void deleteFont(Font* f) {
    releaseFont(f);
    std::free(f);
}

// The name is cut to the same length as the stored one, so an overlong name still finds its font.
// The walk keeps its place in the list itself, so no other walk over the fonts may begin inside
// it.
Font* findLoaded(const char* name) {
    if (!g_fonts || !name) return nullptr;
    char key[FONT_NAME_MAX + 1];
    uiCopyText(key, sizeof key, name);
    g_fonts->fonts.Reset();
    while (Font* f = g_fonts->fonts.Next())
        if (uiNameEquals(f->record.name, key)) return f;
    return nullptr;
}

} // namespace

bool FontBegin() {
    if (g_fonts) return true;
    g_fonts = new (std::nothrow) FontManager;
    if (!g_fonts) {
        uiError("Unable to construct font manager");
        return false;
    }
    return true;
}

// Each font leaves the list before it is freed. Pointers handed out by fontFind or fontCurrent are
// invalid afterwards.
void FontEnd() {
    if (!g_fonts) return;
    while (Font* f = g_fonts->fonts.Front()) {
        g_fonts->fonts.Remove(f);
        deleteFont(f);
    }
    delete g_fonts;
    g_fonts = nullptr;
}

// Succeeds at once when the font is already there. Loading does not select the font; fontSelect or
// fontSetCurrent does that.
bool fontLoad(const char* name) {
    if (!g_fonts || !name || !*name) return false;
    if (findLoaded(name)) {
        DebugPrintf("Font already loaded (%s)\n", name);
        return true;
    }
    for (const std::string& n : g_fonts->failed)
        if (uiNameEquals(n.c_str(), name)) return false;
    Font* f = loadFont(name);
    if (!f) {
        uiError("Unable to load font file");
        uiError("Unable to construct new font");
        g_fonts->failed.emplace_back(name);
        return false;
    }
    // This failure is not added to the failed names, so a later call tries the file again.
    if (!g_fonts->fonts.Push(f)) {
        uiError("Unable to add new font to list");
        deleteFont(f);
        return false;
    }
    return true;
}

// Removing a font forgets a failed load of the name too: a later load reads the file again.
void fontRemove(const char* name) {
    if (!g_fonts || !name) return;
    std::erase_if(g_fonts->failed,
                  [&](const std::string& n) { return uiNameEquals(n.c_str(), name); });
    // Each round searches afresh from the start, so taking a font out cannot upset a walk in
    // progress. current is cleared before the memory goes, or the next text call would use a freed
    // font.
    while (Font* f = findLoaded(name)) {
        g_fonts->fonts.Remove(f);
        if (g_fonts->current == f) g_fonts->current = nullptr;
        deleteFont(f);
    }
}

Font* fontFind(const char* name) {
    if (!name || !*name) return nullptr;
    Font* f = findLoaded(name);
    // fontLoad reports only success, so the new font has to be looked up a second time.
    if (!f && fontLoad(name)) f = findLoaded(name);
    return f;
}

// Loads the font if needed. On failure the font selected before stays current.
bool fontSelect(const char* name) {
    Font* f = fontFind(name);
    if (!f) {
        uiError("Unable to find font");
        return false;
    }
    g_fonts->current = f;
    return true;
}

// Takes null to leave no font selected. The font is not checked against the list, and ownership
// does not change.
void fontSetCurrent(Font* font) {
    if (g_fonts) g_fonts->current = font;
}

Font* fontCurrent() {
    return g_fonts ? g_fonts->current : nullptr;
}

bool fontSetColorOf(Font* font, const char* name) {
    if (!font || !name) return false;
    if (name[0] == '0') {
        // The first two characters are skipped and the rest is read as hexadecimal: "0x10" gives
        // 16. A lone "0" gives 0, since two places on would lie beyond its end. The colour goes to
        // the bitmap module and not into the font, so fontGetColor still names the last colormap.
        uint32_t colour = (uint32_t)std::strtoul(name[1] ? name + 2 : "", nullptr, 16);
        bitmapSetFontColor(colour);
        return true;
    }
    for (FontColormap& c : font->colormaps) {
        if (!c.name[0] || !uiNameEquals(c.name, name)) continue;
        if (!c.colormap) {
            uiError("No colormap allocated for specified name");
            continue;
        }
        font->current = &c;
        return true;
    }
    return false;
}

bool fontSetColor(const char* name) {
    return fontSetColorOf(fontCurrent(), name);
}

// The name lies inside the font and is valid only as long as the font is. Null means no font or no
// colormap chosen.
const char* fontGetColor() {
    Font* f = fontCurrent();
    return f && f->current ? f->current->name : nullptr;
}

int32_t fontHeightOf(const Font* f) {
    return f ? f->lineHeight : 0;
}
int32_t fontHeight() {
    return fontHeightOf(fontCurrent());
}

int32_t fontAdvance(const Font* f, int32_t c) {
    const FontGlyph* g = f ? glyphOf(f, c) : nullptr;
    return g ? g->advance : 0;
}

int32_t fontTextWidthOf(const Font* f, const char* text) {
    if (!f || !text) return 0;
    int64_t w = 0;
    // Bytes are read as unsigned, so 0xE9 counts as 233 and not as a negative number. Line breaks
    // do not restart the sum: two lines give their widths added together.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) w += fontAdvance(f, *p);
    return clampWidth(w);
}

int32_t fontTextWidth(const char* text) {
    return fontTextWidthOf(fontCurrent(), text);
}

// Every byte of the text counts as one mask character: five bytes at an advance of 7 give 35.
int32_t fontMaskedWidth(const Font* f, const char* text, char mask) {
    if (!text) return 0;
    return clampWidth((int64_t)fontAdvance(f, (unsigned char)mask) * (int64_t)std::strlen(text));
}

// Cuts the text in place before the first character that takes the sum over width. With advances
// of 6 and a width of 20 the sums are 6, 12, 18 and 24, so three characters stay.
void fontClipToWidth(char* text, int32_t width) {
    Font* f = fontCurrent();
    if (!text) return;
    int64_t sum = 0;
    for (unsigned char* p = (unsigned char*)text; *p; ++p) {
        sum += fontAdvance(f, *p);
        if (sum > width) {
            *p = 0;
            return;
        }
    }
}

// A mask of -1 draws the text itself; a value of 0 or more draws that character's glyph in place
// of each one. Line breaks work the same in both cases.
static void drawText(Font* f, int32_t x, int32_t y, const char* text, int32_t mask) {
    if (!f || !text) return;
    // The current colormap is shared by all drawing, so it is put back once the text is done.
    Colormap* previous = colormapGetCurrent();
    if (f->current && f->current->colormap) colormapSetCurrent(f->current->colormap);
    const int32_t startX = x;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        int32_t c = *p;
        // Code 10 moves down and back to the start, 13 only back to the start, so the pair 13, 10
        // moves down one line and not two.
        if (c == 10) {
            y += f->lineHeight;
            x = startX;
            continue;
        }
        if (c == 13) {
            x = startX;
            continue;
        }
        // Tests the real character and not the mask, so characters outside the font's range get no
        // mask glyph either.
        if (!inRange(c)) continue;
        const FontGlyph* g = glyphOf(f, mask >= 0 ? mask : c);
        if (!g || !g->bitmap) continue;
        uiDrawCharacter(f->texture, g->bitmap, x, y);
        x += g->advance;
    }
    colormapSetCurrent(previous);
}

void fontDrawText(Font* f, int32_t x, int32_t y, const char* text) {
    drawText(f, x, y, text, -1);
}

void fontDrawTextMasked(Font* f, int32_t x, int32_t y, const char* text, char mask) {
    int32_t m = (unsigned char)mask;
    // A mask outside the font's range has no glyph, so nothing is drawn, rather than the plain
    // text.
    if (!inRange(m)) return;
    drawText(f, x, y, text, m);
}
