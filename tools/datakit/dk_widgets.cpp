// The widget pictures in "LAYOUT": scroll-bar thumbs and grooves, spin arrows, the drop-down
// toggle, radio and check marks and the pieces of expandable buttons, drawn in the game
// palette from data/ui/widgets.txt in the chrome-and-accent look of the other UI pictures.
#include "tools/datakit/dk_ui_paint.h"

#include <algorithm>

#include "platform/vexcore/vexcore.h"

namespace {

using namespace dkui;
namespace fs = std::filesystem;

// Each source line names a kind of widget and its options; buildWidgetPictures picks the painter
// by that kind, and the painter draws one canvas per state and saves it as PCX. The names in the
// "files" option are matched to states purely by position, so their order is the contract between
// widgets.txt and the painters. lookOf, block and arrow supply the shared colours and shapes. The
// palette has to be loaded first, because colours are turned into palette indices while drawing. A
// painter that returns false fails the whole step.
const Rgb kWhite{255, 255, 255}, kBlack{8, 8, 10};
const Rgb kChromeLight{200, 210, 224}, kChromeMid{96, 110, 132}, kChromeDark{24, 30, 42};
const Rgb kGroove{14, 18, 30}, kHighlight{255, 240, 170}, kDisabled{80, 88, 104};

// Empty names are dropped, so "a,,b" gives two files; the painters then compare the count with
// what they need.
std::vector<std::string> fileList(const Options& o) {
    std::vector<std::string> files;
    const std::string list = o.Text("files");
    // For "a,b" s goes 0, 2, 4: the last name ends at the end of the list, and stepping past it
    // ends the loop.
    for (size_t s = 0; s <= list.size();) {
        size_t e = list.find(',', s);
        if (e == std::string::npos) e = list.size();
        if (e > s) files.push_back(list.substr(s, e - s));
        s = e + 1;
    }
    return files;
}

bool save(const fs::path& dir, const std::string& name, const Canvas& c) {
    // The name comes straight from the source file and is joined to the folder, so it has to pass
    // as a plain name first. 16 characters are accepted, 17 are not.
    if (name.empty() || !vxIsPlainName(name.c_str()) || name.size() > 16) {
        datakit::fail("bad picture name '%s'", name.c_str());
        return false;
    }
    return writePcx(dir / name, c);
}

// The four looks a clickable picture takes.
struct Look {
    // top and bottom are the ends of the face's gradient, rim its border, and mark the colour of
    // the symbol on it.
    Rgb top, bottom, rim, mark;
};

// 0 is normal, 1 highlighted, 2 pressed and 3 grayed; any other number gives the normal look. Only
// the pressed look uses the accent. paintDropDown and paintPiece pass their file position straight
// in, so renumbering changes which file gets which look.
Look lookOf(int i, Rgb accent) {
    switch (i) {
    case 1: return {Rgb{255, 248, 210}, Rgb{200, 170, 70}, Rgb{120, 80, 0}, Rgb{60, 30, 0}};
    case 2:
        return {mix(accent, kWhite, 0.25), mix(accent, kBlack, 0.3), mix(accent, kBlack, 0.6),
                kWhite};
    case 3: return {Rgb{110, 116, 128}, Rgb{70, 76, 88}, Rgb{40, 44, 54}, Rgb{150, 156, 166}};
    default: return {kChromeLight, kChromeMid, kChromeDark, kChromeDark};
    }
}

// A bevelled chrome block, filled top to bottom.
void block(Canvas& c, int x, int y, int w, int h, const Look& l, bool inset) {
    // The rim colour fills the whole block and the gradient then covers all but one pixel on each
    // side, which leaves the border. The bevel comes last, or the gradient would hide it.
    c.Fill(x, y, w, h, nearest(l.rim));
    c.Gradient(x + 1, y + 1, w - 2, h - 2, l.top, l.bottom);
    // Swapping the dark and light edge colours makes the same block look pushed in.
    if (inset)
        c.Bevel(x + 1, y + 1, w - 2, h - 2, 1, mix(l.bottom, kBlack, 0.4), mix(l.top, kWhite, 0.3));
    else
        c.Bevel(x + 1, y + 1, w - 2, h - 2, 1, mix(l.top, kWhite, 0.6), mix(l.bottom, kBlack, 0.3));
}

bool paintScrollBar(const fs::path& dir, const Options& o, const std::vector<std::string>& f) {
    // The files are the normal thumb, the pressed thumb and the groove, in that order.
    if (f.size() != 3) return false;
    const int across = o.Int("w", 14), thumb = o.Int("thumb", 24), tile = o.Int("back", 16);
    // Only "h" makes a horizontal bar; any other value counts as vertical.
    const bool vertical = o.Text("orient", "v") != "h";
    Rgb accent{210, 20, 20};
    accentColour(o.Text("accent", "red"), &accent);
    // Takes the length along the bar and puts it on the right axis: with the default sizes a thumb
    // is 14 x 24 when vertical and 24 x 14 when horizontal.
    auto oriented = [&](int along) {
        return vertical ? Canvas(across, along) : Canvas(along, across);
    };
    // Thumbs: a chrome block with three grip lines across its middle.
    for (int k = 0; k < 2; ++k) {
        Canvas c = oriented(thumb);
        const Look l = lookOf(k == 0 ? 0 : 2, accent);
        block(c, 0, 0, c.Width(), c.Height(), l, k == 1);
        for (int g = -1; g <= 1; ++g) {
            // With a thumb of 24 the lines fall at 9, 12 and 15. Each dark line has a light one
            // right after it, which makes it look engraved, and both stay 3 pixels clear of the
            // sides.
            const int at = thumb / 2 + g * 3;
            if (vertical) {
                c.Fill(3, at, across - 6, 1, nearest(mix(l.bottom, kBlack, 0.5)));
                c.Fill(3, at + 1, across - 6, 1, nearest(mix(l.top, kWhite, 0.5)));
            } else {
                c.Fill(at, 3, 1, across - 6, nearest(mix(l.bottom, kBlack, 0.5)));
                c.Fill(at + 1, 3, 1, across - 6, nearest(mix(l.top, kWhite, 0.5)));
            }
        }
        if (!save(dir, f[k], c)) return false;
    }
    // The groove: dark, with a light rail down its centre line, seamless along the bar.
    Canvas back = oriented(tile);
    back.Fill(0, 0, back.Width(), back.Height(), nearest(kGroove));
    // The rails run the full length of the tile and nothing varies along it, so copies join
    // without a seam. At a width of 14 they lie at 0, 13 and 7.
    if (vertical) {
        back.Fill(0, 0, 1, tile, nearest(kChromeDark));
        back.Fill(across - 1, 0, 1, tile, nearest(kChromeMid));
        back.Fill(across / 2, 0, 1, tile, nearest(mix(kGroove, kChromeMid, 0.5)));
    } else {
        back.Fill(0, 0, tile, 1, nearest(kChromeDark));
        back.Fill(0, across - 1, tile, 1, nearest(kChromeMid));
        back.Fill(0, across / 2, tile, 1, nearest(mix(kGroove, kChromeMid, 0.5)));
    }
    return save(dir, f[2], back);
}

// A triangle pointing up or down inside the rectangle.
void arrow(Canvas& c, double x, double y, double w, double h, bool up, Rgb colour) {
    // Both triangles fill the same box; only the tip moves between the top and the bottom edge.
    if (up)
        c.Polygon({{x + w / 2, y}, {x + w, y + h}, {x, y + h}}, colour);
    else
        c.Polygon({{x, y}, {x + w, y}, {x + w / 2, y + h}}, colour);
}

bool paintSpin(const fs::path& dir, const Options& o, const std::vector<std::string>& f) {
    if (f.size() != 4) return false;
    const int w = o.Int("w", 16), h = o.Int("h", 12);
    // Any value but "up" gives an arrow pointing down.
    const bool up = o.Text("dir", "up") == "up";
    Rgb accent{210, 20, 20};
    accentColour(o.Text("accent", "red"), &accent);
    // up (normal), down (pressed), highlighted, grayed.
    const int looks[4] = {0, 2, 1, 3};
    // looks translates file order into lookOf's numbers, because here the pressed picture comes
    // before the highlighted one, unlike in paintDropDown.
    for (int i = 0; i < 4; ++i) {
        Canvas c(w, h);
        const Look l = lookOf(looks[i], accent);
        block(c, 0, 0, w, h, l, i == 1);
        // The shorter side sets the size. At 16 x 12, s is 5.4 and the arrow 7.56 wide, starting
        // at (4.22, 3.3); the pressed picture moves it one pixel right and down.
        const double s = std::min(w, h) * 0.45;
        arrow(c, (w - s * 1.4) / 2 + (i == 1), (h - s) / 2 + (i == 1), s * 1.4, s, up, l.mark);
        if (!save(dir, f[i], c)) return false;
    }
    return true;
}

bool paintDropDown(const fs::path& dir, const Options& o, const std::vector<std::string>& f) {
    if (f.size() != 4) return false;
    const int w = o.Int("w", 18), h = o.Int("h", 18);
    Rgb accent{210, 20, 20};
    accentColour(o.Text("accent", "red"), &accent);
    for (int i = 0; i < 4; ++i) {
        Canvas c(w, h);
        const Look l = lookOf(i, accent);
        block(c, 0, 0, w, h, l, i == 2);
        // At 18 x 18, s is 5.76 and the arrow spans rows 5.12 to 10.88, one pixel above centre to
        // leave room for the bar at row 14. d moves both together when pressed.
        const double s = std::min(w, h) * 0.32;
        const int d = i == 2 ? 1 : 0;
        arrow(c, (w - s * 1.6) / 2 + d, (h - s) / 2 - 1 + d, s * 1.6, s, false, l.mark);
        c.Fill(w / 4 + d, h - h / 4 + d, w / 2, 1, nearest(l.mark));
        if (!save(dir, f[i], c)) return false;
    }
    return true;
}

// Radio marks (round) and check marks (square): normal, highlighted, checked, grayed and
// grayed while checked.
bool paintMark(const fs::path& dir, const Options& o, const std::vector<std::string>& f,
               bool round) {
    if (f.size() != 5) return false;
    const int s = o.Int("size", 16);
    Rgb accent{210, 20, 20};
    accentColour(o.Text("accent", "red"), &accent);
    for (int i = 0; i < 5; ++i) {
        const bool checked = i == 2 || i == 4;
        const bool grayed = i >= 3;
        const Rgb rim = grayed ? kDisabled : i == 1 ? kHighlight : kChromeLight;
        const Rgb face = grayed ? Rgb{40, 44, 54} : kGroove;
        const Rgb mark = grayed ? Rgb{120, 126, 138} : accent;
        // The canvas starts as index 0, the transparent one, so the corners around a round mark
        // stay see-through where the picture is loaded that way. nearest never returns 0, so
        // filled areas cannot turn transparent by accident.
        Canvas c(s, s);
        const double r = s / 2.0;
        if (round) {
            // Larger discs go first and smaller ones cover them. At size 16 the radii are 7.5 for
            // the rim, 6 for the face and 3.6 for the dot, with a small glint up and to the left
            // of its centre.
            c.Disc(r, r, r - 0.5, rim);
            c.Disc(r, r, r - 2.0, face);
            if (checked) {
                c.Disc(r, r, r * 0.45, mark);
                c.Disc(r - r * 0.15, r - r * 0.15, r * 0.15, mix(mark, kWhite, 0.6), 0.8);
            }
        } else {
            // The square face starts 2 pixels in, which leaves a rim of that width. The tick's
            // corners are fractions of the size, so it scales with the box.
            c.Fill(0, 0, s, s, nearest(rim));
            c.Fill(2, 2, s - 4, s - 4, nearest(face));
            if (checked)
                c.Polygon({{s * 0.2, s * 0.5},
                           {s * 0.32, s * 0.38},
                           {s * 0.45, s * 0.55},
                           {s * 0.78, s * 0.2},
                           {s * 0.88, s * 0.32},
                           {s * 0.45, s * 0.8}},
                          mark);
        }
        if (!save(dir, f[i], c)) return false;
    }
    return true;
}

// A slice of button face that tiles sideways: chrome with the accent line at the bottom.
bool paintPiece(const fs::path& dir, const Options& o, const std::vector<std::string>& f) {
    if (f.size() != 4) return false;
    const int w = o.Int("w", 8), h = o.Int("h", 24);
    Rgb accent{210, 20, 20};
    accentColour(o.Text("accent", "red"), &accent);
    for (int i = 0; i < 4; ++i) {
        const Look l = lookOf(i, accent);
        Canvas c(w, h);
        // There is no rim or bevel at the sides, unlike in block, since a vertical edge would show
        // at each join between slices.
        c.Gradient(0, 0, w, h, l.top, l.bottom);
        c.Fill(0, 0, w, 1, nearest(mix(l.top, kWhite, 0.6)));
        // At a height of 24 the accent takes rows 21 and 22 and the rim row 23. The grayed slice
        // uses its rim colour instead, so it shows no accent.
        c.Fill(0, h - 3, w, 2, nearest(i == 3 ? l.rim : accent));
        c.Fill(0, h - 1, w, 1, nearest(l.rim));
        if (!save(dir, f[i], c)) return false;
    }
    return true;
}

bool buildWidgetPictures(const datakit::Context& ctx) {
    if (!loadPalette(ctx)) return false;
    const fs::path dir = ctx.homeDir / "LAYOUT";
    return forEachSourceLine(ctx.dataDir / "ui" / "widgets.txt", "widgets.txt",
                             [&](int, const std::vector<std::string>& words) {
                                 // Only lines that have words are handed over, so the first word
                                 // is there to read.
                                 const std::string& kind = words[0];
                                 const Options o = parseOptions(words, 1);
                                 const std::vector<std::string> files = fileList(o);
                                 bool ok;
                                 if (kind == "scrollbar")
                                     ok = paintScrollBar(dir, o, files);
                                 else if (kind == "spin")
                                     ok = paintSpin(dir, o, files);
                                 else if (kind == "dropdown")
                                     ok = paintDropDown(dir, o, files);
                                 else if (kind == "radio" || kind == "check")
                                     ok = paintMark(dir, o, files, kind == "radio");
                                 else if (kind == "piece")
                                     ok = paintPiece(dir, o, files);
                                 else {
                                     // Returning here skips the general message below, which would
                                     // add nothing to this one.
                                     datakit::fail("unknown picture kind '%s'", kind.c_str());
                                     return false;
                                 }
                                 // A wrong number of files makes a painter return false without a
                                 // word, so this is its only message. After a refused picture name
                                 // it follows save's own and adds the kind.
                                 if (!ok)
                                     datakit::fail("%s failed (files and sizes as the header says)",
                                                   kind.c_str());
                                 return ok;
                             });
}

} // namespace

DATAKIT_STEP(21, "widget pictures", buildWidgetPictures);
