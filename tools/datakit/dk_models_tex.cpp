// The textures of the 3D world, painted procedurally and written as ".mip" files through
// the image half's own writer, and the track palette pictures "sunny.pcx" and "cloudy.pcx".
// This file sees the library side of the raster API.
#define RASTER_LIBRARY 1
#define RASTER_VARIANT_D3D 1
#include "raster/image/image.h"

#include "tools/datakit/dk_models.h"
#include "tools/datakit/dk_paint.h"
#include "tools/datakit/dk_ui_paint.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace dkmodel {

namespace {

// ---- the textures ----

Image asphalt(int w, int h) {
    Image im(w, h, rgb(58, 58, 60));
    Lcg r{11};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = fractal(x, y, w, h, 3);
            const double grain = r.Unit();
            const double v =
                52 + 16 * n + (grain > 0.97 ? 12 : (grain < 0.04 ? -8 : 0)) + 6 * (r.Unit() - 0.5);
            im.At(x, y) = rgb(int(v), int(v), int(v + 2));
        }
    // A tar seam where the lanes were paved.
    for (int y = 0; y < h; ++y) {
        const int x = w / 3 + int(2 * std::sin(y * 0.21));
        im.Blend(x, y, rgb(30, 30, 32), 0.55);
    }
    return im;
}

Image concrete(int w, int h, int base, uint32_t seed, int joints) {
    Image im(w, h, rgb(base, base, base));
    Lcg r{seed};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = fractal(x, y, w, h, seed);
            const double v = base - 14 + 26 * n + (r.Unit() > 0.96 ? -12 : 0);
            im.At(x, y) = rgb(int(v), int(v), int(v - 3));
        }
    if (joints > 0)
        for (int i = 0; i < w; ++i)
            for (int k = 0; k < joints; ++k) {
                im.Blend(i, k * h / joints, rgb(90, 90, 88), 0.6);
                im.Blend(k * w / joints, i * h / w, rgb(90, 90, 88), 0.6);
            }
    return im;
}

Image grass(int w, int h) {
    Image im(w, h, rgb(60, 128, 50));
    Lcg r{5};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = fractal(x, y, w, h, 21);
            const double g = 104 + 50 * n + 18 * (r.Unit() - 0.5);
            im.At(x, y) = rgb(int(0.45 * g), int(g), int(0.36 * g));
        }
    return im;
}

// The outer wall: white concrete panels with joints and dark tyre scuffs low down.
Image wall(int w, int h) {
    Image im = concrete(w, h, 226, 31, 0);
    for (int y = 0; y < h; ++y) {
        im.Blend(0, y, rgb(150, 150, 150), 0.8);
        im.Blend(w / 2, y, rgb(170, 170, 168), 0.5);
    }
    Lcg r{77};
    for (int x = 0; x < w; ++x) {
        const double s = 0.35 + 0.35 * tiledNoise(x, 0, w, 1, 6, 9);
        for (int y = h - 7; y < h - 1; ++y)
            if (r.Unit() < s) im.Blend(x, y, rgb(40, 40, 42), 0.6);
    }
    for (int x = 0; x < w; ++x) im.Blend(x, 0, rgb(120, 120, 120), 0.7);
    return im;
}

// Sponsor boards: four panels stacked, each a brand of the sample series.
Image signs(int w, int h) {
    Image im(w, h, rgb(255, 255, 255));
    struct Board {
        const char* name;
        Rgb back, fore, stripe;
    } const boards[4] = {
        {"VELDRO", rgb(200, 24, 22), rgb(255, 255, 255), rgb(250, 210, 30)},
        {"KESTREL OIL", rgb(16, 40, 120), rgb(250, 220, 40), rgb(255, 255, 255)},
        {"AXION TIRES", rgb(250, 210, 20), rgb(20, 20, 24), rgb(200, 24, 22)},
        {"TURBO-GRIP", rgb(20, 120, 50), rgb(255, 255, 255), rgb(20, 20, 24)},
    };
    const int ph = h / 4;
    for (int i = 0; i < 4; ++i) {
        const Board& b = boards[i];
        im.Rect(0, i * ph, w, (i + 1) * ph, b.back);
        im.Rect(0, i * ph, w, i * ph + 2, b.stripe);
        im.Rect(0, (i + 1) * ph - 2, w, (i + 1) * ph, b.stripe);
        text(im, b.name, w / 2, i * ph + ph / 2, ph * 5 / 8, b.fore);
    }
    return im;
}

