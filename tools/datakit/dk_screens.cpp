// The pictures of the title screen, the main menu and the credits screen, drawn into "LAYOUT"
// from data/screens/pictures.txt in the UI pictures' style; and "credits.txt" in the home
// folder.
#include "tools/datakit/dk_scene.h"

#include <algorithm>
#include <cstdio>

#include "platform/vexcore/vexcore.h"

namespace {

using namespace dkscene;
using dkui::Face;
using dkui::face;
using dkui::mix;
using dkui::nearest;
using dkui::Options;
namespace fs = std::filesystem;

const Rgb kBlack{8, 8, 10}, kWhite{255, 255, 255};
const Rgb kChromeLight{200, 210, 224}, kChromeMid{96, 110, 132}, kChromeDark{24, 30, 42};
const Rgb kPanelTop{28, 40, 72}, kPanelBottom{8, 10, 18};
const Rgb kRed{210, 20, 20}, kGold{255, 216, 40}, kSilver{200, 210, 224};

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

bool parseBox(const Options& o, const char* key, Box* out) {
    const std::string text = o.Text(key);
    return std::sscanf(text.c_str(), "%d,%d,%d,%d", &out->x, &out->y, &out->w, &out->h) == 4 &&
           out->w > 0 && out->h > 0;
}

void paste(Canvas& dst, const Canvas& src, int x, int y) {
    for (int sy = 0; sy < src.Height(); ++sy)
        for (int sx = 0; sx < src.Width(); ++sx) dst.Set(x + sx, y + sy, src.Get(sx, sy));
}

// The dark striped ground every screen stands on.
void ground(Canvas& c) {
    gradient(c, 0, 0, c.Width(), c.Height(), kPanelTop, kPanelBottom);
    stripes(c, 0, 0, c.Width(), c.Height(), 24, 6, Rgb{60, 90, 150}, 0.08);
}

void flagBlock(Canvas& c, int x, int y, int w, int h, int cell) {
    c.Checker(x, y, w, h, cell, Rgb{245, 245, 245}, Rgb{16, 16, 20});
    c.Outline(x - 1, y - 1, w + 2, h + 2, kChromeDark);
}

// A chrome bar with the red accent stripe under it and a flag block at its right end (none
// where the screen's buttons fill the bar).
void chromeBar(Canvas& c, int y, int h, bool flag = true) {
    const int w = c.Width();
    gradient(c, 0, y, w, h, kChromeLight, kChromeMid);
    stripes(c, 0, y, w, h, 12, 2, kWhite, 0.10);
    c.Bevel(0, y, w, h, 2, kWhite, kChromeDark);
    c.Fill(0, y + h, w, 3, nearest(kRed));
    c.Fill(0, y + h + 3, w, 1, nearest(kBlack));
    if (flag) flagBlock(c, w - 16 - (h - 16) * 2, y + 8, (h - 16) * 2, h - 16, (h - 16) / 4 + 1);
}

// A sunken panel: darker than the ground, with a bevelled rim. One colour: a gradient this
// dark falls between palette ramps and shows a seam where it passes from one to the other.
void inset(Canvas& c, const Box& b) {
    c.Fill(b.x, b.y, b.w, b.h, nearest(Rgb{12, 16, 24}));
    c.Bevel(b.x, b.y, b.w, b.h, 2, kChromeDark, kChromeMid);
}

// A chrome frame round a picture area, with the accent stripe under it.
void frame(Canvas& c, const Box& b, int t) {
    gradient(c, b.x - t, b.y - t, b.w + 2 * t, b.h + 2 * t, kChromeLight, kChromeMid);
    c.Bevel(b.x - t, b.y - t, b.w + 2 * t, b.h + 2 * t, 2, kWhite, kChromeDark);
    c.Fill(b.x - 2, b.y - 2, b.w + 4, b.h + 4, nearest(kBlack));
    c.Fill(b.x - t, b.y + b.h + t, b.w + 2 * t, 3, nearest(kRed));
}

void logo(Canvas& c, int x, int y, int size) {
    Face* f = face("LiberationSans-BoldItalic.ttf", size);
    Face* small = face("DejaVuSansCondensed-Bold.ttf", std::max(8, size * 2 / 5));
    if (!f) return;
    const std::string name = "VELDRO ELDERON";
    c.Text(x + 2, y + 2, name, f, kWhite, 0.8);
    const int w = c.Text(x, y, name, f, kChromeDark);
    if (small)
        c.Text(x + w + size / 2, y + dkui::faceLineHeight(f) - dkui::faceLineHeight(small) - 2,
               "STOCK CAR RACING", small, Rgb{170, 16, 16});
}

// The title screen: the movie's frame holding the title card, where the movie plays.
Canvas paintTitleScreen(const Options& o) {
    Canvas c(800, 600);
    Box movie{80, 90, 640, 360};
    parseBox(o, "movie", &movie);
    gradient(c, 0, 0, 800, 600, Rgb{6, 8, 16}, Rgb{20, 28, 52});
    stripes(c, 0, 0, 800, 600, 24, 6, Rgb{60, 90, 150}, 0.06);
    c.Checker(0, 30, 800, 16, 8, Rgb{40, 46, 62}, Rgb{14, 16, 24});
    c.Fill(0, 46, 800, 2, nearest(kRed));
    frame(c, movie, 8);
    paste(c, titleCard(movie.w, movie.h), movie.x, movie.y);
    if (Face* f = face("LiberationSans-Regular.ttf", 13))
        c.Text(movie.x, 552, "Esc skips the intro", f, Rgb{150, 160, 180});
    return c;
}

// The copyright plate shown under the movie once it has ended.
Canvas paintCopyright(const Options& o) {
    const int w = o.Int("w", 640), h = o.Int("h", 34);
    Canvas c(w, h);
    c.RoundRect(0, 0, w, h, 8, kChromeDark);
    c.RoundRect(1.5, 1.5, w - 3, h - 3, 7, Rgb{14, 20, 36});
    if (Face* f = face("LiberationSans-Regular.ttf", std::max(8, h * 2 / 5))) {
        const std::string text = "Veldro Elderon  \xB7  free software by its contributors  \xB7  "
                                 "the credits and licences roll on the way out";
        c.Text((w - dkui::textWidth(f, text)) / 2, (h - dkui::faceLineHeight(f)) / 2, text, f,
               kSilver);
    }
    return c;
}

// The main menu: header bar with the logo, the button column's panel and the beauty shot.
Canvas paintMenu(const Options& o) {
    Canvas c(800, 600);
    Box panel{40, 96, 290, 444}, hero{350, 96, 420, 300}, info{350, 414, 420, 126};
    parseBox(o, "panel", &panel);
    parseBox(o, "hero", &hero);
    parseBox(o, "info", &info);
    ground(c);
    chromeBar(c, 0, 56);
    logo(c, 24, 8, 34);

    inset(c, panel);
    gradient(c, panel.x + 2, panel.y + 2, panel.w - 4, 28, kChromeLight, kChromeMid);
    c.Fill(panel.x + 2, panel.y + 30, panel.w - 4, 2, nearest(kRed));
    if (Face* f = face("DejaVuSansCondensed-Bold.ttf", 16))
        c.Text(panel.x + 14, panel.y + 6, "MAIN MENU", f, kChromeDark);

    frame(c, hero, 6);
    Canvas shot = backdrop(hero.w, hero.h);
    const int near = hero.w * 58 / 100, far = near * 80 / 100;
    placeCar(shot, makeCar(blueCar(), far, false), hero.w * 4 / 100, hero.h * 72 / 100);
    placeCar(shot, makeCar(redCar(), near, false), hero.w * 36 / 100, hero.h * 88 / 100);
    paste(c, shot, hero.x, hero.y);

    inset(c, info);
    Face* head = face("DejaVuSansCondensed-Bold.ttf", 14);
    Face* body = face("LiberationSans-Regular.ttf", 13);
    if (head && body) {
        c.Text(info.x + 14, info.y + 10, "RACE CONTROL", head, kGold);
        const char* const lines[] = {"Quick Race: one race against the field.",
                                     "Championship: a whole season, race by race.",
                                     "Exit rolls the credits on the way out."};
        int y = info.y + 36;
        for (const char* l : lines) {
            c.Text(info.x + 14, y, l, body, kSilver);
            y += dkui::faceLineHeight(body) + 6;
        }
    }

    gradient(c, 0, 562, 800, 38, kChromeMid, kChromeDark);
    c.Fill(0, 562, 800, 2, nearest(kRed));
    if (body)
        c.Text(24, 574, "Free software \xB7 see the credits for its libraries and licences", body,
               kSilver);
    return c;
}

// The credits screen: header bar, the text's sunken panel with room for its scroll bar.
Canvas paintReadme(const Options& o) {
    Canvas c(800, 600);
    Box text{140, 84, 560, 444};
    parseBox(o, "text", &text);
    ground(c);
    chromeBar(c, 0, 56);
    inset(c, text);
    return c;
}

// The bar along the credits screen's foot that holds its Back button.
Canvas paintBar(const Options& o) {
    const int w = o.Int("w", 800), h = o.Int("h", 44);
    Canvas c(w, h);
    gradient(c, 0, 0, w, h, kChromeLight, kChromeMid);
    stripes(c, 0, 0, w, h, 12, 2, kWhite, 0.10);
    c.Fill(0, 0, w, 3, nearest(kRed));
    c.Bevel(0, 3, w, h - 3, 2, kWhite, kChromeDark);
    return c;
}

// The chrome ends of the scroll bar.
Canvas paintCap(const Options& o) {
    const int w = o.Int("w", 16), h = o.Int("h", 6);
    Canvas c(w, h);
    const bool top = o.Text("dir", "top") == "top";
    c.RoundRect(0, top ? 0 : -h, w, 2 * h, 4, kChromeMid);
    c.RoundRect(1, top ? 1 : -h, w - 2, 2 * h - 1, 3, kChromeLight);
    return c;
}

// The title of a screen in its header bar, in the logo's lettering.
void screenTitle(Canvas& c, const std::string& title) {
    Face* f = face("LiberationSans-BoldItalic.ttf", 30);
    if (!f || title.empty()) return;
    c.Text(26, 12, title, f, kWhite, 0.8);
    c.Text(24, 10, title, f, kChromeDark);
}

// The bar along a screen's foot that holds its buttons.
void footBar(Canvas& c, int y) {
    gradient(c, 0, y, c.Width(), c.Height() - y, kChromeMid, kChromeDark);
    c.Fill(0, y, c.Width(), 2, nearest(kRed));
}

// A sunken panel with a chrome heading strip, as the main menu's button panel has.
void headedPanel(Canvas& c, const Box& b, const std::string& heading) {
    inset(c, b);
    if (heading.empty()) return;
    gradient(c, b.x + 2, b.y + 2, b.w - 4, 22, kChromeLight, kChromeMid);
    c.Fill(b.x + 2, b.y + 24, b.w - 4, 2, nearest(kRed));
    if (Face* f = face("DejaVuSansCondensed-Bold.ttf", 14))
        c.Text(b.x + 12, b.y + 4, heading, f, kChromeDark);
}

// A screen of the race weekend: header bar with its title, headed panels (p1= .. p12= with
// their headings h1= .. h12=) and the foot bar from y= (default 556).
Canvas paintPanels(const Options& o) {
    Canvas c(800, 600);
    ground(c);
    chromeBar(c, 0, 56, o.Text("flag", "1") != "0");
    screenTitle(c, o.Text("title"));
    for (int i = 1; i <= 12; ++i) {
        // Keys made with snprintf: GCC 12's optimiser warns of the string concatenation.
        char key[8], heading[8];
        std::snprintf(key, sizeof key, "p%d", i);
        std::snprintf(heading, sizeof heading, "h%d", i);
        Box b;
        if (!o.Find(key) || !parseBox(o, key, &b)) continue;
        headedPanel(c, b, o.Text(heading));
    }
    footBar(c, o.Int("y", 556));
    return c;
}

// A closing screen: a stage lit from above where the car stands, the title over it, and
// the hint that a key goes on. accent=gold (winner), red (did not finish) or blue.
Canvas paintFinish(const Options& o) {
    Canvas c(800, 600);
    Rgb accent{255, 216, 40};
    dkui::accentColour(o.Text("accent", "gold"), &accent);
    gradient(c, 0, 0, 800, 600, Rgb{6, 8, 16}, Rgb{24, 30, 52});
    stripes(c, 0, 0, 800, 600, 24, 6, Rgb{60, 90, 150}, 0.05);
    // The floor under the car, lit in rings from the middle out.
    for (int k = 10; k >= 1; --k)
        c.Disc(400, 430, 40.0 * k, mix(Rgb{70, 80, 104}, Rgb{14, 18, 30}, k / 10.0), 0.35);
    if (o.Text("flags") == "1") {
        flagBlock(c, 40, 90, 120, 80, 20);
        flagBlock(c, 640, 90, 120, 80, 20);
    }
    if (Face* f = face("LiberationSans-BoldItalic.ttf", 44)) {
        const std::string title = o.Text("title");
        const int w = dkui::textWidth(f, title);
        c.Text((800 - w) / 2 + 3, 103, title, f, kBlack, 0.8);
        c.Text((800 - w) / 2, 100, title, f, accent);
    }
    c.Fill(200, 160, 400, 3, nearest(accent));
    footBar(c, 556);
    if (Face* f = face("LiberationSans-Regular.ttf", 14))
        c.TextCentred(400, 572, o.Text("hint", "Press any key to go on"), f, kSilver);
    return c;
}

bool save(const fs::path& dir, const std::string& name, const Canvas& c) {
    if (name.empty() || name.size() > 16 || !vxIsPlainName(name.c_str())) {
        datakit::fail("bad picture name '%s'", name.c_str());
        return false;
    }
    return dkui::writePcx(dir / name, c);
}

bool buildScreenPictures(const datakit::Context& ctx) {
    if (!dkui::loadPalette(ctx)) return false;
    const fs::path dir = ctx.homeDir / "LAYOUT";
    return dkui::forEachSourceLine(ctx.dataDir / "screens" / "pictures.txt", "screens/pictures.txt",
                                   [&](int, const std::vector<std::string>& words) {
                                       const Options o = dkui::parseOptions(words, 1);
                                       const std::string file =
                                           o.plain.empty() ? std::string() : o.plain[0];
                                       const std::string& kind = words[0];
                                       Canvas (*paint)(const Options&) =
                                           kind == "title"       ? paintTitleScreen
                                           : kind == "copyright" ? paintCopyright
                                           : kind == "menu"      ? paintMenu
                                           : kind == "readme"    ? paintReadme
                                           : kind == "bar"       ? paintBar
                                           : kind == "cap"       ? paintCap
                                           : kind == "panels"    ? paintPanels
                                           : kind == "finish"    ? paintFinish
                                                                 : nullptr;
                                       if (!paint) {
                                           datakit::fail("unknown picture kind '%s'", kind.c_str());
                                           return false;
                                       }
                                       return save(dir, file, paint(o));
                                   });
}

bool copyCredits(const datakit::Context& ctx) {
    std::string text;
    return datakit::readText(ctx.dataDir / "screens" / "credits.txt", text) &&
           datakit::writeText(ctx.homeDir / "credits.txt", text);
}

} // namespace

// Before the layouts, which check that their windows' pictures exist.
DATAKIT_STEP(19, "screen pictures", buildScreenPictures);
DATAKIT_STEP(71, "credits", copyCredits);
