// The information panels F1 to F9 and the speed and gear panel: their plates and buttons in
// the track palette, and their window descriptions and layouts at each screen width
// ("f3.win", "f3_800.win", "f3_1024.win", "gear", "gear_800", "gear1024").
#include "tools/datakit/dk_drive.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dkdrive {

using dkui::Canvas;
using dkui::Face;
using dkui::face;
using dkui::nearest;
using dkui::Rgb;
namespace fs = std::filesystem;

namespace {

const Rgb kPlate{18, 22, 30}, kPlateEdge{90, 100, 120}, kCaption{170, 180, 196};
const Rgb kTitleTop{170, 20, 16}, kTitleBottom{90, 8, 6};
const Rgb kBoxNormal{60, 66, 80}, kBoxSelected{250, 200, 30};
// The title and the plate below it add up to the whole panel, 22 + 138 = 160, and still do after
// rounding: 18 + 110 = 128 at 640 wide, 28 + 177 = 205 at 1024. Check these sums when changing a
// height.
constexpr int PANEL_W = 276, PANEL_H = 160, BOTTOM_H = PANEL_H - PANEL_TITLE_HEIGHT;
constexpr int BOX_W = 126, BOX_H = 54, JACK_H = 40;
// This order is shared: the two box tables below use the same index, and case 4 of ownWidgets
// takes 0 and 1 as the right side and 0 and 3 as the front. The names also become parts of widget
// names.
const char* const kWheelNames[4] = {"RF", "RR", "LR", "LF"};
// The boxes of the four wheels in the panel (window coordinates at 800 x 600), as a driver
// sees the car from above: left front top left, right front top right.
const double kTyreBoxes[4][2] = {{142, 26}, {142, 86}, {8, 86}, {8, 26}};
// The jack boxes are 40 high, so the rows at 30 and 78 leave a gap of 8 and end at 118, above the
// key hint at 124.
const double kJackBoxes[4][2] = {{142, 30}, {142, 78}, {8, 78}, {8, 30}};

// Both the painter and the layouts get their file names here, so a picture and the widget that
// shows it agree: tag 8 and part p3 give bb8p3.pcx.
std::string name(const Width& w, const char* part) {
    return std::string("bb") + w.tag + part + ".pcx";
}

std::string gearName(const Width& w, const char* part) {
    return std::string("gear") + w.tag + part + ".pcx";
}

// The base name of a panel's files at a width (as the game derives it).
std::string panelFile(const Width& w, const char* base) {
    // Compared as a string, since comparing the two pointers would not compare the text. Only the
    // gear panel drops the underscore at 1024: gear1024, but f3_1024.
    const bool gear = std::string(base) == "gear";
    if (w.width == 640) return base;
    if (w.width == 800) return std::string(base) + "_800";
    return std::string(base) + (gear ? "1024" : "_1024");
}

Face* captionFace(const Width& w) {
    return face("LiberationSansNarrow-Bold.ttf", std::max(8, w.S(11)));
}

void caption(Canvas& c, const Width& w, double x, double y, const char* text) {
    c.Text(w.S(x), w.S(y), text, captionFace(w), kCaption);
}

Canvas plate(const Width& w) {
    Canvas c(w.S(PANEL_W), w.S(BOTTOM_H));
    c.RoundRect(0, 0, c.Width(), c.Height(), w.S(6), kPlateEdge, 0.9);
    // Inset by 2 pixels at every width, not scaled, which leaves the outer shape showing as a thin
    // edge.
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, w.S(5), kPlate, 0.92);
    return c;
}

Canvas titleStrip(const Width& w) {
    Canvas c(w.S(PANEL_W), w.S(PANEL_TITLE_HEIGHT));
    c.Gradient(0, 0, c.Width(), c.Height(), kTitleTop, kTitleBottom);
    c.Bevel(0, 0, c.Width(), c.Height(), 1, Rgb{250, 120, 100}, Rgb{40, 4, 2});
    // The checker is 32 wide and begins 40 from the right, which leaves 8 free beside it; its
    // squares do not shrink below 2 pixels.
    c.Checker(c.Width() - w.S(40), w.S(4), w.S(32), c.Height() - w.S(8), std::max(2, w.S(4)),
              Rgb{245, 245, 245}, Rgb{16, 16, 20});
    return c;
}

