// Pictures the data kit paints in full colour: the image with its coverage, noise, text in
// the free fonts, and the writers that turn them into textures and sprites.
#ifndef TOOLS_DATAKIT_DK_PAINT_H
#define TOOLS_DATAKIT_DK_PAINT_H

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Mip;

namespace dkmodel {

struct Rgb {
    double r, g, b;
};

Rgb mixRgb(Rgb a, Rgb b, double t);
Rgb rgb(int r, int g, int b);

// A small generator of its own, so that every run paints the same textures.
struct Lcg {
    uint32_t s;
    double Unit() {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / 16777216.0;
    }
};

// A picture in full colour with coverage for transparency (alpha 0..1).
struct Image {
    int w, h;
    std::vector<Rgb> px;
    std::vector<double> alpha;
    Image(int width, int height, Rgb fill)
        : w(width), h(height), px(size_t(w) * h, fill), alpha(px.size(), 1) {}
    Rgb& At(int x, int y) { return px[size_t(((y % h) + h) % h) * w + ((x % w) + w) % w]; }
    void Blend(int x, int y, Rgb c, double a) {
        Rgb& p = At(x, y);
        p = mixRgb(p, c, std::clamp(a, 0.0, 1.0));
    }
    void Rect(int x0, int y0, int x1, int y1, Rgb c, double a = 1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Blend(x, y, c, a);
    }
};

// Value noise that tiles over the picture: a lattice of `cells` per side, smoothly
// interpolated; and three octaves of it.
double tiledNoise(int x, int y, int w, int h, int cells, uint32_t seed);
double fractal(int x, int y, int w, int h, uint32_t seed);
// Text drawn into a picture with the free fonts, centred on (cx, cy), px pixels high.
void text(Image& im, const std::string& s, int cx, int cy, int px, Rgb c, bool bold = true);
// The width of a text in pixels at that size.
int textWidth(const std::string& s, int px, bool bold = true);

// A 16-bit texture of the picture (4-4-4-4 with its coverage when alpha), its levels
// averaged in full colour.
bool buildMip(Mip** out, const Image& im, bool alpha);
bool writeMip(const std::filesystem::path& file, const Image& im, bool alpha);
// A sprite file: the picture W by H feet with its anchor pixel.
bool writeSprite(const std::filesystem::path& file, const Image& im, double widthFeet,
                 double heightFeet, int anchorX, int anchorY);

} // namespace dkmodel

#endif
