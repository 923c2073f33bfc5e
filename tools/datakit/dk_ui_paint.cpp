// Painting for UI pictures. Pictures are written through the image half's writers, so this
// file sees the library side of the raster API.
#define RASTER_LIBRARY 1
// The raster header depends on these macros, so they have to stand before its include.
#define RASTER_VARIANT_D3D 1
#include "raster/image/image.h"

#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_ui_paint.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace dkui {

namespace fs = std::filesystem;

namespace {

Rgb g_palette[256]; // the palette matched against and written now
// The game palette as loaded, kept so that useGamePalette can bring it back without reading the
// file again.
Rgb g_game[256];
Rgb g_also[256];     // a second palette the colours must also show well in
bool g_both = false; // matching against g_palette and g_also at once
bool g_loaded = false;
// Keyed by colour alone, so its entries hold for the current palette and matching mode; every
// change of either has to empty it.
std::map<uint32_t, uint8_t> g_nearest; // colours already matched

int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Weighted squared distance, with green counting most: a difference of 10 costs 400 in green, 300
// in red and 200 in blue. The largest sum, 585225, fits an int easily.
int distance(Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// With two palettes the worse match counts. An index at 100 in one and 900 in the other scores 900
// and loses to one at 400 in both.
int distanceIn(Rgb c, int i) {
    const int d = distance(c, g_palette[i]);
    return g_both ? std::max(d, distance(c, g_also[i])) : d;
}

// Starts at 1 because index 0 means transparent and must not stand for a colour. On a tie the
// lower index wins.
uint8_t searchNearest(Rgb c) {
    int best = 1, bestD = distanceIn(c, 1);
    for (int i = 2; i < 256; ++i) {
        int d = distanceIn(c, i);
        if (d < bestD) best = i, bestD = d;
    }
    return (uint8_t)best;
}

// Ordered dither threshold, 0 to 1.
double bayer(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// A gradient colour with an ordered-dither offset, so that neighbouring palette entries
// mix where the gradient falls between them.
uint8_t ditheredAt(Rgb a, Rgb b, double t, int x, int y) {
    Rgb c = mix(a, b, t);
    // The threshold runs from 1/32 to 31/32, so the offset is between -6 and 6, the same for all
    // three channels. It can leave 0 to 255 here; nearest clamps it.
    int d = (int)std::lround((bayer(x, y) - 0.5) * 12);
    return nearest(Rgb{c.r + d, c.g + d, c.b + d});
}

// The library and its faces, ended together: faces first.
struct FtLibrary {
    FT_Library lib = nullptr;
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
    FtLibrary() { FT_Init_FreeType(&lib); }
    // Defined further down, because destroying the cached faces needs the complete Face type.
    ~FtLibrary();
};

// Created at the first call, so FreeType starts up when a font is first asked for.
FtLibrary& ft() {
    static FtLibrary l;
    return l;
}

} // namespace

struct Face {
    FT_Face face = nullptr;
    int pixels = 0;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

namespace {
FtLibrary::~FtLibrary() {
    // Members are destroyed after this body, which would be too late: FreeType requires its faces
    // to be released before the library goes.
    faces.clear();
    if (lib) FT_Done_FreeType(lib);
}
} // namespace

// t = 0 gives a and t = 1 gives b; 0.25 between 0 and 200 is 50. Results are rounded and kept
// within 0 to 255.
Rgb mix(Rgb a, Rgb b, double t) {
    return Rgb{clamp255((int)std::lround(a.r + (b.r - a.r) * t)),
               clamp255((int)std::lround(a.g + (b.g - a.g) * t)),
               clamp255((int)std::lround(a.b + (b.b - a.b) * t))};
}

// palette.txt: "entry i r g b" and "ramp first last r g b r g b [r g b ...]" (stops spread
// evenly over the ramp).
bool parsePalette(const std::string& text, const char* shownName, Rgb out[256]) {
    // Entries that the text doesn't mention stay black.
    for (int i = 0; i < 256; ++i) out[i] = Rgb{0, 0, 0};
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        std::istringstream ls(l.text);
        std::string word;
        if (!(ls >> word)) continue;
        std::vector<int> v;
        int n;
        while (ls >> n) v.push_back(n);
        if (word == "entry" && v.size() == 4 && v[0] >= 0 && v[0] < 256) {
            out[v[0]] = Rgb{v[1], v[2], v[3]};
        } else if (word == "ramp" && v.size() >= 8 && (v.size() - 2) % 3 == 0 && v[0] >= 0 &&
                   v[1] < 256 && v[0] < v[1]) {
            int stops = (int)(v.size() - 2) / 3;
            for (int i = v[0]; i <= v[1]; ++i) {
                // The position measured in stops. For a ramp from 10 to 20 with three stops, index
                // 15 gives 1.0, exactly the middle stop.
                double t = (double)(i - v[0]) / (v[1] - v[0]) * (stops - 1);
                // At the last index t equals stops - 1; the limit keeps s on the last pair, so
                // that b is still a real stop and the fraction becomes 1.
                int s = std::min((int)t, stops - 2);
                Rgb a{v[2 + 3 * s], v[3 + 3 * s], v[4 + 3 * s]};
                Rgb b{v[5 + 3 * s], v[6 + 3 * s], v[7 + 3 * s]};
                out[i] = mix(a, b, t - s);
            }
        } else {
            datakit::fail("%s:%d: bad line", shownName, l.number);
            return false;
        }
    }
    return true;
}

// Reads the file once. Later calls return at once and leave whichever palette is active in place;
// after a failure the next call tries again.
bool loadPalette(const datakit::Context& ctx) {
    if (g_loaded) return true;
    std::string text;
    if (!datakit::readText(ctx.dataDir / "ui" / "palette.txt", text) ||
        !parsePalette(text, "palette.txt", g_game))
        return false;
    g_loaded = true;
    useGamePalette();
    return true;
}

// Copies the colours, so the caller's array may go away afterwards. It also ends matching against
// two palettes and drops cached matches, whose indices belong to the old colours.
void usePalette(const Rgb colours[256]) {
    for (int i = 0; i < 256; ++i) g_palette[i] = colours[i];
    g_both = false;
    g_nearest.clear();
}

void useGameAndOtherPalette(const Rgb other[256]) {
    // Has to come first, since it clears g_both. It also empties the cache, so no match made for
    // one palette survives into matching for two.
    useGamePalette();
    for (int i = 0; i < 256; ++i) g_also[i] = other[i];
    g_both = true;
}

void useGamePalette() {
    usePalette(g_game);
}

// Fills the caller's array and leaves the active palette alone; usePalette makes it current.
bool loadWorldPalette(const datakit::Context& ctx, Rgb out[256]) {
    std::string text;
    return datakit::readText(ctx.dataDir / "models" / "palette.txt", text) &&
           parsePalette(text, "models/palette.txt", out);
}

const Rgb& paletteEntry(int index) {
    return g_palette[index & 255];
}

uint8_t nearest(Rgb c) {
    // Clamping comes before the key, so that each channel fits its 8 bits. {255, 128, 0} gives
    // 0xFF8000; a negative channel would spill into the others.
    c = Rgb{clamp255(c.r), clamp255(c.g), clamp255(c.b)};
    uint32_t key = (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | (uint32_t)c.b;
    auto it = g_nearest.find(key);
    if (it != g_nearest.end()) return it->second;
    uint8_t n = searchNearest(c);
    g_nearest[key] = n;
    return n;
}

// The directory from the environment is tried before the system ones, and the first that holds the
// file wins. The error code keeps an unreadable directory from throwing. An empty result means not
// found.
std::string findFontFile(const std::string& file) {
    std::vector<fs::path> dirs;
    if (const char* env = std::getenv("SORVIK_FONT_DIR")) dirs.push_back(env);
    for (const char* d :
         {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/dejavu",
          "/usr/share/fonts/truetype", "/usr/share/fonts"})
        dirs.push_back(d);
    for (const fs::path& d : dirs) {
        std::error_code ec;
        if (fs::exists(d / file, ec)) return (d / file).string();
    }
    return {};
}

// One face per file and size. The cache owns it, so callers must not delete the pointer, which
// stays good until the program ends. Failures aren't cached and are reported again at each call.
Face* face(const std::string& file, int pixels) {
    auto& cache = ft().faces;
    auto key = std::make_pair(file, pixels);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    std::string path = findFontFile(file);
    auto f = std::make_unique<Face>();
    // The empty path is tested first, so FreeType isn't asked to open it. On failure the
    // unfinished Face is simply dropped; its destructor skips a null handle.
    if (path.empty() || FT_New_Face(ft().lib, path.c_str(), 0, &f->face) != 0) {
        datakit::fail("font face %s not found (install fonts-liberation and fonts-dejavu)",
                      file.c_str());
        return nullptr;
    }
    FT_Set_Pixel_Sizes(f->face, 0, (FT_UInt)pixels);
    f->pixels = pixels;
    Face* raw = f.get();
    cache[key] = std::move(f);
    return raw;
}

int faceAscender(Face* f) {
    return (int)((f->face->size->metrics.ascender + 63) >> 6);
}

int faceLineHeight(Face* f) {
    // The descender is negative below the baseline, so subtracting it adds its depth: 800 and -200
    // make 1000, or 16 pixels.
    return (int)((f->face->size->metrics.ascender - f->face->size->metrics.descender + 63) >> 6);
}

bool renderGlyph(Face* f, uint32_t cp, Glyph* out) {
    *out = Glyph{};
    FT_UInt index = FT_Get_Char_Index(f->face, cp);
    // Glyph 0 is the font's "missing" box. Returning false makes the text functions skip the
    // character instead of drawing it.
    if (index == 0) return false;
    if (FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
    FT_GlyphSlot g = f->face->glyph;
    out->advance = (int)((g->advance.x + 32) >> 6);
    out->left = g->bitmap_left;
    out->top = g->bitmap_top;
    out->width = (int)g->bitmap.width;
    out->height = (int)g->bitmap.rows;
    // The coverage is copied because the face has a single glyph slot, which the next load
    // overwrites. Rows are found by pitch, since they may be padded beyond the width.
    out->coverage.assign((size_t)out->width * out->height, 0);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x)
            out->coverage[(size_t)y * out->width + x] =
                g->bitmap.buffer[(size_t)y * g->bitmap.pitch + x];
    return true;
}

int textWidth(Face* f, const std::string& text) {
    int w = 0;
    Glyph g;
    // Adds up the same rounded advances as Canvas::Text and skips the same missing glyphs, so that
    // centring fits what gets drawn. Each byte is one character code; the unsigned type keeps
    // those above 127 from going negative.
    for (unsigned char c : text)
        if (renderGlyph(f, c, &g)) w += g.advance;
    return w;
}

Canvas::Canvas(int width, int height, uint8_t fill)
    : w_(width), h_(height), px_((size_t)width * height, fill) {}

// Outside the canvas everything reads as transparent, and Set ignores such pixels, so shapes may
// hang over the edges.
uint8_t Canvas::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return px_[(size_t)y * w_ + x];
}

void Canvas::Set(int x, int y, uint8_t index) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[(size_t)y * w_ + x] = index;
}

// Mixes a colour into a pixel with weight a. The result is matched to the palette again, so each
// layer of blending can lose a little precision.
void Canvas::Blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    if (a >= 0.999) {
        Set(x, y, nearest(c));
        return;
    }
    // Over a transparent pixel only the shape's own colour can show.
    if (Get(x, y) == 0) {
        // Half coverage decides, which leaves hard edges against transparency but keeps the colour
        // of entry 0 out of the picture.
        if (a >= 0.5) Set(x, y, nearest(c));
        return;
    }
    Set(x, y, nearest(mix(RgbAt(x, y), c, a)));
}