// Grandstand seats: rows of coloured seats with the crowd scattered over them (a share of the
// seats taken: a race day's crowd, a few people at practice), in sections of colour divided
// by the stairways.
Image seats(int w, int h, double taken) {
    Image im(w, h, rgb(120, 120, 126));
    const int rows = 16, rh = h / rows;
    Lcg r{901};
    const Rgb seat[3] = {rgb(44, 74, 150), rgb(168, 44, 40), rgb(176, 178, 184)};
    for (int i = 0; i < rows; ++i) {
        const int y0 = i * rh;
        im.Rect(0, y0, w, y0 + rh - 2, seat[(i / 6) % 3]);
        im.Rect(0, y0 + rh - 2, w, y0 + rh, rgb(96, 96, 100));
        for (int x = 0; x < w; x += 3) {
            if (r.Unit() < taken) {
                const double k = r.Unit();
                const Rgb shirt = k < 0.3    ? rgb(226, 226, 220)
                                  : k < 0.5  ? rgb(60, 64, 80)
                                  : k < 0.7  ? rgb(180, 60, 50)
                                  : k < 0.85 ? rgb(220, 190, 60)
                                             : rgb(70, 110, 170);
                im.Rect(x, y0 + 2, x + 2, y0 + rh - 2, shirt);
                im.Rect(x, y0, x + 2, y0 + 2, rgb(206, 164, 128));
            }
        }
    }
    // Stairways between the sections.
    im.Rect(w / 2 - 2, 0, w / 2 + 2, h, rgb(150, 150, 154));
    return im;
}

Image startLine(int w, int h) {
    Image im(w, h, rgb(250, 250, 250));
    const int cell = h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((x / cell) + (y / cell)) & 1) im.At(x, y) = rgb(18, 18, 20);
    return im;
}

// The sky from the horizon (row 0) to the zenith (the last row).
Image skyGradient(int w, int h, Rgb horizon, Rgb mid, Rgb zenith) {
    Image im(w, h, horizon);
    for (int y = 0; y < h; ++y) {
        const double t = double(y) / (h - 1);
        const Rgb c =
            t < 0.3 ? mixRgb(horizon, mid, t / 0.3) : mixRgb(mid, zenith, (t - 0.3) / 0.7);
        for (int x = 0; x < w; ++x) im.At(x, y) = c;
    }
    return im;
}

