// The UI pictures in "LAYOUT": the mouse cursor, the weather icons, the dialog frame pieces,
// panel backgrounds, entry-field boxes and button pictures, drawn in the game palette from
// data/ui/pictures.txt.
#include "tools/datakit/dk_ui_paint.h"

#include <cctype>
#include <cmath>

namespace {

using namespace dkui;
namespace fs = std::filesystem;

const Rgb kBlack{8, 8, 10}, kWhite{255, 255, 255};
const Rgb kChromeLight{200, 210, 224}, kChromeMid{96, 110, 132}, kChromeDark{24, 30, 42};
const Rgb kPanelTop{28, 40, 72}, kPanelBottom{8, 10, 18};

struct Picture {
    std::string kind;
    Options opt;
    int line;
};

// An unknown accent name leaves c as it was, so the picture falls back to red.
Rgb accentOf(const Options& o, const char* fallback) {
    Rgb c{210, 20, 20};
    accentColour(o.Text("accent", fallback), &c);
    return c;
}

// Writes a finished canvas under a plain file name; an empty name or one with a slash is refused.
// The ending picks the format regardless of case: ".tga" gives a TGA and anything else a PCX.
bool save(const fs::path& dir, const std::string& name, const Canvas& c) {
    if (name.empty() || name.find('/') != std::string::npos) {
        datakit::fail("bad picture name '%s'", name.c_str());
        return false;
    }
    std::string lower = name;
    for (char& ch : lower) ch = (char)std::tolower((unsigned char)ch);
    bool tga = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".tga") == 0;
    return tga ? writeTga(dir / name, c) : writePcx(dir / name, c);
}

// The pointer: a gold arrow inside a dark outline whose tip is the pixel (0, 0).
Canvas paintCursor() {
    Canvas c(15, 22);
    std::vector<std::pair<double, double>> arrow = {{1, 1},       {1, 16.5}, {4.8, 13}, {8, 20},
                                                    {10.6, 18.9}, {7.5, 12}, {12.6, 12}};
    std::vector<std::pair<double, double>> outline = {{0, 0},   {0, 19},   {4.4, 15.2}, {7.4, 22},
                                                      {12, 20}, {9, 13.2}, {15, 13.2}};
    c.Polygon(outline, kBlack);
    // The arrow is painted on a canvas of its own, which serves as a mask. Its white is thrown
    // away, and each pixel it covers takes a colour from pale at the top to gold at row 21.
    Canvas fill(15, 22);
    fill.Polygon(arrow, kWhite);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 15; ++x)
            if (fill.Get(x, y))
                c.Set(x, y, nearest(mix(Rgb{255, 252, 225}, Rgb{240, 170, 0}, y / 21.0)));
    // Sets the tip outright, so that the pointing pixel is opaque whatever the outline's coverage
    // there.
    c.Set(0, 0, nearest(kBlack));
    return c;
}

// Twelve rays stand 30 degrees apart, each 20 degrees wide at its base, which leaves gaps of 10.
// They start just outside the disc and end at 1.9 r.
void paintSun(Canvas& c, double cx, double cy, double r) {
    const double pi = 3.14159265358979;
    for (int i = 0; i < 12; ++i) {
        double a = i * pi / 6, w = pi / 18;
        c.Polygon({{cx + std::cos(a - w) * (r + 1.5), cy + std::sin(a - w) * (r + 1.5)},
                   {cx + std::cos(a) * (r * 1.9), cy + std::sin(a) * (r * 1.9)},
                   {cx + std::cos(a + w) * (r + 1.5), cy + std::sin(a + w) * (r + 1.5)}},
                  Rgb{255, 200, 30});
    }
    c.Disc(cx, cy, r + 1, Rgb{230, 110, 0});
    // From the largest disc to the smallest, since each covers the one before. The centres drift
    // up and left while the colour pales, which puts the highlight off centre.
    for (int k = 8; k >= 1; --k)
        c.Disc(cx - r * 0.25 * (1 - k / 8.0), cy - r * 0.25 * (1 - k / 8.0), r * k / 8.0,
               mix(Rgb{255, 150, 0}, Rgb{255, 250, 200}, 1 - k / 8.0));
}