void Canvas::Fill(int x, int y, int w, int h, uint8_t index) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) Set(xx, yy, index);
}

void Canvas::Gradient(int x, int y, int w, int h, Rgb top, Rgb bottom) {
    for (int yy = 0; yy < h; ++yy) {
        // Reaches 1 at the last row, so both end colours appear. A single row takes the top colour
        // and avoids dividing by zero.
        double t = h > 1 ? (double)yy / (h - 1) : 0;
        for (int xx = 0; xx < w; ++xx)
            Set(x + xx, y + yy, ditheredAt(top, bottom, t, x + xx, y + yy));
    }
}

void Canvas::HGradient(int x, int y, int w, int h, Rgb left, Rgb right) {
    for (int xx = 0; xx < w; ++xx) {
        double t = w > 1 ? (double)xx / (w - 1) : 0;
        for (int yy = 0; yy < h; ++yy)
            Set(x + xx, y + yy, ditheredAt(left, right, t, x + xx, y + yy));
    }
}

void Canvas::Bevel(int x, int y, int w, int h, int t, Rgb light, Rgb dark) {
    for (int i = 0; i < t; ++i) {
        // The rings fade inwards: with t = 2 the outer one is fully opaque and the inner one has
        // 0.825.
        double a = 1.0 - 0.35 * i / std::max(1, t);
        for (int xx = x + i; xx < x + w - i; ++xx) {
            Blend(xx, y + i, light, a);
            Blend(xx, y + h - 1 - i, dark, a);
        }
        // Skips the ring's first and last rows, which the lines above have painted. Blending a
        // corner twice would change its colour.
        for (int yy = y + i + 1; yy < y + h - i - 1; ++yy) {
            Blend(x + i, yy, light, a);
            Blend(x + w - 1 - i, yy, dark, a);
        }
    }
}