// Clouds on a clear background: fair-weather puffs, or the heavy banks of an overcast day.
Image clouds(int w, int h, bool overcast) {
    Image im(w, h, overcast ? rgb(150, 152, 160) : rgb(252, 252, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = fractal(x, y, w, h, overcast ? 61 : 47);
            // Fade to nothing at the picture's edges, so that a patch has no border.
            const double ex = std::min(x, w - 1 - x) / (w * 0.25),
                         ey = std::min(y, h - 1 - y) / (h * 0.25);
            const double edge = std::clamp(std::min(ex, ey), 0.0, 1.0);
            const double cover = std::clamp((n - (overcast ? 0.35 : 0.5)) * 4.0, 0.0, 1.0) * edge;
            im.alpha[size_t(y) * w + x] = cover;
            const double shade = overcast ? 120 + 70 * n : 214 + 40 * n;
            im.At(x, y) = overcast ? rgb(int(shade), int(shade), int(shade + 8))
                                   : rgb(int(shade), int(shade), int(std::min(255.0, shade + 4)));
        }
    return im;
}

// The scoring pylon: the running order's car numbers on a black tower.
Image pylon(int w, int h) {
    Image im(w, h, rgb(20, 20, 24));
    const char* numbers[8] = {"24", "3", "88", "6", "17", "43", "2", "99"};
    const int rh = h / 9;
    text(im, "VELDRO", w / 2, rh / 2, rh * 3 / 5, rgb(250, 210, 30));
    for (int i = 0; i < 8; ++i) {
        im.Rect(2, (i + 1) * rh + 1, w - 2, (i + 2) * rh - 1, rgb(36, 36, 42));
        text(im, numbers[i], w / 2, (i + 1) * rh + rh / 2, rh * 4 / 5, rgb(250, 250, 250));
    }
    return im;
}

// A tree for the sprites beside the track: a round crown of leaves over a short trunk, on
// a clear background.
Image tree(int w, int h) {
    Image im(w, h, rgb(40, 90, 40));
    Lcg r{311};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cx = (x + 0.5) / w - 0.5, cy = (y + 0.5) / h - 0.42;
            const double n = fractal(x, y, w, h, 71);
            const double crown = std::sqrt(cx * cx * 4.2 + cy * cy * 3.0) - 0.44 - 0.12 * (n - 0.5);
            const bool trunk = std::abs(cx) < 0.05 && y > h * 0.7;
            double a = crown < 0 ? 1.0 : std::clamp(1 - crown * 30, 0.0, 1.0);
            if (trunk) a = 1;
            im.alpha[size_t(y) * w + x] = a;
            const double light = 0.6 + 0.5 * n - 0.35 * cy - 0.2 * cx + 0.1 * (r.Unit() - 0.5);
            im.At(x, y) = trunk && crown > 0
                              ? rgb(82, 58, 36)
                              : rgb(int(34 * light), int(92 * light), int(30 * light));
        }
    return im;
}

// Garage fronts: roller doors between brick piers.
Image garages(int w, int h) {
    Image im(w, h, rgb(150, 70, 50));
    for (int k = 0; k < 4; ++k) {
        const int x0 = k * w / 4 + 3, x1 = (k + 1) * w / 4 - 3;
        im.Rect(x0, h / 4, x1, h, rgb(190, 192, 196));
        for (int y = h / 4; y < h; y += 2) im.Rect(x0, y, x1, y + 1, rgb(160, 162, 168));
    }
    im.Rect(0, 0, w, h / 6, rgb(230, 230, 232));
    text(im, "GARAGE", w / 2, h / 12, h / 7, rgb(200, 30, 28));
    return im;
}

struct Recipe {
    Texture texture;
    std::function<Image(int, int)> paint;
    bool alpha = false; // written as 4-4-4-4 with its coverage
};

const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> list = {
        {{"asphalt", 128, 128}, asphalt},
        {{"apron", 64, 64}, [](int w, int h) { return concrete(w, h, 150, 3, 0); }},
        {{"pitlane", 64, 64}, [](int w, int h) { return concrete(w, h, 172, 8, 2); }},
        {{"concrete", 64, 64}, [](int w, int h) { return concrete(w, h, 190, 12, 1); }},
        {{"grass", 64, 64}, grass},
        {{"wall", 128, 32}, wall},
        {{"signs", 256, 128}, signs},
        {{"seats", 128, 128}, [](int w, int h) { return seats(w, h, 0.42); }},
        {{"seatsmt", 128, 128}, [](int w, int h) { return seats(w, h, 0.04); }},
        {{"sfline", 64, 16}, startLine},
        {{"pylon", 32, 128}, pylon},
        {{"garages", 128, 32}, garages},
        {{"skyindex", 8, 32},
         [](int w, int h) {
             return skyGradient(w, h, rgb(226, 236, 246), rgb(150, 190, 236), rgb(60, 110, 200));
         }},
        {{"page03", 128, 64}, [](int w, int h) { return clouds(w, h, false); }, true},
        {{"cldindex", 8, 32},
         [](int w, int h) {
             return skyGradient(w, h, rgb(196, 198, 204), rgb(160, 164, 172), rgb(120, 124, 134));
         }},
        {{"cld03", 128, 64}, [](int w, int h) { return clouds(w, h, true); }, true},
    };
    return list;
}

} // namespace

