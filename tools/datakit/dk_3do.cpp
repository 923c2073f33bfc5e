// The ".3do" writer (see dk_3do.h); the layout is the one docs/formats.md gives.
#include "tools/datakit/dk_3do.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace dk3do {

namespace {

// Writes the lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void append32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A chunk: its id in reading order, the second word 0, the size, the data.
void chunk(std::string& out, const char id[4], const std::string& data) {
    out.append(id, 4);
    append32(out, 0);
    // The size counts the data alone, not the 12 bytes of header. Nothing pads the data, so a
    // chunk of odd length leaves the next one unaligned.
    append32(out, uint32_t(data.size()));
    out += data;
}

} // namespace

int32_t Model::Vertex(int32_t x, int32_t y, int32_t z) {
    auto key = std::make_tuple(x, y, z);
    auto it = vertexIndex_.find(key);
    if (it != vertexIndex_.end()) return it->second;
    // The coordinates lie flat, three to a vertex, so with 6 numbers stored the new index is 2. It
    // must be taken before the insert.
    const int32_t i = int32_t(vertices_.size() / 3);
    vertices_.insert(vertices_.end(), {x, y, z});
    vertexIndex_[key] = i;
    return i;
}

// Works like Vertex but on its own table, so normal and vertex indices are counted separately.
int32_t Model::Normal(int32_t x, int32_t y, int32_t z) {
    auto key = std::make_tuple(x, y, z);
    auto it = normalIndex_.find(key);
    if (it != normalIndex_.end()) return it->second;
    const int32_t i = int32_t(normals_.size() / 3);
    normals_.insert(normals_.end(), {x, y, z});
    normalIndex_[key] = i;
    return i;
}

int32_t Model::Name(const std::string& name) {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    // The answer is a byte offset, not an ordinal: after "ab" at 0 the next new name starts at 3,
    // past the terminator.
    const int32_t o = int32_t(strings_.size());
    strings_ += name;
    strings_.push_back('\0');
    names_[name] = o;
    return o;
}

// Copies exactly 8 bytes, with no check for duplicates.
void Model::Handle(const uint8_t record[8]) {
    handles_.insert(handles_.end(), record, record + 8);
}

// Starts a record with 5 bytes, so its own fields begin at the returned offset + 5. The block
// opens with four bytes kept for the root, which puts the first record at offset 4.
int32_t Model::Begin(uint8_t type, uint8_t flags) {
    const int32_t at = int32_t(prim_.size());
    // The first word holds the type in its lowest byte; the flags byte follows it.
    Put32(type);
    Put8(flags);
    ++records_;
    return at;
}

void Model::Put32(int32_t v) {
    // The cast to unsigned keeps the bit pattern of negative values: NONE (-1) becomes four 0xFF
    // bytes.
    for (int i = 0; i < 4; ++i) prim_.push_back(uint8_t((uint32_t(v) >> (8 * i)) & 0xFF));
}

void Model::Put16(uint16_t v) {
    prim_.push_back(uint8_t(v & 0xFF));
    prim_.push_back(uint8_t(v >> 8));
}

void Model::Put8(uint8_t v) {
    prim_.push_back(v);
}

// The offset counts from the start of the primitive block, not of a record, and four bytes must
// already exist there. To change a Group's selection, for example, pass its offset + 5.
void Model::Patch(int32_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        prim_[size_t(offset) + i] = uint8_t((uint32_t(value) >> (8 * i)) & 0xFF);
}

// Bits 1, 2 and 4 of the flags add texels, colours and normals, in that order, one entry per
// vertex. With flags 5 and 3 vertices the record takes 5 + 12 + 12 + 12 + 12 = 53 bytes.
int32_t Model::Poly(uint32_t flags, uint32_t colour, const std::vector<int32_t>& v,
                    const std::vector<uint32_t>& texels, const std::vector<uint32_t>& colours,
                    const std::vector<int32_t>& normals) {
    const int32_t at = Begin(T_POLY);
    Put32(int32_t(flags));
    Put32(int32_t(colour));
    Put32(int32_t(v.size()));
    for (int32_t i : v) Put32(i);
    // A short array is filled up with 0 and surplus entries are dropped, so the record's length
    // depends only on the flags and the vertex count.
    if (flags & 1)
        for (size_t i = 0; i < v.size(); ++i) Put32(int32_t(i < texels.size() ? texels[i] : 0));
    if (flags & 2)
        for (size_t i = 0; i < v.size(); ++i) Put32(int32_t(i < colours.size() ? colours[i] : 0));
    if (flags & 4)
        for (size_t i = 0; i < v.size(); ++i) Put32(i < normals.size() ? normals[i] : 0);
    return at;
}

