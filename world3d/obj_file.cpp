// ".3do" models: the five chunks read into blocks, the primitive records measured and
// made into primitives, their offsets, indexes and names resolved against what was read,
// and the external models referenced through the cache.
#include "world3d/world3d_local.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr uint32_t ID_3DO3 = VIFF_ID('3', 'D', 'O', '3');
constexpr uint32_t ID_PREP = VIFF_ID('P', 'R', 'E', 'P');
constexpr uint32_t ID_NORM = VIFF_ID('N', 'O', 'R', 'M');
constexpr uint32_t ID_STRN = VIFF_ID('S', 'T', 'R', 'N');
constexpr uint32_t ID_HAND = VIFF_ID('H', 'A', 'N', 'D');
constexpr uint32_t ID_PRIM = VIFF_ID('P', 'R', 'I', 'M');

// How deep primitives may nest inside one model, so that drawing stays within the stack.
constexpr int32_t MAX_NESTING = 256;

// Put together byte by byte, lowest first, because primitive fields start at odd offsets such as 5
// and 9. The bytes 2C 01 00 00 give 300.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Handed to each reader through viffParseContainer. The primitive block stays here and not in the
// model, since it is needed only until the fix-ups are done.
struct ReadContext {
    Obj3d* model;
    uint8_t* prim = nullptr;
    int32_t primSize = 0;
    bool seen[5] = {};
};

// Reads one chunk's data into a new block; a chunk whose size is no whole number of
// records, or a second chunk of the kind, is refused.
bool readBlock(file_tag* f, const char* name, int32_t recordSize, bool* seen, uint8_t** out,
               int32_t* size) {
    uint32_t id, word;
    int32_t n;
    if (!viffReadChunkHeader(&id, &word, &n, f)) {
        DebugPrintf("viffReadChunkHeader() failed in Obj3d::%s()\n", name);
        return false;
    }
    if (*seen || n < 0 || n % recordSize) {
        DebugPrintf("Invalid chunk in Obj3d::%s()\n", name);
        return false;
    }
    *seen = true;
    // The spare byte keeps an empty chunk from asking malloc for nothing, where a null result
    // would look like a failure, and gives readSTRN room for its terminator. On success the caller
    // owns the block.
    uint8_t* b = static_cast<uint8_t*>(malloc(size_t(n) + 1));
    if (!b) {
        DebugPrintf("Out of memory in Obj3d::%s()\n", name);
        return false;
    }
    if (n && !libfileReadExact(f, b, uint32_t(n))) {
        DebugPrintf("libfileReadExact() failed in Obj3d::%s()\n", name);
        free(b);
        return false;
    }
    *out = b;
    *size = n;
    return true;
}

// Builds each vertex from the last three words of its 16-byte record; the first word is not read.
// The vertices are converted copies, so the raw block is freed here.
bool readPREP(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    ReadContext* r = static_cast<ReadContext*>(c);
    uint8_t* b;
    int32_t n;
    if (!readBlock(f, "readPREP", 16, &r->seen[0], &b, &n)) return false;
    Obj3d* m = r->model;
    m->vertexCount = n / 16;
    m->vertices =
        static_cast<SourceVertex*>(calloc(size_t(m->vertexCount) + 1, sizeof(SourceVertex)));
    if (!m->vertices) {
        DebugPrintf("Out of memory in Obj3d::readPREP()\n");
        free(b);
        m->vertexCount = 0;
        return false;
    }
    for (int32_t i = 0; i < m->vertexCount; ++i) {
        const uint8_t* p = b + 16 * i;
        m->vertices[i] = SourceVertex{nullptr, Fixed16(get32(p + 4)), Fixed16(get32(p + 8)),
                                      Fixed16(get32(p + 12))};
    }
    free(b);
    return true;
}

bool readNORM(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    ReadContext* r = static_cast<ReadContext*>(c);
    uint8_t* b;
    int32_t n;
    if (!readBlock(f, "readNORM", 16, &r->seen[1], &b, &n)) return false;
    Obj3d* m = r->model;
    m->normalCount = n / 16;
    m->normals =
        static_cast<SourceNormal*>(calloc(size_t(m->normalCount) + 1, sizeof(SourceNormal)));
    if (!m->normals) {
        DebugPrintf("Out of memory in Obj3d::readNORM()\n");
        free(b);
        m->normalCount = 0;
        return false;
    }
    for (int32_t i = 0; i < m->normalCount; ++i) {
        const uint8_t* p = b + 16 * i;
        m->normals[i] =
            SourceNormal{0, Fixed16(get32(p + 4)), Fixed16(get32(p + 8)), Fixed16(get32(p + 12))};
    }
    free(b);
    return true;
}