void putPixel(Bitmap* level, int x, int y, Rgb c, double a, bool alpha) {
    const int r = std::clamp(int(std::lround(c.r)), 0, 255);
    const int g = std::clamp(int(std::lround(c.g)), 0, 255);
    const int bl = std::clamp(int(std::lround(c.b)), 0, 255);
    const int al = std::clamp(int(std::lround(a * 15)), 0, 15);
    const uint16_t p = alpha ? uint16_t(al << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (bl >> 4))
                             : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (bl >> 3));
    std::memcpy(level->pixels + size_t(y) * level->stride + 2 * x, &p, 2);
}

// The levels are averaged here in full colour (the image half averages palette pictures),
// and a texture with coverage is written as 4-4-4-4: the image half makes 16-bit mips of
// the 5-6-5 layout, whose levels take the other layout's pixels as they stand.
bool buildMip(Mip** out, const Image& im, bool alpha) {
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_565, im.w, im.h, false)) return false;
    Mip* m = nullptr;
    bool ok = mipCreate(&m, b, 8, false);
    bitmapFree(b);
    for (int32_t i = 0; ok && i < m->levelCount; ++i) {
        Bitmap* l = &m->levels[i];
        if (alpha) l->pixelType = PIXEL_4444;
        // A level's texel covers n by n pixels, fewer along a side the picture is short of
        // (the last levels of a picture that is not square).
        const int nx = std::max(1, im.w / l->width), ny = std::max(1, im.h / l->height);
        for (int y = 0; y < l->height; ++y)
            for (int x = 0; x < l->width; ++x) {
                Rgb sum{0, 0, 0};
                double cover = 0;
                for (int j = 0; j < ny; ++j)
                    for (int k = 0; k < nx; ++k) {
                        const size_t at = size_t(std::min(y * ny + j, im.h - 1)) * im.w +
                                          size_t(std::min(x * nx + k, im.w - 1));
                        const Rgb& c = im.px[at];
                        const double a = im.alpha[at];
                        sum.r += c.r * a, sum.g += c.g * a, sum.b += c.b * a;
                        cover += a;
                    }
                const double w = cover > 0 ? 1.0 / cover : 0;
                const Rgb avg = cover > 0 ? Rgb{sum.r * w, sum.g * w, sum.b * w}
                                          : im.px[size_t(std::min(y * ny, im.h - 1)) * im.w +
                                                  size_t(std::min(x * nx, im.w - 1))];
                putPixel(l, x, y, avg, cover / (nx * ny), alpha);
            }
    }
    if (!ok && m) mipFree(m);
    *out = ok ? m : nullptr;
    return ok;
}

bool writeMip(const std::filesystem::path& file, const Image& im, bool alpha) {
    Mip* m = nullptr;
    file_tag* f = nullptr;
    const bool ok = buildMip(&m, im, alpha) && libfileCreate(&f, file.c_str()) &&
                    mipWrite(f, m, nullptr, nullptr);
    if (f) libfileClose(f);
    if (m) mipFree(m);
    if (!ok) datakit::fail("cannot write %s", file.c_str());
    return ok;
}

// A sprite file: the "SRB " chunk with its 24-byte header (width and height in model units,
// the anchor and the extents in pixels) and the image.
bool writeSprite(const std::filesystem::path& file, const Image& im, double widthFeet,
                 double heightFeet, int anchorX, int anchorY) {
    Mip* m = nullptr;
    file_tag* f = nullptr;
    viffChunk chunk;
    const uint32_t words[6] = {uint32_t(std::lround(widthFeet * FOOT)),
                               uint32_t(std::lround(heightFeet * FOOT)),
                               uint32_t(anchorX),
                               uint32_t(anchorY),
                               uint32_t(im.w - 1),
                               uint32_t(im.h - 1)};
    uint8_t header[24];
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) header[4 * i + k] = uint8_t(words[i] >> (8 * k));
    const bool ok = buildMip(&m, im, true) && libfileCreate(&f, file.c_str()) &&
                    viffStartChunk(f, &chunk, VIFF_ID('S', 'R', 'B', ' '), 0) &&
                    viffWriteChunk(f, VIFF_ID('S', 'R', 'H', 'D'), 0, 24, header) &&
                    mipWrite(f, m, nullptr, nullptr) && viffEndChunk(f, &chunk);
    if (f) libfileClose(f);
    if (m) mipFree(m);
    if (!ok) datakit::fail("cannot write %s", file.c_str());
    return ok;
}