// The captions each panel's plate carries (window coordinates at 800 x 600).
Canvas panelPlate(const Width& w, int panel) {
    // The captions are given where the window has them, so t is taken off each y: 30 becomes 8 on
    // the plate. Panel 2 has no case and keeps a bare plate, as its text comes from the table
    // widget.
    Canvas c = plate(w);
    const double t = PANEL_TITLE_HEIGHT; // the plate starts below the title
    switch (panel) {
    case 1:
        caption(c, w, 10, 30 - t, "AHEAD");
        caption(c, w, 10, 54 - t, "LAST LAP");
        caption(c, w, 10, 78 - t, "BEHIND");
        break;
    case 3:
        caption(c, w, 10, 30 - t, "Fuel on board (gal)");
        caption(c, w, 10, 50 - t, "Mileage (mpg)");
        caption(c, w, 10, 70 - t, "Fuel lasts (laps)");
        caption(c, w, 10, 90 - t, "Crew suggests");
        caption(c, w, 10, 110 - t, "Fill to (gal)");
        caption(c, w, 10, 136 - t, ",  .   change the fill");
        break;
    case 4: {
        // The car from above, a tyre at each corner.
        c.RoundRect(w.S(118), w.S(30 - t), w.S(40), w.S(96), w.S(8), Rgb{60, 70, 90});
        // Each tyre is 96 wide, three zones of 32, so the readings that ownWidgets centres at 26,
        // 58 and 90 fall in the middle of the left tyres' zones, and those at 186, 218 and 250 in
        // the right tyres'. A change here needs the same change there.
        for (int x : {10, 170})
            for (int y : {0, 1})
                c.RoundRect(w.S(x), w.S(34 + 56 * y - t), w.S(96), w.S(34), w.S(5),
                            Rgb{30, 30, 34});
        caption(c, w, 10, 128 - t, "OUT  MID  IN       IN  MID  OUT");
        break;
    }
    case 5: caption(c, w, 10, 142 - t, "Enter sides   Space wheel   ,  . psi"); break;
    case 6:
        caption(c, w, 10, 36 - t, "Now");
        caption(c, w, 10, 72 - t, "Asked for");
        caption(c, w, 10, 120 - t, ",  .   change the wedge");
        break;
    case 7: caption(c, w, 10, 124 - t, "Space wheel   ,  .  turns"); break;
    case 9: caption(c, w, 10, 140 - t, "Enter   repairs or not"); break;
    default: break;
    }
    return c;
}

// Normal and selected differ only in the edge colour passed in, so a button keeps its size when
// its picture changes.
Canvas box(const Width& w, int height, Rgb edge) {
    Canvas c(w.S(BOX_W), w.S(height));
    c.RoundRect(0, 0, c.Width(), c.Height(), w.S(5), edge);
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, w.S(4), Rgb{24, 28, 36});
    return c;
}

Canvas lamp(const Width& w, bool on) {
    Canvas c(w.S(34), w.S(14));
    c.RoundRect(0, 0, c.Width(), c.Height(), 3, on ? Rgb{40, 190, 60} : Rgb{40, 44, 50});
    c.TextCentred(c.Width() / 2, 1, "NEW",
                  face("DejaVuSansCondensed-Bold.ttf", std::max(7, w.S(10))),
                  on ? Rgb{250, 250, 250} : Rgb{120, 124, 130});
    return c;
}

Canvas gearPlate(const Width& w) {
    Canvas c(w.S(kGearBox.w), w.S(kGearBox.h));
    c.RoundRect(0, 0, c.Width(), c.Height(), w.S(6), Rgb{10, 10, 12});
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, w.S(5), Rgb{22, 24, 30});
    Face* f = face("DejaVuSansCondensed-Bold.ttf", std::max(7, w.S(10)));
    c.TextCentred(c.Width() / 2, w.S(44), "MPH", f, kCaption);
    c.TextCentred(c.Width() / 2, w.S(124), "GEAR", f, kCaption);
    return c;
}

bool save(const fs::path& dir, const std::string& file, const Canvas& c) {
    return dkui::writePcx(dir / file, c);
}

// ---- the layouts ----