bool readSTRN(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    ReadContext* r = static_cast<ReadContext*>(c);
    uint8_t* b;
    int32_t n;
    if (!readBlock(f, "readSTRN", 1, &r->seen[2], &b, &n)) return false;
    b[n] = 0; // a name running to the block's end stops there
    r->model->strings = reinterpret_cast<char*>(b);
    r->model->stringSize = n;
    return true;
}

bool readHAND(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    ReadContext* r = static_cast<ReadContext*>(c);
    uint8_t* b;
    int32_t n;
    if (!readBlock(f, "readHAND", 8, &r->seen[3], &b, &n)) return false;
    r->model->handles = b;
    r->model->handleCount = n / 8;
    return true;
}

bool readPRIM(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    ReadContext* r = static_cast<ReadContext*>(c);
    uint8_t* b;
    int32_t n;
    if (!readBlock(f, "readPRIM", 1, &r->seen[4], &b, &n)) return false;
    r->prim = b;
    r->primSize = n;
    return true;
}

// Refuses a graph of primitives that contains itself or nests too deep.
bool checkGraph(const std::vector<std::vector<int32_t>>& edges) {
    // A depth-first walk with its own stack, so that a long chain in a file cannot use up the
    // program's stack before it is refused. A record's depth is 0 without children and otherwise
    // one more than its deepest child's, so a chain of 257 records reaches 256 and passes, and one
    // of 258 is refused.
    const size_t n = edges.size();
    std::vector<uint8_t> state(n, 0); // 0 new, 1 on the path, 2 done
    std::vector<int32_t> depth(n, 0);
    struct Step {
        int32_t node;
        size_t next;
    };
    std::vector<Step> stack;
    for (size_t start = 0; start < n; ++start) {
        if (state[start]) continue;
        stack.push_back({int32_t(start), 0});
        state[start] = 1;
        while (!stack.empty()) {
            Step& s = stack.back();
            const std::vector<int32_t>& out = edges[s.node];
            if (s.next < out.size()) {
                const int32_t child = out[s.next++];
                // A child still on the path closes a loop, a record naming itself included. A
                // child already done is merely shared by several parents, which is allowed, and it
                // is not walked again.
                if (state[child] == 1) return false;
                if (state[child] == 0) {
                    state[child] = 1;
                    // This may move the stack's storage, so s must not be used after it; the
                    // continue below fetches the top afresh.
                    stack.push_back({child, 0});
                }
                continue;
            }
            int32_t d = 0;
            for (int32_t child : out) d = std::max(d, depth[child] + 1);
            depth[s.node] = d;
            state[s.node] = 2;
            stack.pop_back();
            if (d > MAX_NESTING) return false;
        }
    }
    return true;
}

// Works in passes, because a record may refer to one further on: the offsets are measured, an
// object is made for each, and then each is fixed up against the others. The graph is checked
// before the root is set.
bool doFixups(Obj3d* m, const uint8_t* block, int32_t size, ObjLoadCallback callback) {
    ObjModelData* data = m->data;
    if (size < 4) {
        DebugPrintf("Invalid primitive block in Obj3d::DoFixups()\n");
        return false;
    }
    // Measure every record first, so that children can be found by offset.
    std::vector<int32_t> offsets;
    // Records follow the root word without gaps. The shortest known kind takes 9 bytes, so each
    // step moves forward and the offsets come out ascending, which Child() relies on.
    for (int32_t at = 4; at < size;) {
        const int32_t n = objRecordSize(block, size, at);
        if (n == OBJ_SIZE_UNKNOWN) {
            DebugPrintf("Attempt to fixup unknown primitive (type %d)\n",
                        int32_t(int8_t(block[at])));
            return false;
        }
        if (n < 0) {
            DebugPrintf("Primitive record runs past the block in Obj3d::DoFixups()\n");
            return false;
        }
        offsets.push_back(at);
        at += n;
    }
    data->records.reserve(offsets.size());
    for (int32_t at : offsets) {
        ObjPrimitive* p = objCreate(int8_t(block[at]), &data->arena);
        if (!p) {
            DebugPrintf("Out of memory in Obj3d::DoFixups()\n");
            return false;
        }
        data->records.push_back(p);
    }
    data->end.model = m;
    std::vector<std::vector<int32_t>> edges(offsets.size());
    ObjFixup f{m, callback, block, size, 0, 0, 0, &offsets, &edges, &data->arena};
    for (size_t i = 0; i < offsets.size(); ++i) {
        f.at = offsets[i];
        f.size = objRecordSize(block, size, f.at);
        f.index = int32_t(i);
        ObjPrimitive* p = data->records[i];
        if (!p->Fixup(f)) return false;
        p->flags = uint8_t(block[f.at + 4] & ~3u);
        // Destroy releases just this many records. A Fixup() that fails is not counted, so it has
        // to give back what it took itself, as ObjMATERIAL::Fixup does with its texture.
        data->fixedUp = int32_t(i + 1);
    }
    if (!checkGraph(edges)) {
        DebugPrintf("Primitive references loop or nest too deep in Obj3d::DoFixups()\n");
        return false;
    }
    // The root word is the block's first; read as a child of no record.
    f.at = 0;
    // With at below 4, Child() adds no edge, as the root word belongs to no record. A word of -1
    // gives the null object, so a successful pass leaves the root non-null.
    if (!f.Child(0, &data->root)) return false;
    return true;
}

