// What the data kit's 3D model steps share: the parametric sources in data/models, the 3D
// palette, the textures they name, and a mesh builder over the ".3do" writer that makes
// flat and textured polygons, one-sided faces and materials in world units.
#ifndef TOOLS_DATAKIT_DK_MODELS_H
#define TOOLS_DATAKIT_DK_MODELS_H

#include "tools/datakit/datakit.h"
#include "tools/datakit/dk_3do.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace dkmodel {

constexpr double FOOT = 6000.0; // track units

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(V3 a) {
    return std::sqrt(dot(a, a));
}
inline V3 unit(V3 a) {
    const double l = length(a);
    return l > 0 ? a * (1 / l) : V3{};
}

// The parametric sources: "key value..." lines of data/models/<file>.
struct Source {
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::vector<std::string>> lines; // every line's words, in order
    double Num(const std::string& key, double fallback) const;
    int Colour(const std::string& name) const; // "colour <name> <index>" lines
};
bool readSource(const datakit::Context& ctx, const std::string& file, Source* out);

// The 3D palette (data/models/palette.txt).
struct Colour {
    int r, g, b;
};
bool loadPalette3d(const datakit::Context& ctx);
const Colour* palette3d(void);

// A texture the models use: its name (without ".mip") and size in texels.
struct Texture {
    std::string name;
    int width, height;
};
// The textures every track folder holds; null for an unknown name.
const Texture* texture(const std::string& name);
const std::vector<Texture>& textures(void);
// A 4-bit texture of the sixteen colormap entries side by side, `cell` texels wide each.
bool writeColourChart(const std::filesystem::path& file, int cell);
// Writes every texture into a folder as "<name>.mip", and the palette pictures.
bool writeTextures(const datakit::Context& ctx, const std::filesystem::path& folder);

// Polygons of one list, in world units (track units, z up).
class Mesh {
public:
    explicit Mesh(dk3do::Model& m) : m_(m) {}
    // A polygon in a palette colour.
    int32_t Flat(const std::vector<V3>& points, uint8_t colour);
    // A textured polygon; uv in texels of the texture.
    int32_t Tex(const std::vector<V3>& points, const std::vector<std::pair<double, double>>& uv,
                uint8_t colour = 0);
    // The record drawn only from the side `front` points to (a one-sided face).
    int32_t OneSided(int32_t record, const std::vector<V3>& points, V3 front);
    // Adds a record to the list being built.
    void Add(int32_t record) {
        if (record != dk3do::NONE) items.push_back(record);
    }
    // The list of what was added (NONE when empty; the record itself when only one).
    int32_t List();
    dk3do::Model& model() { return m_; }
    std::vector<int32_t> items;

private:
    int32_t Vertex(V3 p);
    dk3do::Model& m_;
};

// A material with a texture (no remapping) over a child; class < 0: no class slot.
int32_t textured(dk3do::Model& m, const std::string& texture, int32_t child, int32_t cls = -1);
// The record drawn in a view frame of its own (an identity transform): the vertices it
// transforms are given back when it is drawn, so that a frame of the whole track stays
// within the vertex pool. NONE stays NONE.
int32_t framed(dk3do::Model& m, int32_t record);
// A box of flat faces, each one-sided (outward), from a corner, along three edges.
int32_t box(Mesh& mesh, V3 origin, V3 along, V3 across, V3 up, uint8_t side, uint8_t top);

} // namespace dkmodel

#endif
