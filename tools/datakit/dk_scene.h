// The night-race scene the title movie and the menu pictures share: the backdrop (stands,
// light towers, fence, wall, track), stock cars seen from the side, and the title lettering.
// Cars are drawn once into their own canvases (index 0 transparent) and placed by copying,
// so a movie frame costs a few copies.
#ifndef TOOLS_DATAKIT_DK_SCENE_H
#define TOOLS_DATAKIT_DK_SCENE_H

#include <array>
#include <string>

#include "tools/datakit/dk_ui_paint.h"

namespace dkscene {

using dkui::Canvas;
using dkui::Rgb;

struct CarLook {
    Rgb body, stripe, panel, numberColour;
    std::string number;
};

// A car facing right: its pixels (index 0 transparent), the shade under it and the streaks
// behind it (mask levels 1 to 4, strongest 1). The car's rear bumper is at x = `streak`; its
// wheels stand on the row `ground`.
struct CarSprite {
    Canvas body{1, 1}, shadow{1, 1}, streaks{1, 1};
    int streak = 0; // the streaks' length in front of the car's rear
    int ground = 0;
};
CarSprite makeCar(const CarLook& look, int length, bool moving);

// Painting through lookup tables: a colour laid over every palette entry at one strength is
// worked out once, not once per pixel (the data kit runs in sanitised test builds too).
struct BlendTable {
    uint8_t to[256];
};
BlendTable blendTable(Rgb colour, double alpha);
void apply(Canvas& c, int x, int y, const BlendTable& t);
// A vertical gradient with the same ordered dither as Canvas::Gradient, by rows.
void gradient(Canvas& c, int x, int y, int w, int h, Rgb top, Rgb bottom);
// Diagonal stripes of a colour over a rectangle.
void stripes(Canvas& c, int x, int y, int w, int h, int period, int width, Rgb colour,
             double alpha);

// The backdrop filling the canvas; and one of a size, painted once for the kit's run.
void paintBackdrop(Canvas& c);
const Canvas& backdrop(int width, int height);
// Darkens (amount < 0) or lightens every palette entry towards black or white: a lookup from
// palette index to palette index.
std::array<uint8_t, 256> tint(double amount);

// Places a car with its rear bumper at x and its wheels on row y; the picture is width x
// height palette indices.
void placeCar(Canvas& c, const CarSprite& car, int x, int y);
void placeCar(std::vector<uint8_t>& picture, int width, int height, const CarSprite& car, int x,
              int y);
// Copies the non-zero pixels of src with its top-left corner at (x, y), only the columns
// before `limit` (in the destination).
void blit(Canvas& dst, const Canvas& src, int x, int y, int limit = 1 << 30);

// The title lettering (product name, a gold rule, "STOCK CAR RACING") drawn over the canvas
// with a darkened band behind it; the band's rows are returned in top and bottom.
void paintTitle(Canvas& c, int* top = nullptr, int* bottom = nullptr);

// The title card: the backdrop, the lettering, and the red car standing under it. The movie
// ends on it; the title screen's picture holds it for a start without a movie.
struct TitleCardPlace {
    int carLength, carX, carGround; // the red car's length, rear bumper and wheel row
    int bandTop, bandBottom;        // the rows of the lettering's band
};
TitleCardPlace titleCardPlace(int width, int height);
Canvas titleCard(int width, int height);

// The two cars of the sample field.
CarLook redCar();
CarLook blueCar();

} // namespace dkscene

#endif