// The puffs are fractions of s: with s = 40 the second one sits at (18, 13.5) from the corner with
// radius 11.2. Each pass goes over all puffs before the next starts; otherwise the shadow of one
// puff would darken the lit face of its neighbour.
void paintCloud(Canvas& c, double x, double y, double s, Rgb light, Rgb dark) {
    const double puffs[][3] = {{0.25, 0.62, 0.22},
                               {0.45, 0.45, 0.28},
                               {0.68, 0.52, 0.22},
                               {0.82, 0.68, 0.16},
                               {0.5, 0.7, 0.22}};
    for (const auto& p : puffs) c.Disc(x + p[0] * s, y + p[1] * s * 0.75 + 1.5, p[2] * s, dark);
    for (const auto& p : puffs) c.Disc(x + p[0] * s, y + p[1] * s * 0.75, p[2] * s * 0.95, light);
    for (const auto& p : puffs)
        c.Disc(x + p[0] * s - p[2] * s * 0.2, y + p[1] * s * 0.75 - p[2] * s * 0.25,
               p[2] * s * 0.55, mix(light, kWhite, 0.6), 0.7);
}

Canvas paintSunny(const Options& o) {
    int w = o.Int("w", 40), h = o.Int("h", 32);
    Canvas c(w, h);
    // The rays reach 1.9 times the radius, so 0.26 of the shorter side keeps them inside: a 40 by
    // 32 picture has radius 8.32 and rays of 15.8, within the 16 available.
    paintSun(c, w / 2.0, h / 2.0, std::min(w, h) * 0.26);
    return c;
}

Canvas paintCloudy(const Options& o) {
    int w = o.Int("w", 40), h = o.Int("h", 32);
    Canvas c(w, h);
    // The darker cloud goes first, so that the lighter and larger one stands in front of it.
    paintCloud(c, w * 0.02, h * 0.02, w * 0.62, Rgb{150, 156, 168}, Rgb{70, 76, 90});
    paintCloud(c, w * 0.28, h * 0.28, w * 0.7, Rgb{226, 230, 238}, Rgb{120, 128, 144});
    return c;
}

// A checkered-flag block.
void flagBlock(Canvas& c, int x, int y, int w, int h, int cell) {
    c.Checker(x, y, w, h, cell, Rgb{245, 245, 245}, Rgb{16, 16, 20});
    // The outline lies one pixel outside the checks, so the block takes up w + 2 by h + 2.
    c.Outline(x - 1, y - 1, w + 2, h + 2, kChromeDark);
}

// Paints four pieces of one width that join when stacked. The 3-pixel side columns and the panel
// shades have to agree from piece to piece, or the seams show; change them together.
bool paintDialogFrame(const fs::path& dir, const Options& o) {
    const int w = o.Int("width", 400);
    const Rgb accent = accentOf(o, "red");
    // Top: a chrome title bar with the accent stripe and a flag corner.
    Canvas top(w, 30);
    top.Gradient(0, 0, w, 24, kChromeLight, kChromeMid);
    top.Stripes(0, 0, w, 24, 12, 2, kWhite, 0.12);
    top.Fill(0, 24, w, 3, nearest(accent));
    top.Gradient(0, 27, w, 3, kPanelTop, mix(kPanelTop, kPanelBottom, 0.1));
    top.Bevel(0, 0, w, 27, 2, kWhite, kChromeDark);
    flagBlock(top, w - 34, 6, 24, 12, 4);
    // The bevel stops at row 27, so the side columns are carried on by hand through the three
    // panel rows below it.
    top.Fill(0, 27, 3, 3, nearest(kChromeMid));
    top.Fill(w - 3, 27, 3, 3, nearest(kChromeDark));
    // Under the title: a thin groove.
    Canvas under(w, 6);
    under.Fill(0, 0, w, 6, nearest(mix(kPanelTop, kPanelBottom, 0.1)));
    under.Fill(6, 2, w - 12, 1, nearest(kChromeDark));
    under.Fill(6, 3, w - 12, 1, nearest(mix(kChromeMid, kPanelTop, 0.5)));
    under.Fill(0, 0, 3, 6, nearest(kChromeMid));
    under.Fill(w - 3, 0, 3, 6, nearest(kChromeDark));
    // The tile: panel between chrome sides.
    Canvas tile(w, 8);
    // Each fill runs the full height and no row differs from another, so the tile can be repeated
    // downwards without a visible joint.
    tile.Fill(0, 0, w, 8, nearest(mix(kPanelTop, kPanelBottom, 0.35)));
    tile.Fill(0, 0, 1, 8, nearest(kChromeLight));
    tile.Fill(1, 0, 2, 8, nearest(kChromeMid));
    tile.Fill(w - 3, 0, 2, 8, nearest(kChromeDark));
    tile.Fill(w - 1, 0, 1, 8, nearest(kBlack));
    // The bottom: a chrome sill.
    Canvas bottom(w, 12);
    // The first four rows carry on the tile's colour and sides; the sill takes the remaining
    // eight.
    bottom.Fill(0, 0, w, 4, nearest(mix(kPanelTop, kPanelBottom, 0.35)));
    bottom.Fill(0, 0, 3, 4, nearest(kChromeMid));
    bottom.Fill(w - 3, 0, 3, 4, nearest(kChromeDark));
    bottom.Fill(3, 3, w - 6, 1, nearest(accent));
    bottom.Gradient(0, 4, w, 8, kChromeMid, kChromeDark);
    bottom.Bevel(0, 4, w, 8, 1, kChromeLight, kBlack);
    // All four names are needed, since save refuses an empty one. The first failure stops the
    // rest, but files already written stay.
    return save(dir, o.Text("top"), top) && save(dir, o.Text("tile"), tile) &&
           save(dir, o.Text("bottom"), bottom) && save(dir, o.Text("under"), under);
}

