// The ".3do" writer: a model built record by record in the file's own layout and written as
// the "3DO3" chunk file that Obj3d::Load reads. Children are made before their parents, so
// every reference is a record offset known when the parent is written.
#ifndef TOOLS_DATAKIT_DK_3DO_H
#define TOOLS_DATAKIT_DK_3DO_H

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace dk3do {

// The child offset of "none": the null primitive.
constexpr int32_t NONE = -1;

// Primitive type numbers of the file.
enum : uint8_t {
    T_POLY = 2,
    T_PATCHMAP = 3,
    T_LIST = 4,
    T_MATERIAL = 5,
    T_FACE = 6,
    T_FACE2 = 7,
    T_BSP2 = 8,
    T_BSPF = 9,
    T_BSPA = 10,
    T_BSPN = 11,
    T_GROUP = 12,
    T_DYNAMIC = 13,
    T_EXTERN = 14,
    T_FLUSH = 15,
    T_DATA = 16,
    T_OPERATION = 17,
    T_TRANSFORM = 19,
    T_LINE = 21,
};

// A plane n.p + d >= 0 on its front: n in Fixed16, d in Fixed16 x model units.
struct Plane {
    int32_t nx = 0, ny = 0, nz = 0;
    int64_t d = 0;
};

struct Material {
    int32_t child = NONE;
    std::vector<std::pair<uint8_t, uint8_t>> pairs; // colour remapping {from, to}
    std::string texture;                            // without ".mip"; empty: none
    std::string colormap;                           // empty: none
    bool hasClass = false;
    int32_t renderClass = 0;
    bool hasSlot8 = false, hasSlot16 = false;
    int32_t slot8 = 0, slot16 = 0;
};

class Model {
public:
    // Vertices and normals are shared: the same coordinates give the same index.
    int32_t Vertex(int32_t x, int32_t y, int32_t z);
    int32_t Normal(int32_t x, int32_t y, int32_t z);
    // A name in the string block (shared by equal names).
    int32_t Name(const std::string& name);
    void Handle(const uint8_t record[8]);

    // Records; each answers its offset in the primitive block.
    int32_t Poly(uint32_t flags, uint32_t colour, const std::vector<int32_t>& vertices,
                 const std::vector<uint32_t>& texels = {},
                 const std::vector<uint32_t>& colours = {},
                 const std::vector<int32_t>& normals = {});
    int32_t Line(uint32_t flags, uint32_t colour, const std::vector<int32_t>& vertices,
                 const std::vector<uint32_t>& texels = {},
                 const std::vector<uint32_t>& colours = {});
    int32_t Patchmap(int32_t vertex, const std::string& sprite, uint32_t sizeWord);
    int32_t List(const std::vector<int32_t>& children);
    int32_t Mat(const Material& m);
    // Faces and BSP planes: type T_FACE (1 child), T_FACE2 and T_BSPN (2), T_BSPF and T_BSPA
    // (3), T_BSP2 (4).
    int32_t Facing(uint8_t type, const Plane& p, const std::vector<int32_t>& children);
    int32_t Group(int32_t selected, const std::vector<int32_t>& items);
    int32_t Dynamic(uint8_t type, const int32_t pose[6], int32_t scale, int32_t child);
    int32_t Extern(const std::string& model);
    int32_t Flush(int32_t distanceFrom, int32_t lateralFrom, int32_t distanceTo, int32_t lateralTo);
    int32_t Data(const std::vector<int32_t>& values);
    // A switch on a vertex's distance (function 0, value a vertex index) or a variable
    // (function 4, value a name offset): pairs of threshold and child.
    int32_t Operation(int32_t function, int32_t value, int32_t compare,
                      const std::vector<std::pair<int32_t, int32_t>>& cases);
    // Any record as raw bytes (type byte first), for damaged-file fixtures.
    int32_t Raw(const std::vector<uint8_t>& bytes);
    // Rewrites a 32-bit word of a record already made.
    void Patch(int32_t offset, int32_t value);

    void SetRoot(int32_t offset) { root_ = offset; }
    int32_t Root() const { return root_; }
    size_t RecordCount() const { return records_; }

    // The file image: the "3DO3" container with PREP, NORM, STRN, HAND and PRIM.
    std::string Image() const;
    // Writes the image to a file; false with a message.
    bool Write(const std::string& path) const;

private:
    int32_t Begin(uint8_t type, uint8_t flags = 0);
    void Put32(int32_t v);
    void Put16(uint16_t v);
    void Put8(uint8_t v);

    std::vector<int32_t> vertices_, normals_;
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> vertexIndex_, normalIndex_;
    std::string strings_;
    std::map<std::string, int32_t> names_;
    std::vector<uint8_t> handles_;
    std::vector<uint8_t> prim_ = std::vector<uint8_t>(4, 0);
    int32_t root_ = NONE;
    size_t records_ = 0;
};

// A plane through a point with a unit normal (doubles), in the file's units.
Plane planeThrough(double nx, double ny, double nz, double px, double py, double pz);

} // namespace dk3do

#endif