void Canvas::Outline(int x, int y, int w, int h, Rgb c) {
    uint8_t n = nearest(c);
    for (int xx = x; xx < x + w; ++xx) Set(xx, y, n), Set(xx, y + h - 1, n);
    for (int yy = y; yy < y + h; ++yy) Set(x, yy, n), Set(x + w - 1, yy, n);
}

// Coverage of a pixel by a shape, by 4 x 4 supersampling.
template <class Inside> static double coverage(int x, int y, Inside inside) {
    int n = 0;
    // Tests the centres of 16 small squares, at 0.125, 0.375, 0.625 and 0.875 along each axis, so
    // the result comes in steps of 1/16.
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++n;
    return n / 16.0;
}

void Canvas::Disc(double cx, double cy, double r, Rgb c, double alpha) {
    // The box is a pixel wider than needed on each side. That costs nothing in the picture, since
    // Blend ignores zero coverage.
    for (int y = (int)std::floor(cy - r) - 1; y <= (int)std::ceil(cy + r) + 1; ++y)
        for (int x = (int)std::floor(cx - r) - 1; x <= (int)std::ceil(cx + r) + 1; ++x) {
            double a = coverage(x, y, [&](double px, double py) {
                return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
            });
            Blend(x, y, c, a * alpha);
        }
}