class Source {
public:
    // Not the Source of dk_drive_layouts.cpp: both are in unnamed namespaces, so each file has its
    // own and a change to one does not reach the other.
    explicit Source(const Width& w) : w_(w) {}
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        text_ += line;
        text_ += '\n';
    }
    void At(double x, double y, double wd = 0, double ht = 0) {
        Line("  rect %d %d %d %d", w_.S(x), w_.S(y), w_.S(wd), w_.S(ht));
    }
    void Label(const char* n, double x, double y, const char* just, const char* font = "DRVPANEL",
               const char* colour = "White", int priority = 20) {
        Line("widget %s Label", n);
        At(x, y);
        Line("  font %s", font);
        Line("  justify %s", just);
        Line("  text0 %s", colour);
        Line("  text1 Yellow");
        Line("  text2 Red");
        Line("  text3 Grey");
        Line("  priority %d", priority);
    }
    void Stamp(const char* n, double x, double y, const std::string& picture, int priority) {
        Line("widget %s StampArt", n);
        At(x, y);
        Line("  caption %s", picture.c_str());
        Line("  priority %d", priority);
    }
    // Of the four picture slots only text2 takes the selected picture; the other three take the
    // normal one.
    void Button(const char* n, double x, double y, const std::string& normal,
                const std::string& selected, int priority) {
        Line("widget %s BitmapButton", n);
        At(x, y);
        Line("  text0 %s", normal.c_str());
        Line("  text1 %s", normal.c_str());
        Line("  text2 %s", selected.c_str());
        Line("  text3 %s", normal.c_str());
        Line("  priority %d", priority);
    }
    const std::string& Text() const { return text_; }

private:
    const Width& w_;
    std::string text_;
};

// Closes the window block but only opens the layout block: the caller adds the widgets and the
// final end.
void window(Source& s, const Width& w, const std::string& file, const Box& b,
            const std::string& background) {
    s.Line("window %s.win", file.c_str());
    s.Line("  name \"%s\"", file.c_str());
    s.Line("  rect %d %d %d %d", w.S(b.x), w.S(b.y), w.S(b.w), w.S(b.h));
    s.Line("  style picture");
    s.Line("  background %s", background.c_str());
    s.Line("  sprites 96");
    s.Line("end");
    s.Line("layout %s.lyt", file.c_str());
}

