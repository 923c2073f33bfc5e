// The layout compiler: readable sources in data/layouts/*.txt become ".win" window
// descriptions and ".lyt" layouts in "LAYOUT". The source format is in docs/formats.md.
#include "tools/datakit/dk_ui_paint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "ui/ui.h"

namespace {

using namespace dkui;
namespace fs = std::filesystem;

// The position in this table is the kind code: "Label" is 5 and "Table" is 19. The order must
// agree with the WT_ values, because widgetField compares the stored code with WT_TABLE.
const char* const kKinds[WT_KINDS] = {
    "BitmapButton", "TextButton", "MixedButton", "ExpandableButton", "InputField", "Label",
    "RectWidget",   "None",       "TextLog",     "StampArt",         "ObjectArt",  "TrackArt",
    "ScrollBar",    "SpinButton", "SpinControl", "ScrollList",       "Listbox",    "DropDown",
    "RadioBoss",    "Table",      "TextLog2",    "ToolWindow",       "SimpleBoss", "NumericField",
    "ChatWidget",   "StampArt2",  "TextEditor",  "TrackArtEx"};

// Fields by keyword: 32-bit values and 17-byte texts at their record offsets.
const std::map<std::string, int32_t> kValues = {
    {"priority", LR_PRIORITY}, {"cursor", LR_VALUE174},    {"colour", LR_VALUE174},
    {"bgcolour", LR_VALUE178}, {"value182", LR_VALUES182}, {"value186", LR_VALUES182 + 4},
    {"justify", LR_JUSTIFY},   {"min", LR_VALUE326},       {"hotkey", LR_VALUE326},
    {"dx", LR_VALUE326},       {"max", LR_VALUE330},       {"dy", LR_VALUE330},
    {"spacing", LR_VALUE330},  {"step", LR_VALUE334},      {"style", LR_VALUE338},
    {"initial", LR_VALUE342},  {"radio", LR_VALUE346},     {"filter", LR_VALUE358},
};
// The eight numbered texts lie 17 bytes apart, from 38 to 157. "caption" and "text224" are two
// names for the same field.
const std::map<std::string, int32_t> kTexts = {
    {"text0", 38},     {"text1", 55},           {"text2", 72},           {"text3", 89},
    {"text4", 106},    {"text5", 123},          {"text6", 140},          {"text7", 157},
    {"font", LR_FONT}, {"text207", LR_TEXT207}, {"caption", LR_TEXT224}, {"text224", LR_TEXT224},
};

// The place in a source that a message refers to. Fail gives back false in every case, so a check
// can report and leave in one return statement.
struct Source {
    std::string file;
    int line = 0;
    bool Fail(const char* what, const std::string& detail = "") const {
        datakit::fail("%s:%d: %s%s%s", file.c_str(), line, what, detail.empty() ? "" : ": ",
                      detail.c_str());
        return false;
    }
};

// Base 0 lets sources use decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The whole
// word has to be a number: "12px" is refused, and *out then keeps its old value.
bool toInt(const std::string& s, int32_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = (int32_t)v;
    return true;
}

// Sixteen characters and the closing zero fill the 17 bytes that windowField writes for a picture
// name.
bool plainPictureName(const std::string& s) {
    return s.size() <= 16 && vxIsPlainName(s.c_str());
}

// One record as it will stand in the file, zero wherever the source sets nothing. relRef stays a
// name until writeLayout turns it into a record number, and line is kept for the errors found only
// then.
struct Widget {
    std::vector<uint8_t> r = std::vector<uint8_t>(LAYOUT_RECORD_SIZE, 0);
    std::string name, relRef;
    int line = 0;
    // Writes the low byte first on any host: 0x00010203 is stored as 03 02 01 00. The offset is
    // not checked here, so callers must keep off + 3 inside the record.
    void I32(int32_t off, int32_t v) {
        for (int i = 0; i < 4; ++i) r[off + i] = (uint8_t)((uint32_t)v >> (8 * i));
    }
    void I16(int32_t off, int16_t v) {
        r[off] = (uint8_t)v;
        r[off + 1] = (uint8_t)((uint16_t)v >> 8);
    }
};

// Names match exactly, including case. A plain number from 0 to WT_KINDS - 1 is taken too.
bool kindCode(const std::string& s, uint8_t* out) {
    for (int i = 0; i < WT_KINDS; ++i)
        if (s == kKinds[i]) return *out = (uint8_t)i, true;
    int32_t v;
    if (toInt(s, &v) && v >= 0 && v < WT_KINDS) return *out = (uint8_t)v, true;
    return false;
}

// Anything that is not one of the words goes through toInt, so a source can give any 32-bit
// number.
bool justifyCode(const std::string& s, int32_t* out) {
    if (s == "left") return *out = JUSTIFY_LEFT, true;
    if (s == "right") return *out = JUSTIFY_RIGHT, true;
    if (s == "centre" || s == "center") return *out = JUSTIFY_CENTRE, true;
    return toInt(s, out);
}

// Only the four names are accepted; unlike kinds and justification, an origin cannot be given as a
// number.
bool originCode(const std::string& s, int16_t* out) {
    static const std::pair<const char*, int16_t> t[] = {{"left-top", REL_LEFT_TOP},
                                                        {"right-top", REL_RIGHT_TOP},
                                                        {"left-bottom", REL_LEFT_BOTTOM},
                                                        {"right-bottom", REL_RIGHT_BOTTOM}};
    for (const auto& e : t)
        if (s == e.first) return *out = e.second, true;
    return false;
}

// One keyword line of a widget block.
bool widgetField(const Source& src, Widget& w, const std::vector<std::string>& a) {
    // a[0] is read without a test, so the line must hold at least one word. n counts the words
    // after the keyword.
    const std::string& k = a[0];
    const size_t n = a.size() - 1;
    int32_t v[4];
    // Fills v only when exactly count numbers follow the keyword. count must not exceed 4, the
    // size of v.
    auto ints = [&](size_t count) {
        if (n != count) return false;
        for (size_t i = 0; i < count; ++i)
            if (!toInt(a[1 + i], &v[i])) return false;
        return true;
    };
    if (k == "rect") {
        if (!ints(4)) return src.Fail("rect needs x y width height");
        w.I32(LR_X, v[0]), w.I32(LR_Y, v[1]), w.I32(LR_WIDTH, v[2]), w.I32(LR_HEIGHT, v[3]);
    } else if (k == "justify") {
        // "justify" is also in kValues, so this branch has to come before the table lookup;
        // otherwise "left" would be refused as not being a number.
        if (n != 1 || !justifyCode(a[1], &v[0])) return src.Fail("justify left, right or centre");
        w.I32(LR_JUSTIFY, v[0]);
    } else if (kValues.count(k)) {
        if (!ints(1)) return src.Fail("a number expected after", k);
        w.I32(kValues.at(k), v[0]);
    } else if (kTexts.count(k)) {
        // With at most 16 characters copied, the 17th byte keeps the zero that ends the text.
        if (n != 1 || a[1].size() > 16) return src.Fail("a text of at most 16 characters for", k);
        std::memcpy(w.r.data() + kTexts.at(k), a[1].data(), a[1].size());
    } else if (k == "longtext") {
        if (n != 1 || a[1].size() > 32) return src.Fail("longtext holds at most 32 characters");
        // The table kind keeps its long text at 257.
        int32_t off = w.r[LR_TYPE] == WT_TABLE ? LR_DATA257 : LR_LONGTEXT;
        // The kind decides the offset, which works because the "widget" line stored LR_TYPE before
        // any field line is handled.
        std::memcpy(w.r.data() + off, a[1].data(), a[1].size());
    } else if (k == "value") {
        if (!ints(2) || v[0] < LR_VALUE174 || v[0] + 4 > LAYOUT_FIELDS_SIZE)
            return src.Fail("value <offset> <number> within the record");
        w.I32(v[0], v[1]);
    } else if (k == "bytes") {
        // n counts the offset as well as the bytes, so n - 1 bytes are written: "bytes 200 1 2 3"
        // has n = 4 and fills 200 to 202. The lower bound keeps raw bytes off the fields before
        // LR_VALUE174.
        if (n < 2 || !toInt(a[1], &v[0]) || v[0] < LR_VALUE174 ||
            v[0] + (int32_t)n - 1 > LAYOUT_FIELDS_SIZE)
            return src.Fail("bytes <offset> <byte>... within the record");
        for (size_t i = 2; i <= n; ++i) {
            if (!toInt(a[i], &v[1]) || v[1] < 0 || v[1] > 255) return src.Fail("a byte 0 to 255");
            // a[2] goes to the offset itself and a[3] to the byte after it, hence i - 2.
            w.r[v[0] + i - 2] = (uint8_t)v[1];
        }
    } else if (k == "member" || k == "group") {
        // The range test comes before the cast to int16_t, so a larger number is an error and is
        // not silently cut to its low 16 bits.
        if (!ints(1) || v[0] < -32768 || v[0] > 32767) return src.Fail("a 16-bit number after", k);
        w.I16(k == "member" ? LR_MEMBER : LR_GROUP, (int16_t)v[0]);
    } else if (k == "relative") {
        int16_t origin;
        if (n != 2 || !originCode(a[2], &origin))
            return src.Fail(
                "relative <widget|window> <left-top|right-top|left-bottom|right-bottom>");
        // Only the name is kept, since the widget it refers to may come later in the layout.
        // writeLayout looks it up once all the widgets are known.
        w.relRef = a[1];
        w.I16(LR_REL_ORIGIN, origin);
    } else {
        return src.Fail("unknown widget keyword", k);
    }
    return true;
}

// Each line stores straight into the image, so a repeated keyword replaces the earlier value and
// an absent one leaves the zero set at the start of the block.
bool windowField(const Source& src, WindowFileImage& img, const std::vector<std::string>& a) {
    const std::string& k = a[0];
    int32_t v[4];
    if (k == "name") {
        if (a.size() != 2 || a[1].size() > 32) return src.Fail("name of at most 32 characters");
        std::snprintf(img.name, sizeof img.name, "%s", a[1].c_str());
    } else if (k == "rect") {
        // The position may be negative, but the width and height may not.
        if (a.size() != 5 || !toInt(a[1], &v[0]) || !toInt(a[2], &v[1]) || !toInt(a[3], &v[2]) ||
            !toInt(a[4], &v[3]) || v[2] < 0 || v[3] < 0)
            return src.Fail("rect needs x y width height");
        img.x = v[0], img.y = v[1], img.width = v[2], img.height = v[3];
    } else if (k == "style") {
        // The index is the number stored as the style, so the order must agree with the WINSTYLE_
        // values that writeWindow tests.
        static const char* const styles[] = {"picture", "frame", "tiled", "picture-drag"};
        int32_t s = -1;
        for (int i = 0; i < 4; ++i)
            if (a.size() == 2 && a[1] == styles[i]) s = i;
        if (s < 0) return src.Fail("style picture, frame, tiled or picture-drag");
        img.style = s;
    } else if (k == "background" || k == "palette") {
        if (a.size() != 2 || !plainPictureName(a[1])) return src.Fail("a picture name after", k);
        // Both fields are written with the same limit of 17 bytes, which plainPictureName has
        // already made sure is enough.
        std::snprintf(k == "background" ? img.background : img.paletteImage, 17, "%s",
                      a[1].c_str());
    } else if (k == "under" || k == "sprites") {
        if (a.size() != 2 || !toInt(a[1], &v[0]) || v[0] < 0) return src.Fail("a number after", k);
        (k == "under" ? img.under : img.spriteCount) = v[0];
    } else {
        return src.Fail("unknown window keyword", k);
    }
    return true;
}

// The folder is searched entry by entry because the comparison ignores case: "Back.pcx" finds
// "BACK.PCX" even on a file system that tells them apart. A folder that cannot be opened counts as
// having no such file.
bool existsInFolder(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string f = e.path().filename().string();
        if (f.size() == name.size() &&
            std::equal(f.begin(), f.end(), name.begin(), [](char x, char y) {
                return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
            }))
            return true;
    }
    return false;
}