int32_t Model::Line(uint32_t flags, uint32_t colour, const std::vector<int32_t>& v,
                    const std::vector<uint32_t>& texels, const std::vector<uint32_t>& colours) {
    const int32_t at = Begin(T_LINE);
    Put32(int32_t(flags));
    Put32(int32_t(colour));
    Put32(int32_t(v.size()));
    for (int32_t i : v) Put32(i);
    if (flags & 1)
        for (size_t i = 0; i < v.size(); ++i) Put32(int32_t(i < texels.size() ? texels[i] : 0));
    if (flags & 2)
        for (size_t i = 0; i < v.size(); ++i) Put32(int32_t(i < colours.size() ? colours[i] : 0));
    return at;
}

int32_t Model::Patchmap(int32_t vertex, const std::string& sprite, uint32_t sizeWord) {
    const int32_t name = Name(sprite);
    const int32_t at = Begin(T_PATCHMAP);
    Put32(vertex);
    Put32(name);
    Put32(int32_t(sizeWord));
    return at;
}

int32_t Model::List(const std::vector<int32_t>& children) {
    const int32_t at = Begin(T_LIST);
    Put32(int32_t(children.size()));
    for (int32_t c : children) Put32(c);
    return at;
}

int32_t Model::Mat(const Material& m) {
    // Offset 0 is a valid name, so -1 stands for "none" and the tests below use >= 0.
    const int32_t tex = m.texture.empty() ? -1 : Name(m.texture);
    const int32_t cmap = m.colormap.empty() ? -1 : Name(m.colormap);
    uint16_t flags = 0;
    if (tex >= 0) flags |= 1;
    if (cmap >= 0) flags |= 2;
    if (m.hasClass) flags |= 4;
    if (m.hasSlot8) flags |= 8;
    if (m.hasSlot16) flags |= 16;
    const int32_t at = Begin(T_MATERIAL);
    Put32(m.child);
    Put16(flags);
    Put16(uint16_t(m.pairs.size()));
    for (auto& p : m.pairs) Put8(p.first), Put8(p.second);
    // A pair takes two bytes, so an odd number gets one blank pair to fill a 32-bit word: 3 pairs
    // take 8 bytes, while the count written stays 3.
    if (m.pairs.size() & 1) Put8(0), Put8(0);
    // The optional words carry no tags; only the flags tell which are present, so they must keep
    // the order of the flag bits.
    if (tex >= 0) Put32(tex);
    if (cmap >= 0) Put32(cmap);
    if (m.hasClass) Put32(m.renderClass);
    if (m.hasSlot8) Put32(m.slot8);
    if (m.hasSlot16) Put32(m.slot16);
    return at;
}

// No child count is written, so the caller must pass as many children as the type calls for.
int32_t Model::Facing(uint8_t type, const Plane& p, const std::vector<int32_t>& children) {
    const int32_t at = Begin(type);
    Put32(p.nx);
    Put32(p.ny);
    Put32(p.nz);
    // The 64-bit offset: its high word, then its low word.
    Put32(int32_t(uint64_t(p.d) >> 32));
    // Negative offsets keep their two's complement form: -65536 is written as FFFFFFFF, then
    // FFFF0000.
    Put32(int32_t(uint32_t(uint64_t(p.d) & 0xFFFFFFFFu)));
    for (int32_t c : children) Put32(c);
    return at;
}

int32_t Model::Group(int32_t selected, const std::vector<int32_t>& items) {
    const int32_t at = Begin(T_GROUP);
    Put32(selected);
    Put32(int32_t(items.size()));
    for (int32_t i : items) Put32(i);
    return at;
}

