// The small pictures of the garage and the driver and championship screens, drawn into
// "LAYOUT" from data/screens/frontend.txt: the camber pictures, the car makes' plates, the
// frames and badges of a driver's picture and the season trophies.
#include "tools/datakit/dk_ui_paint.h"

#include <cmath>
#include <cstdio>

#include "platform/vexcore/vexcore.h"

namespace {

using dkui::Canvas;
using dkui::Face;
using dkui::face;
using dkui::mix;
using dkui::nearest;
using dkui::Options;
using dkui::Rgb;
namespace fs = std::filesystem;

// These are RGB values, not palette entries: calls that take an entry, such as Fill and Set, get
// them through nearest, which depends on the palette loaded at the start of the step.
const Rgb kBlack{8, 8, 10}, kWhite{255, 255, 255};
const Rgb kChromeLight{200, 210, 224}, kChromeMid{96, 110, 132}, kChromeDark{24, 30, 42};
const Rgb kRubber{30, 30, 34}, kRim{170, 176, 186};

// The line's own accent is tried first, then the fallback if that name isn't known; the red is the
// starting value for when neither gives a colour.
Rgb accentOf(const Options& o, const char* fallback) {
    Rgb c{210, 20, 20};
    if (!dkui::accentColour(o.Text("accent", fallback), &c)) dkui::accentColour(fallback, &c);
    return c;
}

bool save(const fs::path& dir, const std::string& name, const Canvas& c) {
    // Names come from the text file and are joined to the output directory, so they are checked
    // here, before either writer runs.
    if (name.empty() || name.size() > 16 || !vxIsPlainName(name.c_str())) {
        datakit::fail("frontend.txt: bad picture name '%s'", name.c_str());
        return false;
    }
    // Only a lower-case ".tga" with something before it selects the TGA writer; every other name
    // is written as PCX, whatever its ending.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0)
        return dkui::writeTga(dir / name, c);
    return dkui::writePcx(dir / name, c);
}

// A picture file of a numbered set: the pattern holds one %d conversion.
bool numbered(const std::string& pattern, int n, std::string* out) {
    // Without a % all pictures of a set would get the same name, and a second one would ask
    // snprintf for an argument it isn't given. As an example, "cam%02d.pcx" with n = 3 gives
    // "cam03.pcx".
    const size_t at = pattern.find('%');
    if (at == std::string::npos || pattern.find('%', at + 1) != std::string::npos) {
        datakit::fail("frontend.txt: '%s' needs one number in it", pattern.c_str());
        return false;
    }
    // A result too long for the buffer is cut to 63 characters, which save then refuses because it
    // allows 16.
    char name[64];
    std::snprintf(name, sizeof name, pattern.c_str(), n);
    *out = name;
    return true;
}

// A front tyre seen from ahead, leaning by its camber (exaggerated five times so that a few
// degrees show), standing on the ground with a plumb line beside it.
Canvas paintCamber(int size, double degrees) {
    Canvas c(size, size);
    c.Fill(0, 0, size, size, nearest(Rgb{12, 16, 24}));
    // A camber of 2 degrees is drawn as 10. A positive angle leans the top of the tyre to the
    // right.
    const double lean = degrees * 5.0 * M_PI / 180.0;
    const double ground = size - 4, height = size * 0.72, width = size * 0.34;
    const double cx = size / 2.0;
    // The tyre turns about its contact patch.
    auto at = [&](double x, double y) {
        const double dx = x - cx, dy = y - ground;
        return std::make_pair(cx + dx * std::cos(lean) - dy * std::sin(lean),
                              ground + dx * std::sin(lean) + dy * std::cos(lean));
    };
    const double l = cx - width / 2, r = cx + width / 2, t = ground - height;
    c.Polygon({at(l, ground), at(r, ground), at(r, t), at(l, t)}, kRubber);
    // The rim is half the tyre's width and the middle 60 percent of its height, and it goes
    // through the same turn so that it stays in place on the leaning tyre.
    const double il = cx - width / 4, ir = cx + width / 4, it = ground - height * 0.8,
                 ib = ground - height * 0.2;
    c.Polygon({at(il, ib), at(ir, ib), at(ir, it), at(il, it)}, kRim);
    // Drawn after the tyre, the ground covers the lower corner that the lean pushes down: at size
    // 36 and 2.8 degrees that is about 1.5 pixels, within the two-pixel band.
    c.Fill(0, (int)ground, size, 2, nearest(kChromeMid));
    // The dots skip the turn and stay upright, which gives the eye something to judge the lean
    // against.
    for (int y = 2; y < (int)ground; y += 4) c.Set((int)cx, y, nearest(Rgb{250, 210, 40}));
    return c;
}

// The make's name on a chrome plate in the make's own colour.
Canvas paintMake(int w, int h, const std::string& name, Rgb accent) {
    Canvas c(w, h);
    // Each rectangle covers the middle of the one before, leaving a dark edge of one pixel and a
    // chrome rim of two round the coloured field.
    c.RoundRect(0, 0, w, h, 8, kChromeDark);
    c.RoundRect(1, 1, w - 2, h - 2, 7, kChromeMid);
    c.RoundRect(3, 3, w - 6, h - 6, 5, mix(accent, kBlack, 0.35));
    c.Fill(6, h / 2 - 1, w - 12, 2, nearest(mix(accent, kWhite, 0.4)));
    // If the font can't be had, the plate is still painted, just without its name. For h = 40 the
    // text is 22 pixels high and starts at row 9, which centres it on the plate.
    if (Face* f = face("LiberationSans-BoldItalic.ttf", h * 5 / 9)) {
        const int tw = dkui::textWidth(f, name);
        // The shadow, one pixel right and down, has to come before the white text that covers it.
        c.Text((w - tw) / 2 + 1, h / 2 - h * 5 / 18 + 1, name, f, kBlack, 0.8);
        c.Text((w - tw) / 2, h / 2 - h * 5 / 18, name, f, kWhite);
    }
    return c;
}

// A square frame round a driver's picture; the middle stays transparent.
Canvas paintFrame(int size, Rgb accent) {
    Canvas c(size, size);
    const int t = 4;
    c.Fill(0, 0, size, t, nearest(accent));
    c.Fill(0, size - t, size, t, nearest(accent));
    c.Fill(0, 0, t, size, nearest(accent));
    c.Fill(size - t, 0, t, size, nearest(accent));
    // The bevel lightens and darkens the outermost pixel of the border, so it must follow the four
    // fills.
    c.Bevel(0, 0, size, size, 1, mix(accent, kWhite, 0.5), mix(accent, kBlack, 0.5));
    return c;
}

// A round badge with a star and a word.
Canvas paintBadge(int size, const std::string& word, Rgb accent) {
    Canvas c(size, size);
    const double r = size / 2.0;
    // The larger disc shows only as a darker rim, 2.5 pixels wide, round the accent disc.
    c.Disc(r, r, r - 0.5, mix(accent, kBlack, 0.5));
    c.Disc(r, r, r - 3, accent);
    std::vector<std::pair<double, double>> star;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart alternate between the tips and the notches, starting
        // straight up since y grows downwards. At size 52 the radii are 14.3 and 5.7. The star's
        // centre is raised to 0.82 r so that its lowest tips, near row 33, stay above the word at
        // row 35.
        const double a = -M_PI / 2 + i * M_PI / 5, k = (i % 2 ? 0.4 : 1.0) * r * 0.55;
        star.push_back({r + k * std::cos(a), r * 0.82 + k * std::sin(a)});
    }
    c.Polygon(star, kWhite);
    if (Face* f = face("DejaVuSansCondensed-Bold.ttf", std::max(8, size / 6)))
        c.TextCentred((int)r, (int)(size * 0.68), word, f, kWhite);
    return c;
}