bool writeWindow(const Source& src, const fs::path& dir, const std::string& file,
                 const WindowFileImage& img) {
    // Pictures a window names must exist (the pictures step runs first); "xbm" names stand
    // for a ".tga" or ".pcx" of the same stem.
    for (const char* pic : {img.background, img.paletteImage}) {
        std::string p = pic;
        // Fields left empty need no picture, and a tiled window's names are not looked up at all.
        if (p.empty() || img.style == WINSTYLE_TILED) continue;
        std::string stem = p.substr(0, p.rfind('.'));
        // "back.xbm" is satisfied by "back.pcx" or "back.tga", while other names must exist as
        // written, apart from case. The size test keeps a bare ".xbm", which has no stem, out of
        // the first case.
        bool found = p.size() > 4 && p.compare(p.size() - 4, 4, ".xbm") == 0
                         ? existsInFolder(dir, stem + ".pcx") || existsInFolder(dir, stem + ".tga")
                         : existsInFolder(dir, p);
        if (!found) return src.Fail("no such picture in LAYOUT", p);
    }
    // The converted description is thrown away; the conversion serves only as a test before the
    // file is written.
    WindowDescription check;
    if (!winDescriptionFromImage(&check, img)) return src.Fail("the description does not load");
    // The struct's bytes are the file, so a change to the members or padding of WindowFileImage
    // changes the format.
    return datakit::writeFile(dir / file, &img, sizeof img);
}

