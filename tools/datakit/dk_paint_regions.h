// Where the paint shop shows each part of a car texture in its flat drawing: the two
// bodies' region tables, shared by the shop's masks and drawings and the car liveries,
// which are laid out to fall inside them.
#ifndef TOOLS_DATAKIT_DK_PAINT_REGIONS_H
#define TOOLS_DATAKIT_DK_PAINT_REGIONS_H

#include <vector>

namespace dkpaint {

struct Region {
    int x0, y0, x1, y1, px, py, outer, inner;
};

// The drawing both bodies are shown in.
constexpr int DRAW_W = 360, DRAW_H = 232;

inline const std::vector<Region>& regions(bool torino) {
    static const std::vector<Region> tor = {
        {0, 109, 235, 157, 325, 52, 2, 0},   {188, 201, 255, 243, 90, 47, 2, 0},
        {204, 216, 223, 253, 22, 44, 2, 0},  {0, 156, 235, 204, 91, 177, 3, 1},
        {120, 201, 187, 243, 24, 182, 3, 1}, {154, 216, 173, 253, 4, 185, 3, 1},
        {3, 205, 103, 235, 57, 66, 1, 2},    {0, 235, 106, 255, 25, 63, 1, 2},
        {66, 0, 235, 109, 230, 169, 2, 0},   {30, 0, 66, 109, 297, 169, 2, 0},
        {0, 3, 30, 106, 333, 166, 2, 0},     {237, 6, 254, 83, 352, 101, 2, 0},
        {237, 84, 254, 181, 352, 207, 2, 0}, {66, 9, 138, 100, 248, 160, 2, 0}};
    static const std::vector<Region> sup = {
        {0, 109, 226, 159, 347, 57, 2, 0},    {175, 211, 256, 251, 121, 51, 2, 0},
        {174, 232, 199, 254, 18, 40, 0, 3},   {56, 135, 95, 159, 290, 28, 2, 0},
        {0, 157, 226, 203, 122, 173, 3, 1},   {94, 211, 175, 251, 41, 177, 3, 1},
        {195, 232, 220, 254, 39, 188, 1, 2},  {130, 185, 169, 209, 252, 200, 3, 1},
        {0, 204, 100, 220, 63, 64, 1, 2},     {1, 221, 90, 228, 46, 70, 1, 2},
        {238, 117, 256, 210, 342, 160, 2, 0}, {227, 117, 238, 210, 354, 160, 2, 0},
        {0, 238, 98, 256, 20, 162, 0, 3},     {6, 228, 90, 238, 9, 156, 0, 3},
        {193, 108, 256, 114, 6, 82, 1, 2},    {71, 13, 158, 96, 249, 155, 2, 0},
        {61, 87, 91, 101, 262, 81, 2, 0},     {61, 8, 91, 22, 262, 160, 2, 0},
        {60, 22, 71, 87, 263, 146, 2, 0},     {59, 0, 255, 109, 260, 168, 2, 0},
        {0, 1, 59, 110, 323, 168, 2, 0}};
    return torino ? tor : sup;
}

// Walks the regions as the shop does: fn(tx, ty, dx, dy) for each texel and its drawing
// point; a region stops at the first point outside the drawing.
template <typename F> void walk(bool torino, F fn) {
    static const int step[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (const Region& r : regions(torino)) {
        int cx = r.px, cy = r.py;
        bool inside = true;
        for (int x = r.x0; x < r.x1 && inside; ++x) {
            int dx = cx, dy = cy;
            for (int y = r.y0; y < r.y1; ++y) {
                if (dx < 0 || dy < 0 || dx >= DRAW_W || dy >= DRAW_H) {
                    inside = false;
                    break;
                }
                fn(x, y, dx, dy);
                dx += step[r.inner][0], dy += step[r.inner][1];
            }
            cx += step[r.outer][0], cy += step[r.outer][1];
        }
    }
}

} // namespace dkpaint

#endif