void ownWidgets(Source& s, const Width& w, int panel) {
    switch (panel) {
    case 1: {
        const char* rows[3][2] = {
            {"aheadcarnum", "aheadtime"}, {"ourcarnum", "ourtime"}, {"behindcarnum", "behindtime"}};
        for (int i = 0; i < 3; ++i) {
            // The rows step by 24 from 30, the same as the captions AHEAD, LAST LAP and BEHIND
            // that panelPlate paints to their left.
            s.Label(rows[i][0], 100, 30 + 24 * i, "left", "DRVPANEL", "Yellow");
            s.Label(rows[i][1], 266, 30 + 24 * i, "right");
        }
        s.Label("laps", 10, 110, "left");
        s.Label("lapsleft", 266, 110, "right", "DRVPANEL", "Yellow");
        break;
    }
    case 2: {
        s.Line("widget tblf2standings Table");
        s.At(6, 26, 264, 128);
        s.Line("  font DRVPANEL");
        s.Line("  text0 White");
        s.Line("  text1 Yellow");
        s.Line("  text2 Red");
        s.Line("  text3 Blue");
        s.Line("  value 326 %d", 44);
        s.Line("  value 330 %d", 7);
        s.Line("  value 334 %d", 1);
        // Columns: maximum length, justification, x (16 bits): place, number, name, time.
        const int cols[4][3] = {{3, 1, 24}, {4, 0, 30}, {31, 0, 72}, {15, 1, 258}};
        std::string bytes = "  bytes 224";
        for (const auto& c : cols) {
            // The scaled x can exceed one byte, so it goes out as low byte, then high byte: 258 at
            // 1024 wide is 330, written as 74 1.
            const int x = w.S(c[2]);
            char part[40];
            std::snprintf(part, sizeof part, " %d %d %d %d", c[0], c[1], x & 255, x >> 8);
            bytes += part;
        }
        bytes += " 255";
        // Passed as a value and not as the format, so the built text is not itself searched for
        // percent signs.
        s.Line("%s", bytes.c_str());
        s.Line("  priority 20");
        break;
    }
    case 3: {
        const char* names[5] = {"numFuel", "numMileage", "numProjLaps", "numFillTo", "numAdjustTo"};
        // Each row lines up with its caption on the plate, from Fuel on board at 30 to Fill to at
        // 110.
        for (int i = 0; i < 5; ++i)
            s.Label(names[i], 266, 30 + 20 * i, "right", "DRVPANEL", i == 4 ? "Yellow" : "White");
        break;
    }
    case 4: {
        static const char* const zones[3] = {"OUT", "MID", "IN"};
        for (int wheel = 0; wheel < 4; ++wheel) {
            const bool right = wheel <= 1, front = wheel == 0 || wheel == 3;
            for (int z = 0; z < 3; ++z) {
                // The outside of a tyre is towards the car's side.
                const int column = right ? 2 - z : z;
                const double x = (right ? 186 : 26) + 32 * column;
                char n[12];
                std::snprintf(n, sizeof n, "%s_%s", kWheelNames[wheel], zones[z]);
                s.Label(n, x, front ? 44 : 100, "centre");
            }
        }
        break;
    }
    case 5:
        for (int wheel = 0; wheel < 4; ++wheel) {
            const double x = kTyreBoxes[wheel][0], y = kTyreBoxes[wheel][1];
            const std::string wn = kWheelNames[wheel];
            // The box has priority 12 and what stands on it 20 to 22. The NEW lamp ends at 86 + 34
            // = 120 of the box's 126 and the wear bar at 10 + 104 = 114, so both fit inside.
            s.Button((wn + "box").c_str(), x, y, name(w, "box"), name(w, "boxs"), 12);
            s.Label(("num" + wn + "psi").c_str(), x + 10, y + 6, "left");
            s.Label(("cap" + wn).c_str(), x + 50, y + 8, "left", "DRVSMALL", "Grey", 21);
            // Belongs to the cap label just written, which is still open; quoted because the text
            // holds a space, unlike the bare wheel name in case 7.
            s.Line("  caption \"%s psi\"", wn.c_str());
            s.Button((wn + "change").c_str(), x + 86, y + 6, name(w, "new"), name(w, "news"), 22);
            s.Stamp((wn + "wearbar").c_str(), x + 10, y + 36, name(w, "wear"), 22);
        }
        break;
    case 6:
        s.Label("numLBS", 170, 36, "right");
        s.Label("numPctCross", 266, 36, "right");
        s.Label("numLBSAdjust", 170, 72, "right", "DRVPANEL", "Yellow");
        s.Label("numPctAdjust", 266, 72, "right", "DRVPANEL", "Yellow");
        break;
    case 7:
        for (int wheel = 0; wheel < 4; ++wheel) {
            const double x = kJackBoxes[wheel][0], y = kJackBoxes[wheel][1];
            const std::string wn = kWheelNames[wheel];
            s.Button((wn + "box").c_str(), x, y, name(w, "jack"), name(w, "jacks"), 12);
            s.Label(("jackVal" + wn).c_str(), x + 96, y + 11, "right");
            s.Label(("cap" + wn).c_str(), x + 10, y + 13, "left", "DRVSMALL", "Grey", 21);
            s.Line("  caption %s", wn.c_str());
        }
        break;
    case 9: {
        s.Label("numFuel", 10, 30, "left", "DRVPANEL", "Yellow");
        s.Label("numTires", 10, 50, "left");
        const char* lines[3] = {"infoline3", "infoline4", "infoline5"};
        for (int i = 0; i < 3; ++i) s.Label(lines[i], 10, 74 + 20 * i, "left");
        break;
    }
    default: break;
    }
}

// The title strip and the title text are members of bbtop's group 1; the plate and the panel's own
// widgets carry no member line.
std::string panelSource(const Width& w, int panel, const PanelDef& def) {
    Source s(w);
    const std::string file = panelFile(w, def.base);
    window(s, w, file, kPanelBox, name(w, "back"));
    s.Line("widget bbtop SimpleBoss");
    s.At(0, 0, PANEL_W, PANEL_TITLE_HEIGHT);
    s.Line("  group 1");
    s.Stamp("blackboxtop", 0, 0, name(w, "top"), 10);
    s.Line("  member 1");
    s.Label("bbtitle", 10, 4, "left", "DRVTITLE", "Normal", 20);
    s.Line("  caption \"%s\"", def.title);
    s.Line("  member 1");
    char plateName[8];
    // The same name as paintPanelPictures builds, so a panel's number has to be in the lists of
    // both functions.
    std::snprintf(plateName, sizeof plateName, "p%d", panel);
    s.Stamp("blackboxbot", 0, PANEL_TITLE_HEIGHT, name(w, plateName), 10);
    ownWidgets(s, w, panel);
    s.Line("end");
    return s.Text();
}