// A panel with an optional title bar. With bar=0 there is no bar, flag or title, and the stripes
// cover the full height.
Canvas paintPanel(const Options& o) {
    const int w = o.Int("w", 320), h = o.Int("h", 200);
    const Rgb accent = accentOf(o, "red");
    const int bar = o.Int("bar", 30);
    Canvas c(w, h);
    c.Gradient(0, 0, w, h, kPanelTop, kPanelBottom);
    c.Stripes(0, bar, w, h - bar, 24, 6, Rgb{60, 90, 150}, 0.10);
    if (bar > 0) {
        c.Gradient(0, 0, w, bar, kChromeLight, kChromeMid);
        c.Fill(0, bar, w, 3, nearest(accent));
        c.Fill(0, bar + 3, w, 1, nearest(kBlack));
        // The flag's size follows the bar: a bar of 30 gives a block 36 by 18 with cells of 7,
        // ending 10 pixels from the right edge.
        flagBlock(c, w - 10 - (bar - 12) * 2, 6, (bar - 12) * 2, bar - 12, (bar - 12) / 3 + 1);
        std::string title = o.Text("title");
        if (!title.empty()) {
            Face* f =
                face(o.Text("face", "LiberationSans-BoldItalic.ttf"), o.Int("size", bar - 10));
            // A missing font gives back the panel as painted so far, and the caller still saves
            // it.
            if (!f) return c;
            int ty = (bar - faceLineHeight(f)) / 2;
            // The dark copy, one pixel down and right, must go first to show as a shadow behind
            // the white text.
            c.Text(13, ty + 1, title, f, kChromeDark);
            c.Text(12, ty, title, f, kWhite);
        }
    }
    c.Bevel(0, 0, w, h, 2, kChromeLight, kBlack);
    return c;
}

// The sunken box under an entry field, in the fill of the lists' background: an empty field
// shows where it is.
Canvas paintField(const Options& o) {
    const int w = o.Int("w", 154), h = o.Int("h", 20);
    Canvas c(w, h);
    c.Fill(0, 0, w, h, nearest(Rgb{20, 24, 34}));
    // Dark above and left, lighter below and right: the reverse of the panel's rim, which makes
    // the box look sunken.
    c.Bevel(0, 0, w, h, 1, kChromeDark, kChromeMid);
    return c;
}

