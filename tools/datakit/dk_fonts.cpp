// The UI fonts in "FONT": ".fnt" descriptions and their glyph pictures, rendered at build
// time with FreeType from the free fonts Debian packages, as data/fonts/fonts.txt lists them.
#include "tools/datakit/dk_ui_paint.h"

#include <cmath>
#include <cstring>

#include "ui/ui.h"

namespace {

using namespace dkui;
namespace fs = std::filesystem;

struct Colour {
    std::string name;
    Rgb rgb;
    bool dark;          // dark text: its fringe is light
    bool stamp = false; // the paint shop's text stamp: 1 for the body, 2 for the fringe
};

struct FontDef {
    std::string name, file;
    int pixels;
    std::string normal; // the colour "Normal" stands for
    int line;
    bool world; // its colours in the 3D world's palette (the driving screen's fonts)
    bool both;  // its colours showing in the game palette and the world's alike
};

// Windows-1252 for the characters 128 to 159, except the UI font's four arrows at 155 to 158
// (right, left, up, down: the arrow keys' names and the controls' gestures use them); 160 to
// 175 are Latin-1 themselves. The game writes a degree as character 94: it is drawn as one.
uint32_t codepointOf(int c) {
    static const uint16_t cp1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x2192, 0x2190, 0x2191, 0x2193, 0x0178};
    if (c == 127) return 0;
    if (c == '^') return 0x00B0;
    if (c >= 128 && c < 160) return cp1252[c - 128];
    return (uint32_t)c;
}

// The colour table of a colormap: entry n for coverage level n, from the fringe to the colour.
void colourTable(const Colour& c, int32_t out[16]) {
    if (c.stamp) {
        out[0] = 0;
        for (int n = 1; n < 16; ++n) out[n] = n >= 8 ? 1 : 2;
        return;
    }
    const Rgb fringe = c.dark ? Rgb{200, 205, 215} : Rgb{20, 24, 34};
    out[0] = 0;
    for (int n = 1; n < 16; ++n) {
        double t = std::pow(n / 15.0, 0.8);
        out[n] = nearest(mix(fringe, c.rgb, t));
    }
}

bool buildFont(const fs::path& dir, const FontDef& def, const std::vector<Colour>& colours) {
    Face* f = face(def.file, def.pixels);
    if (!f) return false;
    const int height = faceLineHeight(f), ascender = faceAscender(f);
    FontRecord rec;
    std::memset(&rec, 0, sizeof rec);
    std::snprintf(rec.name, sizeof rec.name, "%s", def.name.c_str());
    std::snprintf(rec.picture, sizeof rec.picture, "%s.pcx", def.name.c_str());
    rec.lineHeight = height;
    // Glyph cells side by side, one pixel apart, each as wide as its advance or its ink.
    struct Cell {
        Glyph g;
        int width, shift;
    };
    std::vector<Cell> cells(FONT_GLYPHS);
    int total = 0;
    for (int i = 0; i < FONT_GLYPHS; ++i) {
        Cell& cell = cells[i];
        cell.width = 0;
        uint32_t cp = codepointOf(FONT_FIRST_CHAR + i);
        if (!cp || !renderGlyph(f, cp, &cell.g) || cell.g.advance <= 0) continue;
        cell.shift = cell.g.left < 0 ? -cell.g.left : 0;
        cell.width = std::max(cell.g.advance, cell.g.left + cell.shift + cell.g.width);
        rec.widths[i] = cell.width;
        rec.advances[i] = cell.g.advance;
        total += cell.width + 1;
    }
    Canvas pic(std::max(total, 1), height);
    int x = 0;
    for (const Cell& cell : cells) {
        if (!cell.width) continue;
        const Glyph& g = cell.g;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                int level = (g.coverage[(size_t)gy * g.width + gx] * 15 + 127) / 255;
                if (level)
                    pic.Set(x + g.left + cell.shift + gx, ascender - g.top + gy, (uint8_t)level);
            }
        x += cell.width + 1;
    }
    // "Normal" first: the first colormap also tells the game the picture is colormapped.
    std::vector<Colour> maps;
    for (const Colour& c : colours)
        if (c.name == def.normal) maps.push_back(Colour{"Normal", c.rgb, c.dark});
    if (maps.empty()) {
        datakit::fail("fonts.txt:%d: no colour '%s'", def.line, def.normal.c_str());
        return false;
    }
    for (const Colour& c : colours)
        if (maps.size() < FONT_COLORMAPS) maps.push_back(c);
    for (size_t i = 0; i < maps.size(); ++i) {
        std::snprintf(rec.colormapNames[i], 17, "%s", maps[i].name.c_str());
        int32_t table[16];
        colourTable(maps[i], table);
        std::memcpy(rec.colourTables[i], table, sizeof table); // the record is packed
    }
    return datakit::writeFile(dir / (def.name + ".fnt"), &rec, sizeof rec) &&
           writePcx(dir / (def.name + ".pcx"), pic);
}

// fonts.txt: "colour <name> <r> <g> <b> [dark|stamp]" lines, then
// "font <NAME> <face file> <pixels> [normal=<colour>] [palette=game|world|both]" lines.
bool buildFonts(const datakit::Context& ctx) {
    if (!loadPalette(ctx)) return false;
    std::vector<Colour> colours;
    std::vector<FontDef> fonts;
    const bool read = forEachSourceLine(
        ctx.dataDir / "fonts" / "fonts.txt", "fonts.txt",
        [&](int line, const std::vector<std::string>& w) {
            if (w[0] == "colour" && (w.size() == 5 || w.size() == 6) && w[1].size() <= 16) {
                colours.push_back(Colour{
                    w[1],
                    Rgb{std::atoi(w[2].c_str()), std::atoi(w[3].c_str()), std::atoi(w[4].c_str())},
                    w.size() == 6 && w[5] == "dark", w.size() == 6 && w[5] == "stamp"});
                return true;
            }
            if (w[0] == "font" && w.size() >= 4 && w[1].size() <= 8) {
                Options o = parseOptions(w, 4);
                int px = std::atoi(w[3].c_str());
                if (px < 4 || px > 96) {
                    datakit::fail("pixel size %d out of range", px);
                    return false;
                }
                const std::string palette = o.Text("palette", "game");
                if (palette != "game" && palette != "world" && palette != "both") {
                    datakit::fail("palette game, world or both");
                    return false;
                }
                fonts.push_back(FontDef{w[1], w[2], px, o.Text("normal", "White"), line,
                                        palette == "world", palette == "both"});
                return true;
            }
            datakit::fail("bad line");
            return false;
        });
    if (!read) return false;
    const fs::path dir = ctx.homeDir / "FONT";
    Rgb world[256];
    if (!loadWorldPalette(ctx, world)) return false;
    for (const FontDef& d : fonts) {
        if (d.world) usePalette(world);
        if (d.both) useGameAndOtherPalette(world);
        const bool built = buildFont(dir, d, colours);
        useGamePalette();
        if (!built) {
            datakit::fail("fonts.txt:%d: font %s failed", d.line, d.name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

DATAKIT_STEP(21, "fonts", buildFonts);