// A cup on a plinth.
Canvas paintTrophy(int w, int h, Rgb accent) {
    Canvas c(w, h);
    const Rgb light = mix(accent, kWhite, 0.45), dark = mix(accent, kBlack, 0.45);
    const double cx = w / 2.0;
    // All measures are fractions of w and h, so the cup stretches with the picture. Later shapes
    // cover earlier ones, which is why the bowl comes before its highlight and handles.
    c.Polygon({{cx - w * 0.38, h * 0.06},
               {cx + w * 0.38, h * 0.06},
               {cx + w * 0.26, h * 0.40},
               {cx + w * 0.08, h * 0.50},
               {cx - w * 0.08, h * 0.50},
               {cx - w * 0.26, h * 0.40}},
              accent);
    c.Polygon({{cx - w * 0.30, h * 0.08}, {cx - w * 0.18, h * 0.08}, {cx - w * 0.12, h * 0.40},
               {cx - w * 0.20, h * 0.36}},
              light);
    // The handles reach 0.48 w from the middle, just inside the picture's edge.
    c.Disc(cx - w * 0.40, h * 0.18, w * 0.08, dark);
    c.Disc(cx + w * 0.40, h * 0.18, w * 0.08, dark);
    // Stem, foot and plinth stack on shared edges: at h = 150 they meet at rows 108 and 117, and
    // the plinth ends at 144. The extra pixel of width makes up for the fractions cut off the
    // stem.
    c.Fill((int)(cx - w * 0.06), (int)(h * 0.50), (int)(w * 0.12) + 1, (int)(h * 0.22),
           nearest(accent));
    c.Fill((int)(cx - w * 0.26), (int)(h * 0.72), (int)(w * 0.52), (int)(h * 0.06),
           nearest(light));
    c.Fill((int)(cx - w * 0.36), (int)(h * 0.78), (int)(w * 0.72), (int)(h * 0.18),
           nearest(kChromeDark));
    c.Bevel((int)(cx - w * 0.36), (int)(h * 0.78), (int)(w * 0.72), (int)(h * 0.18), 2,
            kChromeLight, kBlack);
    return c;
}