void Canvas::Polygon(const std::vector<std::pair<double, double>>& pts, Rgb c, double alpha) {
    if (pts.size() < 3) return;
    double x0 = pts[0].first, x1 = x0, y0 = pts[0].second, y1 = y0;
    for (auto& p : pts) {
        x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
        y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
    }
    // Counts how many edges a ray to the right crosses; an odd number means inside. Where a shape
    // overlaps itself twice, the overlap therefore stays empty.
    auto inside = [&](double px, double py) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const auto& a = pts[i];
            const auto& b = pts[j];
            // The first test passes just for edges that cross the height py, which rules out level
            // ones, so the division can't be by zero.
            if ((a.second > py) != (b.second > py) &&
                px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first)
                in = !in;
        }
        return in;
    };
    for (int y = (int)std::floor(y0); y <= (int)std::ceil(y1); ++y)
        for (int x = (int)std::floor(x0); x <= (int)std::ceil(x1); ++x)
            Blend(x, y, c, coverage(x, y, inside) * alpha);
}

void Canvas::RoundRect(double x, double y, double w, double h, double r, Rgb c, double alpha) {
    auto inside = [&](double px, double py) {
        // How far the point lies beyond the inner rectangle that is inset by r; zero along the
        // straight sides. In a corner with r = 5, the point (1, 1) gives 4 and 4, and 32 > 25 puts
        // it outside, while (2, 2) gives 18 and is inside.
        double qx = std::max(std::max(x + r - px, px - (x + w - r)), 0.0);
        double qy = std::max(std::max(y + r - py, py - (y + h - r)), 0.0);
        return px >= x && px <= x + w && py >= y && py <= y + h && qx * qx + qy * qy <= r * r;
    };
    for (int yy = (int)std::floor(y); yy <= (int)std::ceil(y + h); ++yy)
        for (int xx = (int)std::floor(x); xx <= (int)std::ceil(x + w); ++xx)
            Blend(xx, yy, c, coverage(xx, yy, inside) * alpha);
}