bool writeLayout(const Source& src, const fs::path& dir, const std::string& file,
                 std::vector<Widget>& widgets) {
    // Two passes are needed: all names are numbered first, so that a widget can be relative to one
    // that follows it. Names are compared in lower case, which makes "Ok" and "OK" duplicates.
    std::map<std::string, int> index;
    for (size_t i = 0; i < widgets.size(); ++i) {
        std::string lower = widgets[i].name;
        for (char& c : lower) c = (char)std::tolower((unsigned char)c);
        if (index.count(lower)) {
            // The message points at the second widget's own line; src still holds the line of
            // "end".
            Source at{src.file, widgets[i].line};
            return at.Fail("a second widget named", widgets[i].name);
        }
        index[lower] = (int)i;
    }
    // The header is zero except for the version in byte 0 and the record size, low byte in 4 and
    // high byte in 5.
    std::vector<uint8_t> image(LAYOUT_HEADER_SIZE, 0);
    image[0] = LAYOUT_VERSION;
    image[4] = LAYOUT_RECORD_SIZE & 0xFF;
    image[5] = LAYOUT_RECORD_SIZE >> 8;
    for (Widget& w : widgets) {
        if (!w.relRef.empty()) {
            std::string lower = w.relRef;
            for (char& c : lower) c = (char)std::tolower((unsigned char)c);
            // "window" is tested before the widget names, so a widget called "window" can never be
            // the target of a "relative" line. The window itself is stored as -1.
            if (lower == "window") {
                w.I16(LR_REL_REF, -1);
            } else if (index.count(lower)) {
                // The reference is the target's position in widgets, counted from 0. The records
                // are appended in that same order, so sorting or skipping widgets between the two
                // loops would make references point at the wrong record.
                w.I16(LR_REL_REF, (int16_t)index[lower]);
            } else {
                Source at{src.file, w.line};
                return at.Fail("relative to an unknown widget", w.relRef);
            }
        }
        image.insert(image.end(), w.r.begin(), w.r.end());
    }
    image.insert(image.end(), LAYOUT_RECORD_SIZE, 0); // the end record
    // The game's own reader must take it.
    LayoutRecords parsed{};
    bool ok = layoutParseImage(image.data(), image.size(), &parsed);
    // The records are freed whether or not the parse succeeded, as only the verdict is wanted.
    // parsed starts zeroed, so the pointer is null if the reader never set it.
    std::free(parsed.records);
    if (!ok) return src.Fail("the layout does not load");
    return datakit::writeFile(dir / file, image.data(), image.size());
}