std::vector<std::string> commaList(const std::string& s) {
    std::vector<std::string> out;
    // Going on while at equals the size handles the last item and an empty string alike; at then
    // moves past the end and the loop stops.
    for (size_t at = 0; at <= s.size();) {
        size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        // Empty items are dropped and hold no place, so "a,,b" gives two items. This matters where
        // two lists are paired by position.
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool paintLine(const fs::path& dir, const std::vector<std::string>& words) {
    const Options o = dkui::parseOptions(words, 1);
    const std::string& kind = words[0];
    // A missing file name becomes an empty string, which numbered and save both reject with a
    // message.
    const std::string file = o.plain.empty() ? std::string() : o.plain[0];
    if (kind == "camber") {
        // With the defaults, count / 2 is 14, so the pictures run from -2.8 to 2.8 degrees in
        // steps of 0.2, with picture 15 upright. An even count gives one more negative picture
        // than positive ones.
        const int count = o.Int("count", 29), size = o.Int("size", 36);
        const int step = o.Int("step", 20);
        for (int k = 0; k < count; ++k) {
            std::string name;
            // Picture k shows the camber k steps from the most negative, in hundredths.
            const double hundredths = (k - count / 2) * step;
            if (!numbered(file, k + 1, &name) ||
                !save(dir, name, paintCamber(size, hundredths / 100.0)))
                return false;
        }
        return true;
    }
    if (kind == "make") {
        // Names and accents are matched by position.
        const std::vector<std::string> names = commaList(o.Text("names"));
        const std::vector<std::string> accents = commaList(o.Text("accents"));
        for (size_t i = 0; i < names.size(); ++i) {
            // Red is set afresh for each make, so one beyond the end of the accents doesn't
            // inherit its neighbour's colour.
            Rgb accent{210, 20, 20};
            if (i < accents.size()) dkui::accentColour(accents[i], &accent);
            std::string name;
            // File numbers start at 1. The first failure ends the set, and the pictures already
            // written stay.
            if (!numbered(file, (int)i + 1, &name) ||
                !save(dir, name, paintMake(o.Int("w", 120), o.Int("h", 40), names[i], accent)))
                return false;
        }
        return true;
    }
    if (kind == "frame") return save(dir, file, paintFrame(o.Int("size", 72), accentOf(o, "blue")));
    if (kind == "badge")
        return save(dir, file, paintBadge(o.Int("size", 52), o.Text("text"), accentOf(o, "blue")));
    if (kind == "trophy")
        return save(dir, file, paintTrophy(o.Int("w", 96), o.Int("h", 150), accentOf(o, "gold")));
    datakit::fail("frontend.txt: unknown picture kind '%s'", kind.c_str());
    return false;
}

bool buildFrontendPictures(const datakit::Context& ctx) {
    // The palette must be loaded before any line is painted, because the painters look up their
    // colours in it.
    if (!dkui::loadPalette(ctx)) return false;
    const fs::path dir = ctx.homeDir / "LAYOUT";
    return dkui::forEachSourceLine(
        ctx.dataDir / "screens" / "frontend.txt", "screens/frontend.txt",
        [&](int, const std::vector<std::string>& words) { return paintLine(dir, words); });
}

} // namespace

// Before the layouts, which name some of them.
DATAKIT_STEP(19, "front end pictures", buildFrontendPictures);