// The external references of the block, in order.
bool fixupExterns(Obj3d* m, ObjLoadCallback callback) {
    // Runs after doFixups, when every external record has its name. The callback sees each one
    // first and may stop the load by returning false. References taken up to then stay in their
    // records, where Destroy finds and releases them.
    for (int32_t i = 0; i < m->data->fixedUp; ++i) {
        ObjPrimitive* p = m->data->records[i];
        if (p->Type() != OBJ_EXTERN) continue;
        ObjEXTERN* e = static_cast<ObjEXTERN*>(p);
        if (callback && !callback(e, e->name)) return false;
        void* out = nullptr;
        if (!objReferenceName(&out, OBJREF_MODEL, e->name, "", 63, "ObjEXTERN::Fixup"))
            return false;
        e->model = static_cast<Obj3d*>(out);
    }
    return true;
}

} // namespace

// ---- the arena ----

void* ObjArena::Allocate(size_t size, size_t align) {
    // Rounds up to the alignment, which must be a power of two for the mask to work: 13 with an
    // alignment of 8 gives 16.
    size_t at = (used_ + align - 1) & ~(align - 1);
    // What does not fit opens a new chunk and leaves the rest of the old one unused. Older chunks
    // are neither moved nor freed before the arena goes, so pointers into them stay valid.
    if (chunks_.empty() || at + size > capacity_) {
        const size_t cap = std::max<size_t>(size + align, 64 * 1024);
        char* c = static_cast<char*>(malloc(cap));
        if (!c) return nullptr;
        chunks_.push_back(c);
        capacity_ = cap;
        used_ = 0;
        at = (reinterpret_cast<uintptr_t>(c) % align)
                 ? align - reinterpret_cast<uintptr_t>(c) % align
                 : 0;
    }
    void* p = chunks_.back() + at;
    used_ = at + size;
    return p;
}

// Frees the memory without running destructors of what was made in it, so references held by the
// records have to be released first, as Obj3d::Destroy does.
ObjArena::~ObjArena() {
    for (char* c : chunks_) free(c);
}

// ---- the fix-up context ----

int32_t ObjFixup::I32(int32_t offset) const {
    return int32_t(get32(block + at + offset));
}

uint16_t ObjFixup::U16(int32_t offset) const {
    const uint8_t* p = block + at + offset;
    return uint16_t(p[0] | p[1] << 8);
}

// Gives an object on success, not null: -1 becomes the shared null object, and the block's size
// becomes the end object of this model.
bool ObjFixup::Child(int32_t offset, ObjPrimitive** out) {
    const int32_t o = I32(offset);
    ObjModelData* data = model->data;
    if (o == -1) {
        *out = objNull();
        return true;
    }
    if (o == blockSize) {
        *out = &data->end;
        return true;
    }
    // An offset has to match a record's start exactly. With records at 4 and 21, an offset of 10
    // finds 21, differs from it and is refused.
    auto it = std::lower_bound(offsets->begin(), offsets->end(), o);
    if (it == offsets->end() || *it != o) {
        DebugPrintf("Child offset %d is no record in Obj3d::DoFixups()\n", o);
        return false;
    }
    const int32_t i = int32_t(it - offsets->begin());
    *out = data->records[size_t(i)];
    if (at >= 4) (*edges)[size_t(index)].push_back(i);
    return true;
}

