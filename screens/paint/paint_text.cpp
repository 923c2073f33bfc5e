// The text stamp: a line of text in one of the fonts of "pkfonts.lst", rendered centred in
// the dialog's preview and taken as the stamp's brush (the font's body in the paint colour,
// its fringe in the background colour).
#include "screens/paint/paint_local.h"

#include <ctype.h>
#include <string.h>

#include <new>
#include <string>

// Draws a line of text into a bitmap and runs the dialog in which the text and its font are
// picked. textStampRun reads the font list, loads the fonts and opens the dialog; openText ties
// the widgets to the shared s_text, and onText answers typing and list choices by calling render,
// which hands the text to pkTextRender. OK copies the preview into a brush, which textStampRun
// gives to paintBrushSet once the dialog is done. The font sets must outlast the loaded fonts,
// whose names are read from them again on removal.
bool pkTextRender(Bitmap* pic, const Font* font, const char* text, uint8_t charset) {
    if (!pic) return false;
    // Cleared before the font and text are checked, so a failed call leaves an empty picture and
    // not the previous text.
    bitmapFill(pic, 0);
    if (!font || !text) return false;
    std::string s = text;
    if (!(charset & 2))
        for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    const int32_t w = bitmapWidth(pic), h = bitmapHeight(pic);
    // Half the text is taken from the middle: in a picture 100 wide, text 140 wide starts at 50 -
    // 70 = -20 and loses about as much on either side.
    const int32_t x0 = w / 2 - fontTextWidthOf(font, s.c_str()) / 2;
    const int32_t y0 = h / 2 - fontHeightOf(font) / 2;
    // The font keeps its colormap as a pointer into its own array; the distance from the start
    // gives the index. An index out of range falls back to table 0 below.
    const int32_t map = font->current ? int32_t(font->current - font->colormaps) : 0;
    // The record is packed: its tables are copied out rather than read in place.
    int32_t table[16];
    memcpy(table, font->record.colourTables[map >= 0 && map < FONT_COLORMAPS ? map : 0],
           sizeof table);
    int32_t x = x0;
    // Read as unsigned, so codes from 128 up stay positive for the range check. A character
    // outside the font's range is skipped without moving x.
    for (unsigned char c : s) {
        if (c < FONT_FIRST_CHAR || c > FONT_LAST_CHAR) continue;
        const FontGlyph& g = font->glyphs[c - FONT_FIRST_CHAR];
        if (g.bitmap) {
            // Glyphs are coverage levels; the colormap gives each level its colour, and the
            // picture's edges clip what lies past them.
            const int32_t gh = bitmapHeight(g.bitmap);
            for (int32_t gy = 0; gy < gh; ++gy)
                for (int32_t gx = 0; gx < g.width; ++gx) {
                    const int32_t level = int32_t(readPixel(g.bitmap, gx, gy) & 15);
                    // Level 0 leaves the cleared background. A level whose table entry is 0 is
                    // written as the level number, so inked pixels never turn into background.
                    if (level)
                        paintWrite(pic, x + gx, y0 + gy,
                                   table[level] ? uint32_t(table[level]) : uint32_t(level));
                }
        }
        // Outside the bitmap test, so a glyph without a picture still takes up its width.
        x += g.advance;
    }
    pkTextColours(pic);
    return true;
}

