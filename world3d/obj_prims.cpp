// The primitive kinds that order, select, transform and colour what they hold, the
// polygon and line, and the measuring of file records by kind.
#include "world3d/world3d_local.h"

#include <stdio.h>
#include <string.h>

#include <bit>

// Maps a colour index to the one drawn. It starts as the identity through s_remapStart;
// ObjMATERIAL::Draw changes entries around its child and puts them back.
uint8_t g_remap[256];
// A class of 32 or more lies outside both 32-bit masks, so what is drawn under no material with a
// class appears whatever the masks hold.
int32_t g_renderClass = 256;
int32_t g_externDepth = 0;
// Bit n lets materials drawn with class n draw their children; renderFlags does the same for
// sprites under class n.
uint32_t renderClassMask = 0xFFFFFFFFu;
uint32_t renderFlags = 0xFFFFFFFFu;
FlagHook g_flagHook = {};

namespace {

struct RemapStart {
    RemapStart() {
        for (int i = 0; i < 256; ++i) g_remap[i] = uint8_t(i);
    }
} s_remapStart;

// One null object serves all models and is recognised by its address, as in ObjMATERIAL::Draw. It
// lies in no arena and must not be freed.
ObjNULL s_null;

// How deep external models may nest when drawn.
constexpr int32_t MAX_EXTERN_DEPTH = 16;
// Polygons hold at most this many vertices.
constexpr int32_t MAX_POLY_VERTICES = 64;

uint32_t word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

ObjPrimitive* objNull(void) {
    return &s_null;
}

bool ObjNULL::Fixup(ObjFixup&) {
    return false; // file records of the null kind are refused
}

// Reads just the fields that decide the length, each after checking that it lies in the block. A
// Fixup() can then read its measured record without further bounds checks.
int32_t objRecordSize(const uint8_t* block, int32_t blockSize, int32_t at) {
    const int64_t left = int64_t(blockSize) - at;
    if (left < 5) return OBJ_SIZE_OVERRUN;
    const uint8_t* r = block + at;
    auto count = [&](int32_t offset, int64_t* n) {
        if (offset + 4 > left) return false;
        *n = int32_t(word(r + offset));
        return *n >= 0;
    };
    int64_t size = 0, n = 0;
    switch (r[0]) {
    case OBJ_POLY:
    case OBJ_LINE: {
        if (!count(13, &n)) return OBJ_SIZE_OVERRUN;
        // Each set bit adds a word per vertex. A triangle with flags 3 takes 17 + 4 * 3 * 3 = 53
        // bytes. Lines have no normals, hence the narrower mask.
        const uint32_t flags = word(r + 5) & (r[0] == OBJ_POLY ? 7u : 3u);
        size = 17 + 4 * n * (1 + std::popcount(flags));
        break;
    }
    case OBJ_PATCHMAP: size = 17; break;
    case OBJ_LIST:
    case OBJ_DATA:
        if (!count(5, &n)) return OBJ_SIZE_OVERRUN;
        size = 9 + 4 * n;
        break;
    case OBJ_MATERIAL: {
        if (left < 13) return OBJ_SIZE_OVERRUN;
        // Two bytes a pair, padded to an even number of pairs, then a word per set flag: 3 pairs
        // with flags 5 take 13 + 8 + 8 = 29 bytes.
        const uint32_t flags = uint32_t(r[9] | r[10] << 8) & 31u;
        const int64_t pairs = r[11] | r[12] << 8;
        size = 13 + 2 * (pairs + (pairs & 1)) + 4 * std::popcount(flags);
        break;
    }
    case OBJ_FACE: size = 29; break;
    case OBJ_FACE2:
    case OBJ_BSPN: size = 33; break;
    case OBJ_BSP2: size = 41; break;
    case OBJ_BSPF:
    case OBJ_BSPA:
    case OBJ_DYNAMIC:
    case OBJ_TRANSFORM: size = 37; break;
    case OBJ_GROUP:
        if (!count(9, &n)) return OBJ_SIZE_OVERRUN;
        size = 13 + 4 * n;
        break;
    case OBJ_EXTERN: size = 13; break;
    case OBJ_FLUSH: size = 21; break;
    case OBJ_OPERATION:
        if (!count(17, &n)) return OBJ_SIZE_OVERRUN;
        size = 21 + 8 * n;
        break;
    default: return OBJ_SIZE_UNKNOWN;
    }
    return size <= left ? int32_t(size) : OBJ_SIZE_OVERRUN;
}

// A kind has to be listed here and in objRecordSize alike. Unknown ones are refused there first,
// which is why doFixups reads a null from here as lack of memory.
ObjPrimitive* objCreate(int32_t type, ObjArena* a) {
    switch (type) {
    case OBJ_POLY: return a->Make<ObjPOLY>();
    case OBJ_PATCHMAP: return a->Make<ObjPATCHMAP>();
    case OBJ_LIST: return a->Make<ObjLIST>();
    case OBJ_MATERIAL: return a->Make<ObjMATERIAL>();
    case OBJ_FACE: return a->Make<ObjFACE>();
    case OBJ_FACE2: return a->Make<ObjFACE2>();
    case OBJ_BSP2: return a->Make<ObjBSP2>();
    case OBJ_BSPF: return a->Make<ObjBSPF>();
    case OBJ_BSPA: return a->Make<ObjBSPA>();
    case OBJ_BSPN: return a->Make<ObjBSPN>();
    case OBJ_GROUP: return a->Make<ObjGROUP>();
    case OBJ_DYNAMIC: return a->Make<ObjDYNAMIC>();
    case OBJ_EXTERN: return a->Make<ObjEXTERN>();
    case OBJ_FLUSH: return a->Make<ObjFLUSH>();
    case OBJ_DATA: return a->Make<ObjDATA>();
    case OBJ_OPERATION: return a->Make<ObjOperation>();
    case OBJ_TRANSFORM: return a->Make<ObjTRANSFORM>();
    case OBJ_LINE: return a->Make<ObjLINE>();
    default: return nullptr;
    }
}

bool objReferenceName(void** out, int32_t type, const char* name, const char* extension,
                      size_t limit, const char* caller) {
    char buffer[64];
    // The caller's limit leaves room for its extension: 59 characters and .mip fill 63 of the 64
    // bytes, and the terminator takes the last. On success the caller holds a reference, to be
    // given back with the same type.
    const size_t n = strlen(name);
    // Names become file names: plain base names in the model's folder, within the buffer.
    if (n > limit || n + strlen(extension) >= sizeof buffer) {
        DebugPrintf("Name too long in %s()\n", caller);
        return false;
    }
    memcpy(buffer, name, n);
    memcpy(buffer + n, extension, strlen(extension) + 1);
    if (!vxIsPlainName(buffer)) {
        DebugPrintf("Name \"%s\" is no plain file name in %s()\n", buffer, caller);
        return false;
    }
    return ObjReference::ReferenceByName(out, type, buffer, nullptr);
}

// ---- polygons and lines ----

bool ObjPOLY::Fixup(ObjFixup& f) {
    // A fixed part of 17 bytes is followed by the vertices and an array for each flag set, in the
    // order of the bits. One running offset reads them, so the order of these steps is the file's
    // layout.
    polyFlags = f.U32(5);
    colour = f.U32(9);
    count = f.I32(13);
    if (count > MAX_POLY_VERTICES) {
        DebugPrintf("Polygon of %d vertices in ObjPOLY::Fixup()\n", count);
        return false;
    }
    vertices = f.arena->Array<SourceVertex*>(count);
    int32_t o = 17;
    for (int32_t i = 0; i < count; ++i, o += 4)
        if (!vertices || !f.Vertex(o, &vertices[i])) return false;
    if (polyFlags & 1) {
        texels = f.arena->Array<uint32_t>(count);
        for (int32_t i = 0; i < count; ++i, o += 4) texels[i] = f.U32(o);
    }
    if (polyFlags & 2) {
        colours = f.arena->Array<uint32_t>(count);
        for (int32_t i = 0; i < count; ++i, o += 4) colours[i] = f.U32(o);
    }
    if (polyFlags & 4) {
        normals = f.arena->Array<SourceNormal*>(count);
        for (int32_t i = 0; i < count; ++i, o += 4)
            if (!f.Normal(o, &normals[i])) return false;
    }
    return count == 0 || ((!(polyFlags & 1) || texels) && (!(polyFlags & 2) || colours));
}

int32_t ObjPOLY::Size() const {
    return 17 + 4 * count * (1 + std::popcount(polyFlags & 7u));
}

void ObjPOLY::Draw(Clipper* k, int32_t mode) {
    if (mode == 1) DebugPrintf("Cannot DRAW_OUTLINE yet...\n");
    if (mode != 0 || count <= 0) return;
    uint32_t f = 0;
    // Texture is used only if the polygon has texels, the class allows it and a mip is current;
    // otherwise the bit for it stays clear.
    if ((polyFlags & 1) && renderClassTextured() && mipGetCurrent()) f = 4;
    // The accelerated case also gets vertex colours and normals, so polyFlags 7 with a texture
    // gives f = 7; without acceleration it gives 4.
    if (g_w3dAccelerated) {
        if (polyFlags & 2) f |= 1;
        if (polyFlags & 4) f |= 2;
    }
    uint32_t c;
    // Without bit 8 the colour is an index and goes through g_remap. With it the colour is passed
    // on as it is, which is done only when accelerated; otherwise the polygon is left out.
    if (!(polyFlags & 8))
        c = g_remap[colour & 0xFF];
    else if (g_w3dAccelerated)
        c = colour;
    else
        return;
    k->DrawPolygon(f, count, vertices, texels, colours, normals, c);
}

bool ObjLINE::Fixup(ObjFixup& f) {
    lineFlags = f.U32(5);
    colour = f.U32(9);
    count = f.I32(13);
    vertices = f.arena->Array<SourceVertex*>(count);
    int32_t o = 17;
    for (int32_t i = 0; i < count; ++i, o += 4)
        if (!vertices || !f.Vertex(o, &vertices[i])) return false;
    if (lineFlags & 1) {
        texels = f.arena->Array<uint32_t>(count);
        for (int32_t i = 0; i < count; ++i, o += 4) texels[i] = f.U32(o);
    }
    if (lineFlags & 2) {
        colours = f.arena->Array<uint32_t>(count);
        for (int32_t i = 0; i < count; ++i, o += 4) colours[i] = f.U32(o);
    }
    return true;
}

int32_t ObjLINE::Size() const {
    return 17 + 4 * count * (1 + std::popcount(lineFlags & 3u));
}

void ObjLINE::Draw(Clipper* k, int32_t mode) {
    if (mode != 0 || count < 2) return;
    const uint32_t c = lineFlags & 8 ? colour : g_remap[colour & 0xFF];
    k->DrawLine(vertices[0], vertices[1], c);
}

// ---- containers ----

bool ObjLIST::Fixup(ObjFixup& f) {
    count = f.I32(5);
    children = f.arena->Array<ObjPrimitive*>(count);
    for (int32_t i = 0; i < count; ++i)
        if (!children || !f.Child(9 + 4 * i, &children[i])) return false;
    return true;
}

void ObjLIST::Draw(Clipper* k, int32_t mode) {
    for (int32_t i = 0; i < count; ++i) children[i]->Draw(k, mode);
}

bool ObjLIST::Visit(ObjVisitor& v) {
    for (int32_t i = 0; i < count; ++i) v.Visit(children[i]);
    return true;
}

ObjPrimitive* ObjLIST::Item(ObjPrimitive* list, int32_t i) {
    if (!list || list->Type() != OBJ_LIST) return nullptr;
    ObjLIST* l = static_cast<ObjLIST*>(list);
    return i >= 0 && i < l->count ? l->children[i] : nullptr;
}

bool ObjGROUP::Fixup(ObjFixup& f) {
    // The chosen item has its own reference in the record, apart from the items. Those are read
    // although Draw does not use them: Item() serves them, and their edges put them under the loop
    // check.
    if (!f.Child(5, &selected)) return false;
    count = f.I32(9);
    items = f.arena->Array<ObjPrimitive*>(count);
    for (int32_t i = 0; i < count; ++i)
        if (!items || !f.Child(13 + 4 * i, &items[i])) return false;
    return true;
}

void ObjGROUP::Draw(Clipper* k, int32_t mode) {
    if (selected) selected->Draw(k, mode);
}

bool ObjGROUP::Visit(ObjVisitor& v) {
    if (selected) v.Visit(selected);
    return true;
}

ObjPrimitive* ObjGROUP::Item(ObjPrimitive* group, int32_t i) {
    if (!group || group->Type() != OBJ_GROUP) return nullptr;
    ObjGROUP* g = static_cast<ObjGROUP*>(group);
    return i >= 0 && i < g->count ? g->items[i] : nullptr;
}

bool ObjDATA::Fixup(ObjFixup& f) {
    count = f.I32(5);
    values = f.arena->Array<int32_t>(count);
    for (int32_t i = 0; i < count; ++i) values[i] = f.I32(9 + 4 * i);
    return count == 0 || values;
}

bool ObjFLUSH::Fixup(ObjFixup& f) {
    distanceFrom = f.I32(5);
    lateralFrom = f.I32(9);
    distanceTo = f.I32(13);
    lateralTo = f.I32(17);
    return true;
}

void ObjFLUSH::Draw(Clipper* k, int32_t) {
    drawQueueFlushWindow(k, distanceFrom, distanceTo, lateralFrom, lateralTo);
}

// ---- transforms ----

bool ObjDYNAMIC::Fixup(ObjFixup& f) {
    x = f.I32(5), y = f.I32(9), z = f.I32(13);
    a1 = f.U32(17), a2 = f.U32(21), a3 = f.U32(25);
    scale = f.I32(29);
    return f.Child(33, &child);
}

void ObjDYNAMIC::Draw(Clipper* k, int32_t mode) {
    // The pop runs on both results, so viewPushObject has to leave a matrix pushed even when it
    // returns false. False leaves out the child alone.
    if (viewPushObject(x, y, z, a1, a2, a3, scale)) child->Draw(k, mode);
    viewPopMatrix();
}

bool ObjDYNAMIC::Visit(ObjVisitor& v) {
    v.Visit(child);
    return true;
}

bool ObjDYNAMIC::Create(ObjDYNAMIC** out) {
    *out = new (std::nothrow) ObjDYNAMIC;
    if (!*out) return false;
    (*out)->child = objNull();
    return true;
}

// ---- external models ----

bool ObjEXTERN::Fixup(ObjFixup& f) {
    // Only the name and word are noted here; fixupExterns attaches the model once all records are
    // done. The mark tells Release() that the model is a reference from the cache.
    fromFile = true;
    word = f.I32(9);
    return f.Name(5, &name);
}

void ObjEXTERN::Release() {
    if (model && fromFile) ObjReference::Release(OBJREF_MODEL, model);
    model = nullptr;
}

void ObjEXTERN::Draw(Clipper* k, int32_t mode) {
    // The depth is counted across models because checkGraph sees one model at a time, and a loop
    // running through several would pass it. Sixteen levels are drawn; the next one returns at
    // once.
    if (!model || g_externDepth >= MAX_EXTERN_DEPTH) return;
    ++g_externDepth;
    model->Draw(k, mode);
    --g_externDepth;
}

bool ObjEXTERN::Visit(ObjVisitor& v) {
    if (model && model->Root()) v.Visit(model->Root());
    return true;
}

bool ObjEXTERN::Create(ObjEXTERN** out) {
    *out = new (std::nothrow) ObjEXTERN;
    return *out != nullptr;
}

void staticObjRefDestroy(void* reference) {
    // At exit the records only let go of what they point at; the cache's own nodes are
    // freed with the program.
    ObjPrimitive* p = static_cast<ObjPrimitive*>(reference);
    if (p && p->Type() == OBJ_EXTERN) static_cast<ObjEXTERN*>(p)->model = nullptr;
}

void ObjEND::Draw(Clipper*, int32_t) {
    DebugPrintf("Attempt to draw unknown primitive type %d\n", -1);
}

// ---- materials ----

bool ObjMATERIAL::Fixup(ObjFixup& f) {
    if (!f.Child(5, &child)) return false;
    materialFlags = f.U16(9);
    pairCount = f.U16(11);
    // Draw saves the replaced entries in an array of MAX_PAIRS, so no file may hold more.
    if (pairCount > MAX_PAIRS) {
        DebugPrintf("Too many remap pairs in ObjMATERIAL::Fixup()\n");
        return false;
    }
    pairs = f.arena->Array<uint8_t>(2 * pairCount);
    if (pairCount && !pairs) return false;
    if (pairCount) memcpy(pairs, f.block + f.at + 13, size_t(2 * pairCount));
    // The pairs are padded to an even number: after 3 of them the next word starts at 13 + 8 = 21.
    // From there each set flag takes a word, in the order of the bits, so o has to move on for
    // each.
    int32_t o = 13 + 2 * (pairCount + (pairCount & 1));
    const char* mipName = nullptr;
    const char* cmapName = nullptr;
    if (materialFlags & 1) {
        if (!f.Name(o, &mipName)) return false;
        o += 4;
    }
    if (materialFlags & 2) {
        if (!f.Name(o, &cmapName)) return false;
        o += 4;
    }
    if (materialFlags & 4) renderClass = f.I32(o), o += 4;
    if (materialFlags & 8) slot8 = f.I32(o), o += 4;
    if (materialFlags & 16) slot16 = f.I32(o), o += 4;
    // Without a rasteriser (a race nobody sees) nothing is drawn: the model loads without
    // its textures and colormaps, which only a rasteriser can read.
    if (!g_rasterProcs.mipLoad) mipName = nullptr;
    if (!g_rasterProcs.colormapLoad) cmapName = nullptr;
    if (mipName) {
        void* m = nullptr;
        if (!objReferenceName(&m, OBJREF_MIP, mipName, ".mip", 59, "ObjMATERIAL::FixupMip")) {
            DebugPrintf("ObjReference::Reference(%s) failed in ObjMATERIAL::FixupMip()", mipName);
            DebugPrintf("FixupMip() failed in ObjMATERIAL::Fixup()\n");
            return false;
        }
        texture = static_cast<Mip*>(m);
    }
    if (cmapName) {
        void* c = nullptr;
        if (!objReferenceName(&c, OBJREF_COLORMAP, cmapName, "", 63, "ObjMATERIAL::FixupCmap")) {
            DebugPrintf("ObjReference::Reference() failed in ObjMATERIAL::FixupCmap()\n");
            DebugPrintf("FixupCmap() failed in ObjMATERIAL::Fixup()\n");
            // A failed Fixup() is not counted in fixedUp and gets no Release(), so the texture
            // taken above goes back here.
            if (texture) ObjReference::Release(OBJREF_MIP, texture);
            texture = nullptr;
            return false;
        }
        colormap = static_cast<Colormap*>(c);
    }
    return true;
}

void ObjMATERIAL::Release() {
    if (runtime) return;
    if (texture) ObjReference::Release(OBJREF_MIP, texture);
    if (colormap) ObjReference::Release(OBJREF_COLORMAP, colormap);
    texture = nullptr;
    colormap = nullptr;
}

int32_t ObjMATERIAL::Size() const {
    return 13 + 2 * (pairCount + (pairCount & 1)) + 4 * std::popcount(materialFlags & 31u);
}

ObjMATERIAL::~ObjMATERIAL() {
    if (ownsPairs) delete[] pairs;
}

void ObjMATERIAL::Draw(Clipper* k, int32_t mode) {
    FlagHook& h = g_flagHook;
    // The hook's material becomes the child of the first material drawn that has class 26 itself
    // and a child to replace. The old child is kept in the hook, and inserted stops a second
    // insertion. The swap outlasts this call.
    if (h.material && !h.inserted && child != objNull() && (materialFlags & 4) &&
        renderClass == 26) {
        h.inserted = true;
        h.under = this;
        h.oldChild = child;
        child = h.material;
    }
    const int32_t savedClass = g_renderClass;
    // Without a class of its own the material keeps the one around it, for the test below and for
    // what lies under it.
    if (materialFlags & 4) g_renderClass = renderClass;
    const int32_t cls = g_renderClass;
    if (cls >= 32 || (renderClassMask >> cls) & 1) {
        uint8_t saved[MAX_PAIRS];
        const int32_t n = pairCount < MAX_PAIRS ? pairCount : MAX_PAIRS;
        // Entries are replaced in order, and a later pair for the same colour wins. With 5 to 9
        // and then 5 to 7 on the identity table, saved holds 5 and 9 and the entry ends at 7;
        // going backwards restores 9, then 5.
        for (int32_t i = 0; i < n; ++i) {
            saved[i] = g_remap[pairs[2 * i]];
            g_remap[pairs[2 * i]] = pairs[2 * i + 1];
        }
        Colormap* oldMap = nullptr;
        Mip* oldMip = nullptr;
        if (materialFlags & 2) {
            oldMap = colormapGetCurrent();
            colormapSetCurrent(colormap);
        }
        // A null texture is set too, so that a material loaded without its texture does not show
        // that of the material around it.
        if (materialFlags & 1) {
            oldMip = mipGetCurrent();
            mipSetCurrent(texture);
        }
        child->Draw(k, mode);
        if (materialFlags & 2) colormapSetCurrent(oldMap);
        if (materialFlags & 1) mipSetCurrent(oldMip);
        // Backwards, so that a colour remapped twice gets its first value back.
        for (int32_t i = n - 1; i >= 0; --i) g_remap[pairs[2 * i]] = saved[i];
    }
    g_renderClass = savedClass;
}

bool ObjMATERIAL::Visit(ObjVisitor& v) {
    v.Visit(child);
    return true;
}

bool ObjMATERIAL::Create(ObjMATERIAL** out, int32_t pairs, bool withTexture, bool withRenderClass,
                         bool withColormap) {
    *out = nullptr;
    if (pairs < 0 || pairs > MAX_PAIRS) return false;
    ObjMATERIAL* m = new (std::nothrow) ObjMATERIAL;
    if (!m) return false;
    m->runtime = true;
    m->child = objNull();
    m->pairCount = pairs;
    if (pairs) {
        m->pairs = new (std::nothrow) uint8_t[size_t(2 * pairs)]();
        if (!m->pairs) {
            delete m;
            return false;
        }
        m->ownsPairs = true;
    }
    m->materialFlags = uint16_t((withTexture ? 1 : 0) | (withRenderClass ? 4 : 0));
    // The flag follows the allocation: if that fails the material is still returned, without a
    // colormap, and the caller can tell from the flag.
    if (withColormap && colormapAlloc(&m->colormap)) m->materialFlags |= 2;
    *out = m;
    return true;
}

void ObjMATERIAL::Free(ObjMATERIAL* m) {
    if (!m) return;
    // Frees the colormap held at this time, but not the texture, which stays with whoever set it.
    if (m->runtime && (m->materialFlags & 2) && m->colormap) colormapFree(m->colormap);
    delete m;
}

void ObjMATERIAL::GetRemapPair(int32_t i, uint8_t* from, uint8_t* to) const {
    if (i < 0 || i >= pairCount) return;
    *from = pairs[2 * i];
    *to = pairs[2 * i + 1];
}

void ObjMATERIAL::SetRemapPair(int32_t i, uint8_t from, uint8_t to) {
    if (i < 0 || i >= pairCount) return;
    pairs[2 * i] = from;
    pairs[2 * i + 1] = to;
}

Mip* ObjMATERIAL::GetMip() {
    return texture;
}

void ObjMATERIAL::SetMip(Mip* m) {
    // No reference is taken, and flag 1 is not touched: without it Draw ignores the texture.
    texture = m;
}

Colormap* ObjMATERIAL::GetColormap() {
    return colormap;
}

void ObjMATERIAL::SetColormap(Colormap* c) {
    colormap = c;
}