bool ObjFixup::Vertex(int32_t offset, SourceVertex** out) {
    const int32_t i = I32(offset);
    if (i < 0 || i >= model->vertexCount) {
        DebugPrintf("Vertex index %d out of range in Obj3d::DoFixups()\n", i);
        return false;
    }
    *out = &model->vertices[i];
    return true;
}

bool ObjFixup::Normal(int32_t offset, SourceNormal** out) {
    const int32_t i = I32(offset);
    if (i < 0 || i >= model->normalCount) {
        DebugPrintf("Normal index %d out of range in Obj3d::DoFixups()\n", i);
        return false;
    }
    *out = &model->normals[i];
    return true;
}

bool ObjFixup::Name(int32_t offset, const char** out) {
    const int32_t o = I32(offset);
    // The name must have its zero byte inside the string block, so that users may treat the
    // pointer as a C string.
    if (o < 0 || o >= model->stringSize ||
        !memchr(model->strings + o, 0, size_t(model->stringSize - o))) {
        DebugPrintf("Name offset %d out of range in Obj3d::DoFixups()\n", o);
        return false;
    }
    *out = model->strings + o;
    return true;
}

// ---- the model ----

ObjPrimitive* Obj3d::Root() {
    return data ? data->root : nullptr;
}

void Obj3d::Draw(Clipper* clipper, int32_t mode) {
    if (ObjPrimitive* r = Root()) r->Draw(clipper, mode);
}

void Obj3d::Destroy(Obj3d* m) {
    if (!m) return;
    if (m->data) {
        // Releasing comes before the delete, since the records live in the arena that goes with
        // the data. Counting by fixedUp lets this also clear up a model whose load stopped
        // halfway.
        for (int32_t i = 0; i < m->data->fixedUp; ++i) m->data->records[i]->Release();
        delete m->data;
    }
    free(m->vertices);
    free(m->normals);
    free(m->handles);
    free(m->strings);
    delete m;
}

bool Obj3d::Load(Obj3d** out, const char* path, ObjLoadCallback callback) {
    *out = nullptr;
    file_tag* f = nullptr;
    if (!path || !libfileOpenRead(&f, path)) {
        DebugPrintf("libfileOpenRead() failed in Obj3d::Load(%s)\n", path ? path : "");
        return false;
    }
    Obj3d* m = new (std::nothrow) Obj3d;
    ObjModelData* data = m ? new (std::nothrow) ObjModelData : nullptr;
    if (!data) {
        DebugPrintf("Out of memory in Obj3d::Load(%s)\n", path);
        delete m;
        libfileClose(f);
        return false;
    }
    m->data = data;
    ReadContext r{m};
    uint32_t id, word;
    int32_t size;
    // The readers store what they find and the references are resolved after the parse, so the
    // primitives may come before the vertices, normals and names they use.
    const viffParseEntry list[] = {
        {ID_PREP, readPREP}, {ID_NORM, readNORM}, {ID_STRN, readSTRN},
        {ID_HAND, readHAND}, {ID_PRIM, readPRIM},
    };
    bool ok = false;
    if (!viffPeekChunkHeader(&id, &word, &size, f))
        DebugPrintf("viffPeekChunkHeader() failed in Obj3d::Read()\n");
    else if (id != ID_3DO3)
        DebugPrintf("Invalid file type in Obj3d::Read()\n");
    else if (!viffParseContainer(&r, list, 5, f))
        DebugPrintf("viffParseContainer() failed in Obj3d::Read()\n");
    else if (r.prim && !doFixups(m, r.prim, r.primSize, callback))
        DebugPrintf("DoFixups() failed in Obj3d::Read()\n");
    else if (r.prim && !fixupExterns(m, callback))
        DebugPrintf("FixupExterns() failed in Obj3d::Read()\n");
    else
        ok = true;
    // The raw records go on success too, so a Fixup() must copy whatever it needs from them, as
    // ObjMATERIAL does with its pairs.
    free(r.prim);
    libfileClose(f);
    if (!ok) {
        DebugPrintf("Obj3d::Read() failed in Obj3d::Load()\n");
        Destroy(m);
        return false;
    }
    *out = m;
    return true;
}