namespace {

// A 4-bit texture of one level from its texels.
bool writeMip4(const std::filesystem::path& file, int w, int h,
               const std::function<uint8_t(int, int)>& texel) {
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_CMAP4, w, h, true)) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->pixels[size_t(y) * b->stride + x] = texel(x, y);
    Mip* m = nullptr;
    bool ok = mipCreate(&m, b, 1, true);
    bitmapFree(b);
    file_tag* f = nullptr;
    ok = ok && libfileCreate(&f, file.c_str()) && mipWrite(f, m, nullptr, nullptr);
    if (f) libfileClose(f);
    if (m) mipFree(m);
    if (!ok) datakit::fail("cannot write %s", file.c_str());
    return ok;
}

// The flag: 4-bit texels 1 and 3 in alternate cells, 2 and 4 the same cells in the folds.
bool writeFlag(const std::filesystem::path& file) {
    return writeMip4(file, 16, 16, [](int x, int y) {
        const bool cellB = ((x / 4) + (y / 4)) & 1;
        const bool fold = std::sin(x * 0.8) < -0.35;
        return uint8_t((cellB ? 3 : 1) + (fold ? 1 : 0));
    });
}

} // namespace

bool writeColourChart(const std::filesystem::path& file, int cell) {
    return writeMip4(file, 16 * cell, 8, [cell](int x, int) { return uint8_t(x / cell); });
}

namespace {

// A palette picture: a small sky in the palette, the palette in its tail.
bool writePalettePicture(const std::filesystem::path& file, double dull) {
    const Colour* pal = palette3d();
    Bitmap* b = nullptr;
    Palette* p = nullptr;
    if (!bitmapAlloc(&b, PIXEL_PAL8, 64, 32, false) || !paletteAlloc(&p)) {
        if (b) bitmapFree(b);
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        const Colour& c = pal[i];
        // A cloudy day greys every colour a little towards its own brightness.
        const double grey = (c.r * 0.3 + c.g * 0.59 + c.b * 0.11);
        auto chan = [&](int v) {
            return uint32_t(
                std::clamp(int(std::lround((v + (grey - v) * dull) * (1 - dull * 0.25))), 0, 255));
        };
        paletteSetEntry(p, i, 0xFF000000u | chan(c.r) << 16 | chan(c.g) << 8 | chan(c.b));
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) b->pixels[size_t(y) * b->stride + x] = uint8_t(224 + y / 2);
    file_tag* f = nullptr;
    const bool ok = libfileCreate(&f, file.c_str()) && bitmapWritePcx(f, b, p);
    if (f) libfileClose(f);
    paletteFree(p);
    bitmapFree(b);
    if (!ok) datakit::fail("cannot write %s", file.c_str());
    return ok;
}

} // namespace

const std::vector<Texture>& textures(void) {
    static std::vector<Texture> list = [] {
        std::vector<Texture> t;
        for (const Recipe& r : recipes()) t.push_back(r.texture);
        t.push_back({"flag", 16, 16});
        return t;
    }();
    return list;
}

const Texture* texture(const std::string& name) {
    for (const Texture& t : textures())
        if (t.name == name) return &t;
    return nullptr;
}

bool writeTextures(const datakit::Context& ctx, const std::filesystem::path& folder) {
    if (!loadPalette3d(ctx)) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Recipe& r : recipes())
        if (!writeMip(folder / (r.texture.name + ".mip"),
                      r.paint(r.texture.width, r.texture.height), r.alpha))
            return false;
    // The tree stands on its anchor: the middle of its picture's bottom row.
    if (!writeSprite(folder / "tree.srb", tree(64, 64), 30, 40, 32, 63)) return false;
    return writeFlag(folder / "flag.mip") && writePalettePicture(folder / "sunny.pcx", 0.0) &&
           writePalettePicture(folder / "cloudy.pcx", 0.35);
}

} // namespace dkmodel
