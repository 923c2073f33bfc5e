// The driving screen's twelve window descriptions and layouts ("driv800.win" and the rest):
// one per screen width and dash variant, all laid out at 800 x 600 and scaled.
#include "tools/datakit/dk_drive.h"

#include <cstdarg>
#include <cstdio>

namespace dkdrive {

namespace {

// The layout names by width (640, 800, 1024) and dash (makes 1, 2, 3, any other).
const char* const kNames[3][4] = {
    {"driv_d2", "driv_d3", "driv_d4", "driving"},
    {"drv2_800", "drv3_800", "drv4_800", "driv800"},
    {"drv2_102", "drv3_102", "drv4_102", "driv1024"},
};

// A layout source being written.
class Source {
public:
    explicit Source(const Width& w) : w_(w) {}
    // The format attribute counts the hidden this as argument 1, so the format string is 2 and the
    // values start at 3; the compiler can then check each call's values against its text.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Text past 255 characters is cut off; the newline is appended afterwards, so even a cut
        // line is ended.
        char line[256];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        text_ += line;
        text_ += '\n';
    }
    void Widget(const char* name, const char* kind) { Line("widget %s %s", name, kind); }
    // Takes 800 x 600 units and rounds each number by itself: the 432 of VIEW_BOTTOM becomes 346
    // at 640 wide and 553 at 1024.
    void Rect(double x, double y, double wd, double ht) {
        Line("  rect %d %d %d %d", w_.S(x), w_.S(y), w_.S(wd), w_.S(ht));
    }
    void Rect(const Box& b) { Rect(b.x, b.y, b.w, b.h); }
    const std::string& Text() const { return text_; }

private:
    // A reference, not a copy, so the Width must outlive the Source.
    const Width& w_;
    std::string text_;
};

// Leaves the widget open: a Line called straight after it still belongs to this label, which is
// how drivingSource adds a caption or a member number.
void label(Source& s, const char* name, double x, double y, const char* font, const char* just,
           int priority, const char* colour, const char* alt3 = nullptr) {
    s.Widget(name, "Label");
    s.Rect(x, y, 0, 0);
    s.Line("  font %s", font);
    s.Line("  justify %s", just);
    s.Line("  text0 %s", colour);
    s.Line("  text1 Yellow");
    s.Line("  text2 %s", alt3 ? alt3 : "Red");
    s.Line("  text3 Grey");
    s.Line("  priority %d", priority);
}

std::string drivingSource(const Width& w, const DashLook& d, const char* name) {
    Source s(w);
    s.Line("window %s.win", name);
    s.Line("  name \"Driving\"");
    s.Line("  rect 0 0 %d %d", w.width, w.height);
    s.Line("  style picture");
    // The one picture here that depends on the dash; the others are named by width alone and so
    // are shared by the four dashes.
    s.Line("  background %s", pictureName(w, "bg", &d).c_str());
    s.Line("  sprites 160");
    s.Line("end");
    s.Line("layout %s.lyt", name);
    // The world: from the cockpit above the dash, or behind the car over the whole screen.
    s.Widget("gfxInCar", "TrackArt");
    s.Rect(0, 0, 800, VIEW_BOTTOM);
    s.Line("  priority 1");
    s.Widget("gfxOutside", "TrackArt");
    s.Rect(0, 0, 800, 600);
    s.Line("  priority 2");
    // The cockpit round the windscreen.
    s.Widget("incar", "SimpleBoss");
    s.Rect(0, 0, 800, VIEW_BOTTOM);
    // The number ties the pillars and the roof, each with member 1, to this boss; the chase views'
    // values use 2, so the two sets stay apart.
    s.Line("  group 1");
    s.Widget("pillarLeft", "StampArt");
    s.Rect(0, 0, 0, 0);
    s.Line("  caption %s", pictureName(w, "pl").c_str());
    s.Line("  member 1");
    s.Line("  priority 30");
    s.Widget("pillarRight", "StampArt");
    s.Rect(740, 0, 0, 0);
    s.Line("  caption %s", pictureName(w, "pr").c_str());
    s.Line("  member 1");
    s.Line("  priority 30");
    s.Widget("roof", "StampArt");
    s.Rect(0, 0, 0, 0);
    s.Line("  caption %s", pictureName(w, "roof").c_str());
    s.Line("  member 1");
    s.Line("  priority 31");
    // The mirrors, and their surround drawn over them.
    s.Widget("gfxMirror", "TrackArt");
    s.Rect(kMirrorBox);
    s.Line("  priority 40");
    const char* const mirrors[3] = {"mirrorLeft", "mirrorCenter", "mirrorRight"};
    for (int i = 0; i < 3; ++i) {
        s.Widget(mirrors[i], "TrackArt");
        s.Rect(kMirrors[i]);
        s.Line("  priority 0");
    }
    s.Widget("mid", "StampArt");
    s.Rect(kMidBox);
    s.Line("  caption %s", pictureName(w, "mid").c_str());
    // Above gfxMirror's 40, so that the surround lies over the mirror's picture.
    s.Line("  priority 45");
    // The dials: needle colour, dial from start to end angle, range factors, needle widths.
    for (const Gauge& g : kGauges) {
        s.Widget(g.widget, "TrackArtEx");
        const double r = g.r;
        // Centre and radius are rounded first and the box is built from them, so it stays square
        // and centred on the rounded centre. A radius of 52 at 640 wide gives 42 and a box of 84,
        // while scaling 104 directly would give 83.
        s.Line("  rect %d %d %d %d", w.S(g.cx) - w.S(r), w.S(g.cy) - w.S(r), 2 * w.S(r),
               2 * w.S(r));
        s.Line("  value 346 %d", NEEDLE_COLOUR);
        s.Line("  value 326 %d", g.start);
        s.Line("  value 330 %d", g.end);
        s.Line("  value 334 %d", g.minFactor);
        s.Line("  value 338 %d", g.maxFactor);
        // Two numbers packed in one, 250120: 25 in the ten thousands and 120 in the four digits
        // below, so the second must stay under 10000.
        s.Line("  value 342 %d", 25 * 10000 + 120);
        s.Line("  priority 20");
    }
    s.Widget("FuelOn", "StampArt");
    s.Rect(kFuelLamp.x, kFuelLamp.y, 0, 0);
    s.Line("  caption %s", pictureName(w, "fuel").c_str());
    s.Line("  priority 25");
    s.Widget("OilPressOn", "StampArt");
    s.Rect(kOilLamp.x, kOilLamp.y, 0, 0);
    s.Line("  caption %s", pictureName(w, "oil").c_str());
    s.Line("  priority 25");
    // The chase views' heads-up values.
    s.Widget("f10", "SimpleBoss");
    s.Rect(kHudBox);
    s.Line("  group 2");
    s.Widget("hudPlate", "StampArt");
    s.Rect(kHudBox.x, kHudBox.y, 0, 0);
    s.Line("  caption %s", pictureName(w, "hud").c_str());
    s.Line("  member 2");
    s.Line("  priority 50");
    const char* const hud[4] = {"valPosition", "valRpms", "valMPH", "valGear"};
    for (int i = 0; i < 4; ++i) {
        // The rows start 6 below the plate's top and go down by 21: 6, 27, 48 and 69, before
        // scaling.
        label(s, hud[i], kHudBox.x + 12, kHudBox.y + 6 + 21 * i, "DRVHUD", "left", 55, "White",
              i == 1 ? "Red" : nullptr);
        s.Line("  member 2");
    }
    // The flag, the pit timer, the paused label and the system line.
    s.Widget("gfxFlag", "StampArt");
    s.Rect(kFlagBox.x, kFlagBox.y, 0, 0);
    s.Line("  priority 50");
    label(s, "valPitTimer", 400, VIEW_BOTTOM - 28, "DRVHUD", "centre", 60, "White", "Yellow");
    label(s, "lblPaused", 400, 190, "DRVHUD", "centre", 60, "Yellow");
    s.Line("  caption PAUSED");
    label(s, "systemMsg", 400, 64, "DRVSMALL", "centre", 60, "White");
    // The chat line of a network race (hidden otherwise).
    s.Widget("ChatInput", "InputField");
    // Runs from 380 down to 398, just above the pit timer at 404, and from 200 to 600 across, so
    // it is centred on the screen.
    s.Rect(200, VIEW_BOTTOM - 52, 400, 18);
    s.Line("  font DRVSMALL");
    s.Line("  text0 White");
    s.Line("  text1 Yellow");
    s.Line("  cursor 31");
    s.Line("  bgcolour 17");
    s.Line("  min 4");
    s.Line("  dy 1");
    s.Line("  step 78");
    s.Line("  priority 60");
    s.Line("end");
    return s.Text();
}

} // namespace

// The rows of kNames must stand in the order of kWidths and the columns in that of kDashes, as the
// same two indices pick from both: 1 and 3 give driv800. The first failure ends the run, and
// nothing here undoes the layouts compiled before it.
bool writeDrivingLayouts(const datakit::Context& ctx) {
    const std::filesystem::path dir = ctx.homeDir / "LAYOUT";
    for (int wi = 0; wi < 3; ++wi)
        for (int di = 0; di < 4; ++di) {
            const char* name = kNames[wi][di];
            if (!dkui::compileLayoutText(drivingSource(kWidths[wi], kDashes[di], name),
                                         std::string(name) + " (driving screen)", dir))
                return false;
        }
    return true;
}

} // namespace dkdrive
