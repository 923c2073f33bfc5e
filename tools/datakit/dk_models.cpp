// The model steps' shared sources, palette and mesh builder (see dk_models.h).
#include "tools/datakit/dk_models.h"

#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_ui_paint.h"

#include <sstream>

namespace dkmodel {

// Uses the first word after the key. The fallback covers a missing key or one without a value; a
// word that is not a number gives 0 instead.
double Source::Num(const std::string& key, double fallback) const {
    auto it = values.find(key);
    if (it == values.end() || it->second.empty()) return fallback;
    return std::atof(it->second[0].c_str());
}

// Searches lines because values keeps only the last "colour" line. The index wraps to a byte, so
// 260 becomes 4. An unknown name is reported, but the caller still gets colour 1 and carries on.
int Source::Colour(const std::string& name) const {
    for (const auto& l : lines)
        if (l.size() == 3 && l[0] == "colour" && l[1] == name) return std::atoi(l[2].c_str()) & 255;
    datakit::fail("models: no colour named %s", name.c_str());
    return 1;
}

bool readSource(const datakit::Context& ctx, const std::string& file, Source* out) {
    std::string text;
    // *out is reset only after the text has been read, so a failed read leaves it as it was.
    if (!datakit::readText(ctx.dataDir / "models" / file, text)) return false;
    *out = Source{};
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        std::istringstream in(l.text);
        std::vector<std::string> words;
        std::string w;
        while (in >> w) words.push_back(w);
        if (words.empty()) continue;
        out->lines.push_back(words);
        // A repeated key replaces the earlier entry here, while lines keeps every occurrence.
        out->values[words[0]] = std::vector<std::string>(words.begin() + 1, words.end());
    }
    return true;
}

namespace {
Colour s_palette[256];
bool s_paletteLoaded = false;
} // namespace

bool loadPalette3d(const datakit::Context& ctx) {
    // The palette is read once per run; later calls return at once, whatever ctx they pass.
    if (s_paletteLoaded) return true;
    std::string text;
    dkui::Rgb rgb[256];
    // Parsing goes into a local array, so a bad file leaves the shared palette untouched.
    if (!datakit::readText(ctx.dataDir / "models" / "palette.txt", text) ||
        !dkui::parsePalette(text, "models/palette.txt", rgb))
        return false;
    for (int i = 0; i < 256; ++i) s_palette[i] = Colour{rgb[i].r, rgb[i].g, rgb[i].b};
    s_paletteLoaded = true;
    return true;
}

// All entries are zero until loadPalette3d has succeeded, so call that first.
const Colour* palette3d(void) {
    return s_palette;
}

// ---- the mesh builder ----

namespace {

int32_t units(double v) {
    return int32_t(std::llround(v));
}

// Packs u into the low 16 bits and v into the high 16: (16, 2) gives 0x00020010. Clamping stops a
// large u from spilling into v.
uint32_t texel(double u, double v) {
    const auto clampT = [](double t) {
        const long long n = std::llround(t);
        return uint32_t(n < 0 ? 0 : (n > 65535 ? 65535 : n));
    };
    return clampT(u) | clampT(v) << 16;
}

} // namespace

int32_t Mesh::Vertex(V3 p) {
    return m_.Vertex(units(p.x), units(p.y), units(p.z));
}

int32_t Mesh::Flat(const std::vector<V3>& pts, uint8_t colour) {
    std::vector<int32_t> v;
    for (const V3& p : pts) v.push_back(Vertex(p));
    return m_.Poly(0, colour, v);
}

int32_t Mesh::Tex(const std::vector<V3>& pts, const std::vector<std::pair<double, double>>& uv,
                  uint8_t colour) {
    std::vector<int32_t> v;
    std::vector<uint32_t> t;
    // Texel coordinates are unsigned: the polygon's smallest whole repeat moves to 0.
    double mu = 1e30, mv = 1e30;
    // All corners shift by the same multiple of 256, so the picture stays in place: u from -100 to
    // 156 becomes 156 to 412. uv must have an entry for every point.
    for (auto& c : uv) mu = std::min(mu, c.first), mv = std::min(mv, c.second);
    for (size_t i = 0; i < pts.size(); ++i) {
        v.push_back(Vertex(pts[i]));
        t.push_back(texel(uv[i].first - std::floor(mu / 256) * 256,
                          uv[i].second - std::floor(mv / 256) * 256));
    }
    return m_.Poly(1, colour, v, t);
}

int32_t Mesh::OneSided(int32_t record, const std::vector<V3>& pts, V3 front) {
    // Fewer than three points define no plane, so the record is returned without a facing test.
    if (pts.size() < 3) return record;
    V3 n = unit(cross(pts[1] - pts[0], pts[2] - pts[0]));
    // Turning the normal toward front makes the winding of the points irrelevant. The first three
    // points must not lie on one line, or the normal is zero.
    if (dot(n, front) < 0) n = n * -1;
    const V3& p = pts[0];
    return m_.Facing(dk3do::T_FACE, dk3do::planeThrough(n.x, n.y, n.z, p.x, p.y, p.z), {record});
}

int32_t Mesh::List() {
    if (items.empty()) return dk3do::NONE;
    if (items.size() == 1) return items[0];
    return m_.List(items);
}

int32_t textured(dk3do::Model& m, const std::string& name, int32_t child, int32_t cls) {
    dk3do::Material mat;
    mat.child = child;
    mat.texture = name;
    if (cls >= 0) mat.hasClass = true, mat.renderClass = cls;
    return m.Mat(mat);
}

int32_t framed(dk3do::Model& m, int32_t record) {
    if (record == dk3do::NONE) return record;
    const int32_t pose[6] = {0, 0, 0, 0, 0, 0};
    return m.Dynamic(dk3do::T_TRANSFORM, pose, 0x10000, record);
}

int32_t box(Mesh& mesh, V3 o, V3 a, V3 b, V3 u, uint8_t side, uint8_t top) {
    // The faces are collected in a mesh of their own, so that the box becomes a single record in
    // the caller's mesh.
    Mesh faces(mesh.model());
    const V3 c = o + a * 0.5 + b * 0.5 + u * 0.5;
    auto face = [&](V3 p0, V3 p1, V3 p2, V3 p3, uint8_t colour) {
        const std::vector<V3> pts{p0, p1, p2, p3};
        // The middle of the face minus the centre of the box points outward however the edges are
        // oriented. With edges of 2 along x, y and z from the origin, the centre is (1, 1, 1), the
        // top's middle (1, 1, 2) and the direction (0, 0, 1).
        const V3 mid = (p0 + p2) * 0.5;
        faces.Add(faces.OneSided(faces.Flat(pts, colour), pts, mid - c));
    };
    face(o, o + a, o + a + u, o + u, side);                 // front
    face(o + b, o + b + u, o + a + b + u, o + a + b, side); // back
    face(o, o + u, o + b + u, o + b, side);                 // start end
    face(o + a, o + a + b, o + a + b + u, o + a + u, side); // far end
    // There is no face opposite this one, so the box is open underneath.
    face(o + u, o + a + u, o + a + b + u, o + b + u, top);  // top
    const int32_t l = faces.List();
    // The box is already added here; a caller that also adds the returned record would have it in
    // the list twice.
    mesh.Add(l);
    return l;
}

} // namespace dkmodel