// y is the top of the line, not the baseline. Returns the width the pen moved, or 0 without a
// face.
int Canvas::Text(int x, int y, const std::string& text, Face* f, Rgb c, double alpha) {
    if (!f) return 0;
    int pen = x, baseline = y + faceAscender(f);
    Glyph g;
    for (unsigned char ch : text) {
        if (!renderGlyph(f, ch, &g)) continue;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                int a = g.coverage[(size_t)gy * g.width + gx];
                if (a) Blend(pen + g.left + gx, baseline - g.top + gy, c, a / 255.0 * alpha);
            }
        pen += g.advance;
    }
    return pen - x;
}

int Canvas::TextCentred(int cx, int y, const std::string& text, Face* f, Rgb c) {
    if (!f) return 0;
    return Text(cx - textWidth(f, text) / 2, y, text, f, c);
}

void Canvas::Stripes(int x, int y, int w, int h, int period, int width, Rgb c, double alpha) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            if (((xx + yy) % period + period) % period < width) Blend(xx, yy, c, alpha);
}

void Canvas::Checker(int x, int y, int w, int h, int cell, Rgb a, Rgb b) {
    uint8_t na = nearest(a), nb = nearest(b);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            Set(x + xx, y + yy, ((xx / cell) + (yy / cell)) % 2 ? nb : na);
}

namespace {

Bitmap* toBitmap(const Canvas& c) {
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_PAL8, c.Width(), c.Height(), false)) return nullptr;
    // Copied row by row, because the bitmap's stride may be larger than the canvas width. The
    // caller frees the result.
    for (int y = 0; y < c.Height(); ++y)
        std::memcpy(b->pixels + (size_t)y * b->stride, c.Pixels().data() + (size_t)y * c.Width(),
                    (size_t)c.Width());
    return b;
}

} // namespace

// Stores the canvas's indices together with the palette active now, so it must be the one the
// canvas was painted in.
bool writePcx(const fs::path& path, const Canvas& c) {
    std::error_code ec;
    // An error here is not looked at; if the folder is missing, creating the file fails and is
    // reported below.
    fs::create_directories(path.parent_path(), ec);
    Bitmap* b = toBitmap(c);
    Palette* p = nullptr;
    if (!b || !paletteAlloc(&p)) {
        if (b) bitmapFree(b);
        datakit::fail("cannot make the picture %s", path.c_str());
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        const Rgb& e = g_palette[i];
        paletteSetEntry(p, i,
                        0xFF000000u | (uint32_t)e.r << 16 | (uint32_t)e.g << 8 | (uint32_t)e.b);
    }
    file_tag* f = nullptr;
    bool ok = libfileCreate(&f, path.c_str()) && bitmapWritePcx(f, b, p);
    // Closed even when the writing failed, as the file may have been created before that.
    if (f) libfileClose(f);
    paletteFree(p);
    bitmapFree(b);
    if (!ok) datakit::fail("cannot write %s", path.c_str());
    return ok;
}

// Has no palette in the file: each index is turned into its colour here, so this too needs the
// palette the canvas was painted in.
bool writeTga(const fs::path& path, const Canvas& c) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_1555, c.Width(), c.Height(), false)) return false;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const Rgb& e = paletteEntry(c.Get(x, y));
            // Copies onto the screen skip 1-5-5-5 pixels whose top bit is set: only the
            // transparent index gets it.
            uint16_t key = c.Get(x, y) == 0 ? 0x8000 : 0;
            // Keeps the top five bits of each channel: {210, 20, 20} becomes 26, 2 and 2, packed
            // as 0x6842.
            uint16_t w = (uint16_t)(key | (e.r >> 3) << 10 | (e.g >> 3) << 5 | (e.b >> 3));
            std::memcpy(b->pixels + (size_t)y * b->stride + 2 * x, &w, 2);
        }
    file_tag* f = nullptr;
    bool ok = fileCreate(&f, path.c_str()) && tgaWriteBitmap(b, f, true, false, 16);
    if (f) fileClose(f);
    bitmapFree(b);
    if (!ok) datakit::fail("cannot write %s", path.c_str());
    return ok;
}

