// What the data kit's driving-screen steps share: the cockpit's geometry at each screen
// width (laid out at 800 x 600 and scaled), the gauges' dials, and the picture names.
#ifndef TOOLS_DATAKIT_DK_DRIVE_H
#define TOOLS_DATAKIT_DK_DRIVE_H

#include "tools/datakit/dk_ui_paint.h"

#include <string>

namespace dkdrive {

// The three screen widths and their picture-name tags.
struct Width {
    int width, height;
    const char* tag; // "6", "8", "1"
    double Scale() const { return width / 800.0; }
    int S(double v) const { return int(v * Scale() + (v >= 0 ? 0.5 : -0.5)); }
};
extern const Width kWidths[3];

// The four dash variants: car makes 1, 2, 3 and any other.
struct DashLook {
    const char* tag; // "a" .. "d"
    dkui::Rgb top, bottom, trim;
};
extern const DashLook kDashes[4];

// A round gauge at 800 x 600: the widget's name, centre and radius, the dial (start and end
// angle in degrees clockwise from straight down), the range as the layout gives it (in the
// gauge's unit), the caption, the labels spread evenly over the dial ('|' between them) and
// the red arc (a share of the dial from its start; an empty arc when from >= to).
struct Gauge {
    const char* widget;
    double cx, cy, r;
    int start, end;
    int minFactor, maxFactor;
    const char* caption;
    const char* labels;
    double redFrom, redTo;
};
extern const Gauge kGauges[5];

// The cockpit at 800 x 600.
constexpr int VIEW_BOTTOM = 432;
struct Box {
    double x, y, w, h;
};
extern const Box kMirrorBox, kMirrors[3], kMidBox, kFlagBox, kGearBox, kPanelBox, kHudBox;
extern const Box kFuelLamp, kOilLamp;
constexpr int PANEL_TITLE_HEIGHT = 22;
constexpr int NEEDLE_COLOUR = 210;
// The dials' hood, the same on every dash: the panels' windows stand on it.
constexpr dkui::Rgb kHoodColour{10, 10, 12};

// Picture names for a width and, where it matters, a dash.
std::string pictureName(const Width& w, const char* part, const DashLook* dash = nullptr);

// The panels: file base ("f1" ...), title, and what the panels draw for one width.
struct PanelDef {
    const char* base;
    const char* title;
};
extern const PanelDef kPanels[8];

bool paintDrivingPictures(const datakit::Context& ctx);
bool paintPanelPictures(const datakit::Context& ctx);
bool writeDrivingLayouts(const datakit::Context& ctx);
bool writePanelLayouts(const datakit::Context& ctx);

} // namespace dkdrive

#endif