int32_t Model::Dynamic(uint8_t type, const int32_t pose[6], int32_t scale, int32_t child) {
    const int32_t at = Begin(type);
    for (int i = 0; i < 6; ++i) Put32(pose[i]);
    Put32(scale);
    Put32(child);
    return at;
}

int32_t Model::Extern(const std::string& model) {
    const int32_t name = Name(model);
    const int32_t at = Begin(T_EXTERN);
    Put32(name);
    Put32(0);
    return at;
}

int32_t Model::Flush(int32_t d0, int32_t l0, int32_t d1, int32_t l1) {
    const int32_t at = Begin(T_FLUSH);
    Put32(d0);
    Put32(l0);
    Put32(d1);
    Put32(l1);
    return at;
}

int32_t Model::Data(const std::vector<int32_t>& values) {
    const int32_t at = Begin(T_DATA);
    Put32(int32_t(values.size()));
    for (int32_t v : values) Put32(v);
    return at;
}

int32_t Model::Operation(int32_t function, int32_t value, int32_t compare,
                         const std::vector<std::pair<int32_t, int32_t>>& cases) {
    const int32_t at = Begin(T_OPERATION);
    Put32(function);
    Put32(value);
    Put32(compare);
    Put32(int32_t(cases.size()));
    for (auto& c : cases) Put32(c.first), Put32(c.second);
    return at;
}

// Skips Begin, so the bytes go in unchecked and unpadded, and the next record starts right after
// them.
int32_t Model::Raw(const std::vector<uint8_t>& bytes) {
    const int32_t at = int32_t(prim_.size());
    prim_.insert(prim_.end(), bytes.begin(), bytes.end());
    ++records_;
    return at;
}

std::string Model::Image() const {
    std::string prep, norm, prim;
    for (size_t i = 0; i < vertices_.size(); i += 3) {
        // Each entry is four words, a zero and then x, y and z, so entry i starts at byte 16 * i.
        append32(prep, 0);
        for (int k = 0; k < 3; ++k) append32(prep, uint32_t(vertices_[i + k]));
    }
    for (size_t i = 0; i < normals_.size(); i += 3) {
        append32(norm, 0);
        for (int k = 0; k < 3; ++k) append32(norm, uint32_t(normals_[i + k]));
    }
    prim.assign(prim_.begin(), prim_.end());
    // The root goes into the first four bytes of the copy only. The model stays unchanged, so
    // SetRoot and Image can be called again.
    for (int i = 0; i < 4; ++i) prim[size_t(i)] = char((uint32_t(root_) >> (8 * i)) & 0xFF);
    std::string body;
    chunk(body, "PREP", prep);
    chunk(body, "NORM", norm);
    chunk(body, "STRN", strings_);
    chunk(body, "HAND", std::string(handles_.begin(), handles_.end()));
    chunk(body, "PRIM", prim);
    std::string out;
    // The outer size covers the five inner chunks with their headers: an empty model has a body of
    // 5 * 12 + 4 = 64 bytes and an image of 76.
    chunk(out, "3DO3", body);
    return out;
}

bool Model::Write(const std::string& path) const {
    const std::string image = Image();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    // A failed open also sets the stream's error state, so this one test covers it too.
    if (!out) {
        std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

Plane planeThrough(double nx, double ny, double nz, double px, double py, double pz) {
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    Plane p;
    // A normal of no length has no direction; the all-zero plane is returned instead of dividing
    // by zero.
    if (len <= 0) return p;
    p.nx = int32_t(std::lround(nx / len * 65536.0));
    p.ny = int32_t(std::lround(ny / len * 65536.0));
    p.nz = int32_t(std::lround(nz / len * 65536.0));
    // Uses the rounded normal and point, so the plane passes exactly through the rounded point.
    // Normal (0, 0, 2) through z = 100 gives nz = 65536 and d = -6553600. The products are 64-bit
    // because they can exceed 32 bits.
    p.d = -(int64_t(p.nx) * int64_t(std::llround(px)) + int64_t(p.ny) * int64_t(std::llround(py)) +
            int64_t(p.nz) * int64_t(std::llround(pz)));
    return p;
}

} // namespace dk3do