std::string gearSource(const Width& w) {
    Source s(w);
    const std::string file = panelFile(w, "gear");
    // Two pictures with near names: bk is the plain window background, bg the plate with the
    // captions, stamped on top of it.
    window(s, w, file, kGearBox, gearName(w, "bk"));
    s.Line("widget boss SimpleBoss");
    s.At(0, 0, kGearBox.w, kGearBox.h);
    s.Line("  group 1");
    s.Stamp("gearPlate", 0, 0, gearName(w, "bg"), 10);
    s.Line("  member 1");
    s.Label("mph", kGearBox.w / 2, 12, "centre", "MPHNUM", "White");
    s.Line("  member 1");
    s.Label("gear", kGearBox.w / 2, 74, "centre", "GEARNUM", "Normal");
    s.Line("  member 1");
    s.Line("end");
    return s.Text();
}

} // namespace

bool paintPanelPictures(const datakit::Context& ctx) {
    dkui::Rgb world[256];
    // Returning here leaves the palette as it was, since the switch comes only after the load.
    if (!dkui::loadWorldPalette(ctx, world)) return false;
    dkui::usePalette(world);
    const fs::path dir = ctx.homeDir / "LAYOUT";
    // After the first failure ok skips the remaining saves, but the loop still runs to its end, so
    // the switch back to the game palette is reached either way.
    bool ok = true;
    for (const Width& w : kWidths) {
        Canvas back(w.S(PANEL_W), w.S(PANEL_H), nearest(kHoodColour));
        ok = ok && save(dir, name(w, "back"), back) && save(dir, name(w, "top"), titleStrip(w));
        for (int panel : {1, 2, 3, 4, 5, 6, 7, 9}) {
            char part[8];
            std::snprintf(part, sizeof part, "p%d", panel);
            ok = ok && save(dir, name(w, part), panelPlate(w, panel));
        }
        Canvas wear(w.S(104), std::max(4, w.S(7)));
        wear.Fill(0, 0, wear.Width(), wear.Height(), nearest(Rgb{40, 190, 60}));
        ok = ok && save(dir, name(w, "box"), box(w, BOX_H, kBoxNormal)) &&
             save(dir, name(w, "boxs"), box(w, BOX_H, kBoxSelected)) &&
             save(dir, name(w, "jack"), box(w, JACK_H, kBoxNormal)) &&
             save(dir, name(w, "jacks"), box(w, JACK_H, kBoxSelected)) &&
             save(dir, name(w, "new"), lamp(w, false)) &&
             save(dir, name(w, "news"), lamp(w, true)) && save(dir, name(w, "wear"), wear) &&
             save(dir, gearName(w, "bk"),
                  Canvas(w.S(kGearBox.w), w.S(kGearBox.h), nearest(kHoodColour))) &&
             save(dir, gearName(w, "bg"), gearPlate(w));
    }
    dkui::useGamePalette();
    return ok;
}

bool writePanelLayouts(const datakit::Context& ctx) {
    const fs::path dir = ctx.homeDir / "LAYOUT";
    // Runs beside kPanels, entry for entry: there is no panel 8, so index 7 stands for panel 9,
    // and the number rather than the index picks the plate and the widgets. Reordering either list
    // alone would put a title over another panel's contents.
    static const int kNumbers[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    for (const Width& w : kWidths) {
        for (int i = 0; i < 8; ++i)
            if (!dkui::compileLayoutText(panelSource(w, kNumbers[i], kPanels[i]),
                                         panelFile(w, kPanels[i].base) + " (panel)", dir))
                return false;
        // One gear panel for each width besides the eight numbered ones, 27 layouts in all when
        // nothing fails; the first failure stops the rest.
        if (!dkui::compileLayoutText(gearSource(w), panelFile(w, "gear") + " (panel)", dir))
            return false;
    }
    return true;
}

} // namespace dkdrive