bool forEachSourceLine(
    const fs::path& file, const char* shownName,
    const std::function<bool(int line, const std::vector<std::string>& words)>& fn) {
    std::string text;
    if (!datakit::readText(file, text)) return false;
    return forEachTextLine(text, shownName, fn);
}

// Calls fn for each line that holds words, so fn may rely on words[0]. Blank and comment lines
// still count, which keeps reported numbers true to the text. The first failure ends the reading.
bool forEachTextLine(
    const std::string& text, const char* shownName,
    const std::function<bool(int line, const std::vector<std::string>& words)>& fn) {
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> words;
        const bool ok = splitWords(text.substr(start, end - start), &words);
        start = end + 1;
        if (!ok) {
            datakit::fail("%s:%d: unterminated quote", shownName, line);
            return false;
        }
        if (!words.empty() && !fn(line, words)) {
            datakit::fail("%s:%d: not built", shownName, line);
            return false;
        }
    }
    return true;
}

// Quotes may open in the middle of a word, so button caption="Quick Race" gives two words, the
// second being caption=Quick Race. Returns false if a quote is still open at the end of the line.
bool splitWords(const std::string& line, std::vector<std::string>* out) {
    out->clear();
    std::string cur;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // Within quotes a backslash takes the next character as it is, so that a word can hold
            // a quote.
            if (c == '\\' && i + 1 < line.size()) {
                cur += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
            continue;
        }
        // Ends the line even in the middle of a word; inside quotes the sign is ordinary text.
        if (c == '#') break;
        if (c == '"') {
            // Marking the word as begun lets a pair of empty quotes count as an empty word.
            quoted = inWord = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) out->push_back(cur), cur.clear(), inWord = false;
            continue;
        }
        cur += c;
        inWord = true;
    }
    if (quoted) return false;
    if (inWord) out->push_back(cur);
    return true;
}

// The first pair wins if a key is repeated. The pointer leads into this object and holds while its
// pairs are unchanged.
const std::string* Options::Find(const std::string& key) const {
    for (const auto& p : pairs)
        if (p.first == key) return &p.second;
    return nullptr;
}

std::string Options::Text(const std::string& key, const std::string& fallback) const {
    const std::string* v = Find(key);
    return v ? *v : fallback;
}

int Options::Int(const std::string& key, int fallback) const {
    const std::string* v = Find(key);
    // The fallback is for an absent key; a value that isn't a number gives 0.
    return v ? std::atoi(v->c_str()) : fallback;
}

Options parseOptions(const std::vector<std::string>& words, size_t first) {
    Options o;
    for (size_t i = first; i < words.size(); ++i) {
        // Splits at the first "=", so a=b=c has key a and value b=c. Words without one keep their
        // order in plain.
        size_t eq = words[i].find('=');
        if (eq == std::string::npos)
            o.plain.push_back(words[i]);
        else
            o.pairs.push_back({words[i].substr(0, eq), words[i].substr(eq + 1)});
    }
    return o;
}

// Names must match exactly, in lower case. An unknown one returns false and leaves *out untouched,
// which lets callers set their default beforehand.
bool accentColour(const std::string& name, Rgb* out) {
    static const std::pair<const char*, Rgb> table[] = {
        {"red", {210, 20, 20}},    {"blue", {40, 110, 230}},   {"gold", {235, 180, 0}},
        {"green", {20, 160, 50}},  {"orange", {240, 110, 0}},  {"slate", {70, 84, 104}},
        {"grey", {128, 130, 136}}, {"white", {255, 255, 255}}, {"black", {10, 10, 12}},
    };
    for (const auto& e : table)
        if (name == e.first) {
            *out = e.second;
            return true;
        }
    return false;
}

} // namespace dkui