// Works as a small state machine: TOP waits for a "window" or "layout" line, the lines that follow
// fill img or widgets, and "end" writes the file and goes back to TOP. One source can therefore
// hold several blocks, and files from blocks already ended stay on disk when a later one fails.
bool compileText(const std::string& text, const std::string& shownName, const fs::path& dir) {
    Source src{shownName};
    enum { TOP, WINDOW, LAYOUT } state = TOP;
    std::string target;
    WindowFileImage img{};
    std::vector<Widget> widgets;
    auto compileLine = [&](int line, const std::vector<std::string>& a) {
        src.line = line;
        if (state == TOP) {
            if (a.size() != 2 || (a[0] != "window" && a[0] != "layout") ||
                !vxIsPlainName(a[1].c_str()) || a[1].size() > 32)
                return src.Fail("expected 'window <name>.win' or 'layout <name>.lyt'");
            // The name has to be remembered because the file is written only at "end".
            target = a[1];
            if (a[0] == "window") {
                // img and widgets are shared by all blocks of the source, so each block clears its
                // own; otherwise values from the previous block would leak into the next file.
                std::memset(&img, 0, sizeof img);
                state = WINDOW;
            } else {
                widgets.clear();
                state = LAYOUT;
            }
            return true;
        }
        // Only "end" alone on its line closes a block; with more words it is handled like any
        // other keyword.
        if (a[0] == "end" && a.size() == 1) {
            if (state == WINDOW ? !writeWindow(src, dir, target, img)
                                : !writeLayout(src, dir, target, widgets))
                return false;
            state = TOP;
            return true;
        }
        if (state == WINDOW) return windowField(src, img, a);
        if (a[0] == "widget") {
            Widget w;
            uint8_t code;
            if (a.size() != 3 || a[1].empty() || a[1].size() > 16)
                return src.Fail("widget <name of at most 16 characters> <kind>");
            if (!kindCode(a[2], &code)) return src.Fail("unknown widget kind", a[2]);
            w.name = a[1];
            w.line = src.line;
            // The name sits at the start of the record, and the zeros already there pad it.
            std::memcpy(w.r.data(), a[1].data(), a[1].size());
            w.r[LR_TYPE] = code;
            // Stays in place for a widget without a "relative" line.
            w.I16(LR_REL_ORIGIN, REL_NONE);
            // The list holds a copy, and the field lines that follow change that copy through
            // widgets.back().
            widgets.push_back(w);
            return true;
        }
        if (widgets.empty()) return src.Fail("a widget keyword before the first widget");
        return widgetField(src, widgets.back(), a);
    };
    if (!forEachTextLine(text, src.file.c_str(), compileLine)) return false;
    // src.line still holds the last line compiled, so the message points to where the source
    // stopped.
    if (state != TOP) return src.Fail("missing 'end'");
    return true;
}

bool compileSource(const fs::path& path, const fs::path& dir) {
    std::string text;
    return datakit::readText(path, text) && compileText(text, path.filename().string(), dir);
}

bool buildLayouts(const datakit::Context& ctx) {
    const fs::path srcDir = ctx.dataDir / "layouts";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(srcDir, ec))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    // Directory order is unspecified. Sorting fixes the order of the messages, and if two sources
    // name the same target, the later path wins each time.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
        if (!compileSource(f, ctx.homeDir / "LAYOUT")) return false;
    return true;
}

} // namespace

namespace dkui {

// Gives the other steps the same compiler for text they hold in memory; shownName is used only in
// messages.
bool compileLayoutText(const std::string& text, const std::string& shownName, const fs::path& dir) {
    return compileText(text, shownName, dir);
}

} // namespace dkui

// Needs the "LAYOUT" folder and the pictures in it to be there already, because writeWindow
// refuses a window whose picture is absent.
DATAKIT_STEP(22, "layouts", buildLayouts);
