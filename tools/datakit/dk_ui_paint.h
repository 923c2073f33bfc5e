// The data kit's painting for UI pictures: 8-bit canvases in the game palette with
// gradients, bevels, anti-aliased shapes and FreeType text, written as PCX or 16-bit TGA
// with the image half's own writers. Shared by every step that draws UI pictures.
#ifndef TOOLS_DATAKIT_DK_UI_PAINT_H
#define TOOLS_DATAKIT_DK_UI_PAINT_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"

namespace dkui {

struct Rgb {
    int r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t); // t 0: a, 1: b

// The game palette, read from data/ui/palette.txt once.
bool loadPalette(const datakit::Context& ctx);
// A palette source ("entry" and "ramp" lines) into 256 colours; false with a message naming
// the source.
bool parsePalette(const std::string& text, const char* shownName, Rgb out[256]);
const Rgb& paletteEntry(int index);
// The palette nearest() matches against and the writers write: another one (the track's, for
// the driving screen, whose pictures are shown in it), then the game palette again.
void usePalette(const Rgb colours[256]);
void useGamePalette();
// Pictures written in the game palette whose colours also show well where the screen shows
// another palette (the standard boxes over the paint shop, which shows the world's): each
// colour is matched to the entry nearest in the worse of the two.
void useGameAndOtherPalette(const Rgb other[256]);
// The 3D world's palette (data/models/palette.txt), which every track shows its screen in.
bool loadWorldPalette(const datakit::Context& ctx, Rgb out[256]);
// The nearest palette entry (never 0, the transparent index).
uint8_t nearest(Rgb c);

// A TrueType face at a pixel size, from the free fonts Debian packages.
struct Face;
Face* face(const std::string& file, int pixels);
int faceAscender(Face* f);
int faceLineHeight(Face* f);

struct Glyph {
    int advance = 0;
    int left = 0; // pen to the first column
    int top = 0;  // baseline to the first row (positive upwards)
    int width = 0, height = 0;
    std::vector<uint8_t> coverage; // width x height, 0 to 255
};
// False when the face has no glyph for the code point.
bool renderGlyph(Face* f, uint32_t codepoint, Glyph* out);
// Width of a text in pixels (advances).
int textWidth(Face* f, const std::string& text);

class Canvas {
public:
    Canvas(int width, int height, uint8_t fill = 0);
    int Width() const { return w_; }
    int Height() const { return h_; }
    uint8_t Get(int x, int y) const;
    void Set(int x, int y, uint8_t index);
    Rgb RgbAt(int x, int y) const { return paletteEntry(Get(x, y)); }
    // Covers the pixel with colour c at alpha a (0 to 1) over what is there.
    void Blend(int x, int y, Rgb c, double a);
    void Fill(int x, int y, int w, int h, uint8_t index);
    void FillRgb(int x, int y, int w, int h, Rgb c) { Fill(x, y, w, h, nearest(c)); }
    // Vertical gradient, ordered dither between neighbouring colours.
    void Gradient(int x, int y, int w, int h, Rgb top, Rgb bottom);
    void HGradient(int x, int y, int w, int h, Rgb left, Rgb right);
    // A raised (or sunken) edge t pixels thick.
    void Bevel(int x, int y, int w, int h, int t, Rgb light, Rgb dark);
    void Outline(int x, int y, int w, int h, Rgb c);
    // Filled shapes with anti-aliased edges.
    void Disc(double cx, double cy, double r, Rgb c, double alpha = 1.0);
    void Polygon(const std::vector<std::pair<double, double>>& points, Rgb c, double alpha = 1.0);
    void RoundRect(double x, double y, double w, double h, double radius, Rgb c,
                   double alpha = 1.0);
    // Text with its top-left corner at (x, y); returns the width drawn.
    int Text(int x, int y, const std::string& text, Face* f, Rgb c, double alpha = 1.0);
    int TextCentred(int cx, int y, const std::string& text, Face* f, Rgb c);
    // Diagonal stripes of one colour in a rectangle.
    void Stripes(int x, int y, int w, int h, int period, int width, Rgb c, double alpha);
    void Checker(int x, int y, int w, int h, int cell, Rgb a, Rgb b);

    const std::vector<uint8_t>& Pixels() const { return px_; }

private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// Written with the game palette; index 0 is the transparent index of pictures loaded
// with the transparent flag.
bool writePcx(const std::filesystem::path& path, const Canvas& c);
// 16-bit (1-5-5-5) TGA.
bool writeTga(const std::filesystem::path& path, const Canvas& c);

// The words of a source line: blanks separate them, "double quotes" keep blanks (with \"
// and \\ inside), '#' outside quotes starts a comment. False for an unterminated quote.
bool splitWords(const std::string& line, std::vector<std::string>* out);
// Reads a source file and hands each line that has words to fn with its number (from 1).
// An unterminated quote fails with a message naming shownName and the line; so does a false
// answer from fn, which reports its own reason first.
bool forEachSourceLine(
    const std::filesystem::path& file, const char* shownName,
    const std::function<bool(int line, const std::vector<std::string>& words)>& fn);
// The same for a text made in memory.
bool forEachTextLine(
    const std::string& text, const char* shownName,
    const std::function<bool(int line, const std::vector<std::string>& words)>& fn);
// Compiles a layout source (the syntax of data/layouts/*.txt) into ".win" and ".lyt" files
// in dir; false with a message naming shownName and the line.
bool compileLayoutText(const std::string& text, const std::string& shownName,
                       const std::filesystem::path& dir);
// "key=value" words into a map; plain words are kept in order in `plain`.
struct Options {
    std::vector<std::string> plain;
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string* Find(const std::string& key) const;
    std::string Text(const std::string& key, const std::string& fallback = "") const;
    int Int(const std::string& key, int fallback) const;
};
Options parseOptions(const std::vector<std::string>& words, size_t first);
// A colour by name ("red", "blue", "gold", "green", "orange", "slate", "grey").
bool accentColour(const std::string& name, Rgb* out);

// Looks a font file up in the system's font folders ($SORVIK_FONT_DIR first).
std::string findFontFile(const std::string& file);

} // namespace dkui

#endif