// Four pictures: normal, highlighted, selected (pressed) and grayed.
bool paintButton(const fs::path& dir, const Options& o, int line) {
    std::vector<std::string> files;
    std::string list = o.Text("files");
    // Splits at commas and drops empty pieces, so "a,,b" gives two names. At the last piece e is
    // the list's length, s moves past it and the loop ends.
    for (size_t s = 0; s <= list.size();) {
        size_t e = list.find(',', s);
        if (e == std::string::npos) e = list.size();
        if (e > s) files.push_back(list.substr(s, e - s));
        s = e + 1;
    }
    if (files.size() != 4) {
        datakit::fail("pictures.txt:%d: a button needs files=normal,highlighted,selected,grayed",
                      line);
        return false;
    }
    const int w = o.Int("w", 96), h = o.Int("h", 26);
    const Rgb accent = accentOf(o, "red");
    Face* f = face(o.Text("face", "LiberationSans-Bold.ttf"), o.Int("size", h / 2 + 1));
    if (!f) return false;
    // In the order of the names in files=; the loop below pairs them by index.
    struct Look {
        Rgb top, bottom, rim, text;
        bool inset;
    } looks[4] = {
        {kChromeLight, kChromeMid, kChromeDark, kChromeDark, false},
        {Rgb{255, 248, 210}, Rgb{200, 170, 70}, Rgb{120, 80, 0}, Rgb{40, 20, 0}, false},
        {mix(accent, kWhite, 0.25), mix(accent, kBlack, 0.3), mix(accent, kBlack, 0.6), kWhite,
         true},
        {Rgb{110, 116, 128}, Rgb{70, 76, 88}, Rgb{40, 44, 54}, Rgb{150, 156, 166}, false},
    };
    for (int i = 0; i < 4; ++i) {
        const Look& l = looks[i];
        Canvas c(w, h);
        c.RoundRect(0, 0, w, h, 6, l.rim);
        // A mask for the face, 1.5 pixels inside the rim. Painted colours never take index 0, so
        // any nonzero pixel belongs to the face and gets the gradient.
        Canvas body(w, h);
        body.RoundRect(1.5, 1.5, w - 3, h - 3, 5, kWhite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (body.Get(x, y)) c.Set(x, y, nearest(mix(l.top, l.bottom, (double)y / h)));
        // Swapping the light and dark edges makes the selected button look pressed in, and its
        // caption moves one pixel down and right to match.
        if (l.inset)
            c.Bevel(2, 2, w - 4, h - 4, 1, mix(l.bottom, kBlack, 0.4), mix(l.top, kWhite, 0.3));
        else
            c.Bevel(2, 2, w - 4, h - 4, 1, mix(l.top, kWhite, 0.6), mix(l.bottom, kBlack, 0.3));
        std::string caption = o.Text("caption");
        if (!caption.empty()) {
            int ty = (h - faceLineHeight(f)) / 2 + (l.inset ? 1 : 0);
            c.TextCentred(w / 2 + (l.inset ? 1 : 0), ty, caption, f, l.text);
        }
        if (!save(dir, files[i], c)) return false;
    }
    return true;
}

// The weather pictures of "LAYOUT" are in the world's palette: the game takes "sunny.pcx"
// as the palette the car textures are drawn in until a track brings its own.
bool saveInWorldPalette(const datakit::Context& ctx, const fs::path& dir, const std::string& file,
                        Canvas (*paint)(const Options&), const Options& o) {
    Rgb world[256];
    if (!loadWorldPalette(ctx, world)) return false;
    // The switch must come before paint runs, since a canvas holds indices and not colours. The
    // same palette has to stay until the file is written, and the game palette returns even when
    // saving failed.
    usePalette(world);
    const bool ok = save(dir, file, paint(o));
    useGamePalette();
    return ok;
}

bool buildPictures(const datakit::Context& ctx) {
    if (!loadPalette(ctx)) return false;
    const fs::path dir = ctx.homeDir / "LAYOUT";
    return forEachSourceLine(
        ctx.dataDir / "ui" / "pictures.txt", "pictures.txt",
        [&](int line, const std::vector<std::string>& words) {
            const std::string& kind = words[0];
            Options o = parseOptions(words, 1);
            // The first word without "=" is the file name. If it is absent the name stays empty,
            // which save reports.
            const std::string file = o.plain.empty() ? std::string() : o.plain[0];
            if (kind == "cursor") return save(dir, file, paintCursor());
            if (kind == "sun" || kind == "cloud")
                return saveInWorldPalette(ctx, dir, file, kind == "sun" ? paintSunny : paintCloudy,
                                          o);
            if (kind == "panel") return save(dir, file, paintPanel(o));
            if (kind == "field") return save(dir, file, paintField(o));
            if (kind == "dlgframe") return paintDialogFrame(dir, o);
            // The colours are matched to look right in both palettes, while the file itself
            // carries the game palette.
            if (kind == "button" && o.Text("palette") == "both") {
                Rgb world[256];
                if (!loadWorldPalette(ctx, world)) return false;
                useGameAndOtherPalette(world);
                const bool ok = paintButton(dir, o, line);
                useGamePalette();
                return ok;
            }
            if (kind == "button") return paintButton(dir, o, line);
            datakit::fail("unknown picture kind '%s'", kind.c_str());
            return false;
        });
}

} // namespace

DATAKIT_STEP(20, "ui pictures", buildPictures);