namespace {

// The widget pointers hold only while the dialog is open. The sets belong to textStampRun, and a
// finished brush waits here until it is handed over.
struct TextState {
    PkFontSet* sets = nullptr;
    int32_t setCount = 0;
    int32_t set = 0, font = 0;
    ToolWindow* area = nullptr;
    InputField* input = nullptr;
    ScrollList* fonts = nullptr;
    ScrollList* types = nullptr;
    Bitmap* brush = nullptr;
};
TextState s_text;
// Kept between uses: opening the dialog again shows the text last typed.
char s_kept[64] = "AB12";

// Null when there are no sets or an index is out of range, so callers test the result before using
// it.
const PkFontEntry* chosen() {
    if (!s_text.sets || s_text.set < 0 || s_text.set >= s_text.setCount) return nullptr;
    const PkFontSet& set = s_text.sets[s_text.set];
    return s_text.font >= 0 && s_text.font < set.count ? &set.fonts[s_text.font] : nullptr;
}

// The input takes the keys the chosen font has glyphs for.
void filterInput() {
    const PkFontEntry* e = chosen();
    if (!s_text.input || !e) return;
    const uint8_t f = e->charset;
    // Bits 1 and 2 both stand for letters and bit 4 for digits: charset 5 gives ALNUM, 3 gives
    // ALPHA and 4 gives NUMBER. 255 is tested first, since it would otherwise match ALNUM.
    s_text.input->filter = f == 255                ? INPUT_FILTER_NONE
                           : (f & 3) && (f & 4)    ? INPUT_FILTER_ALNUM
                           : (f & 3)               ? INPUT_FILTER_ALPHA
                           : (f & 4)               ? INPUT_FILTER_NUMBER
                                                   : INPUT_FILTER_NONE;
}

void render() {
    // The field's text is saved on every render, cut to 63 characters, and the stamp is then built
    // from this saved copy.
    if (s_text.input) snprintf(s_kept, sizeof s_kept, "%s", s_text.input->GetText());
    const PkFontEntry* e = chosen();
    Font* font = e ? fontFind(e->font) : nullptr;
    if (font && !fontSetColorOf(font, e->cmap)) _Error("Unable to set font colormap %s\n", e->cmap);
    Bitmap* pic = s_text.area ? s_text.area->Picture() : nullptr;
    // Keys the font cannot show are left out of the stamp.
    std::string text;
    for (const char* p = s_kept; *p; ++p)
        if (!e || pkCharsetAccepts(e->charset, static_cast<unsigned char>(*p))) text += *p;
    // Without a chosen entry the font is null as well, and the call merely clears the preview.
    pkTextRender(pic, font, text.c_str(), e ? e->charset : 255);
    if (s_text.area) s_text.area->Redraw();
}

void listFonts() {
    if (!s_text.fonts || !s_text.sets) return;
    s_text.fonts->Clear();
    const PkFontSet& set = s_text.sets[s_text.set];
    for (int32_t i = 0; i < set.count; ++i) s_text.fonts->AddString(set.fonts[i].name);
    // The old index may lie past the end of the new set, so the choice goes back to the first font
    // before the input filter is worked out from it.
    s_text.font = 0;
    s_text.fonts->SetSelection(0);
    filterInput();
}

uint8_t openText(Workspace* ws) {
    Widget* w = ws->FindWidget("area");
    if (!w || w->Type() != WT_TOOL_WINDOW || !static_cast<ToolWindow*>(w)->Picture()) {
        _Error("Couldn't find text area\n");
        return 0;
    }
    s_text.area = static_cast<ToolWindow*>(w);
    Widget* input = nullptr;
    if (!ws->GetInputField(&input, "input")) {
        _Error("Couldn't find text input\n");
        return 0;
    }
    s_text.input = static_cast<InputField*>(input);
    // Must come before render, which copies the field back into s_kept and would otherwise replace
    // the kept text with whatever the field held.
    s_text.input->SetText(s_kept);
    Widget *fonts = nullptr, *types = nullptr;
    if (!ws->GetScrollList(&fonts, "font_list")) {
        _Error("Couldn't find font list\n");
        return 0;
    }
    if (!ws->GetScrollList(&types, "fonttypelist")) {
        _Error("Couldn't find fonttypelist\n");
        return 0;
    }
    s_text.fonts = static_cast<ScrollList*>(fonts);
    s_text.types = static_cast<ScrollList*>(types);
    s_text.types->Clear();
    for (int32_t i = 0; i < s_text.setCount; ++i) s_text.types->AddString(s_text.sets[i].name);
    s_text.set = 0;
    s_text.types->SetSelection(0);
    listFonts();
    render();
    return 1;
}

// Only the widget pointers are dropped: textStampRun still needs the sets to remove the fonts, and
// the brush to hand it on.
void closeText(Workspace*) {
    s_text.area = nullptr;
    s_text.input = nullptr;
    s_text.fonts = s_text.types = nullptr;
}

enum { TEXT_OK, TEXT_CANCEL, TEXT_INPUT, TEXT_FONT, TEXT_SET };

void onText(Workspace*, Widget*, intptr_t which, int32_t value) {
    switch (which) {
    case TEXT_OK: {
        // Rendered once more so that the brush matches the text in the field at this moment.
        render();
        Bitmap* pic = s_text.area ? s_text.area->Picture() : nullptr;
        // Only the first OK makes a brush; a second one would overwrite the pointer and lose the
        // first bitmap. The brush is a copy because paintBrushSet takes ownership and frees it
        // later.
        if (pic && !s_text.brush) {
            if (!bitmapAlloc(&s_text.brush, PIXEL_PAL8_KEY, bitmapWidth(pic), bitmapHeight(pic),
                             false)) {
                s_text.brush = nullptr;
                _Error("Unable to alloc brush bitmap\n");
            } else {
                bitmapCopy(s_text.brush, 0, 0, pic);
            }
        }
        wmQuit();
        break;
    }
    case TEXT_CANCEL: wmQuit(); break;
    case TEXT_INPUT: render(); break;
    case TEXT_FONT:
        if (value < 0 || value >= s_text.sets[s_text.set].count) {
            _Error("bad font index\n");
            break;
        }
        s_text.font = value;
        filterInput();
        render();
        break;
    case TEXT_SET:
        if (value < 0 || value >= s_text.setCount) {
            _Error("bad set index\n");
            break;
        }
        s_text.set = value;
        // Comes before render, since it resets the font index that render looks up through chosen.
        listFonts();
        render();
        break;
    default: break;
    }
}

constexpr ActionEntry kTextActions[] = {
    {"ok", ACT_ACTIVATE, onText, TEXT_OK},
    {"cancel", ACT_ACTIVATE, onText, TEXT_CANCEL},
    {"input", ACT_ACTIVATE, onText, TEXT_INPUT},
    {"input", ACT_FOCUS_LOST, onText, TEXT_INPUT},
    {"input", ACT_TEXT_CHANGED, onText, TEXT_INPUT},
    {"font_drop", ACT_LIST_SELECTED, onText, TEXT_FONT},
    {"fontTypeDrop", ACT_LIST_SELECTED, onText, TEXT_SET},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_textDescriptor = {"pkfonts.win", nullptr,  kTextActions, "pkfonts.lyt",
                                     nullptr,       openText, closeText};

// Every font of every set, or none: a font that fails takes back its set's fonts.
bool loadFonts() {
    for (int32_t s = 0; s < s_text.setCount; ++s) {
        const PkFontSet& set = s_text.sets[s];
        for (int32_t i = 0; i < set.count; ++i)
            if (!fontLoad(set.fonts[i].font)) {
                _Error("%s\n", set.fonts[i].font);
                // Undoes exactly what was loaded. If font 3 of set 2 fails, fonts 0 to 2 of set 2
                // go first, then all of sets 0 and 1; the failed font itself is not removed.
                for (int32_t j = 0; j < i; ++j) fontRemove(set.fonts[j].font);
                for (int32_t t = 0; t < s; ++t)
                    for (int32_t j = 0; j < s_text.sets[t].count; ++j)
                        fontRemove(s_text.sets[t].fonts[j].font);
                return false;
            }
    }
    return true;
}

// For use after loadFonts has succeeded; a failed load has already taken its fonts back.
void removeFonts() {
    for (int32_t s = 0; s < s_text.setCount; ++s)
        for (int32_t i = 0; i < s_text.sets[s].count; ++i) fontRemove(s_text.sets[s].fonts[i].font);
}

} // namespace

const ActionEntry* paintTextActions(void) {
    return kTextActions;
}

// Returns true only when a new brush was set. Cancel, a failed load or a failed brush allocation
// leave the current brush in place.
bool textStampRun(void) {
    s_text = TextState{};
    s_text.sets = new (std::nothrow) PkFontSet[PK_FONT_SETS];
    if (!s_text.sets) {
        _Error("Unable to alloc font entries\n");
        return false;
    }
    DebugPrintf("+load_entries\n");
    std::vector<char> text;
    bool ok = paintReadLayoutText("pkfonts.lst", "Unable to open pkfonts.lst", &text) &&
              pkFontsParse(text.data(), text.size(), s_text.sets, &s_text.setCount) &&
              s_text.setCount > 0;
    DebugPrintf("-load_entries\n");
    if (ok && !loadFonts()) {
        _Error("Unable to load font entries\n");
        ok = false;
    }
    bool made = false;
    if (ok) {
        if (!WinLoadLayout(&s_textDescriptor) || !dialogPopup(&s_textDescriptor))
            _Error("Unable to load text dialog\n");
        winFreeDescription(&s_textDescriptor);
        // Has to run before the sets are deleted, because the font names come from them.
        removeFonts();
        if (s_text.brush) {
            paintBrushSet(s_text.brush);
            made = true;
        }
    }
    delete[] s_text.sets;
    s_text = TextState{};
    return made;
}
