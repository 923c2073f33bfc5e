// 3D models (".3do"): the chunk reader, the primitive records made into primitives, their
// offsets, indexes and names resolved, through the reference cache as the game loads them.
#include "fuzz/fuzz.h"

#include "tools/datakit/dk_3do.h"
#include "world3d/world3d.h"

#include <cstdlib>

namespace {

// Seeds: a model with a record of every kind, and a small one.
void writeSeeds() {
    // Each builder call returns an int32_t that later records take as a reference, so children
    // have to be made before the records that hold them.
    dk3do::Model m;
    const int32_t v0 = m.Vertex(0, 0, 0), v1 = m.Vertex(4, 5, 6), v2 = m.Vertex(-7, 8, 9);
    const int32_t n0 = m.Normal(0, 0, 0x10000);
    const uint8_t hand[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m.Handle(hand);
    // The first argument goes with the lists passed: 7 here with two value lists and normals, 3
    // for the line without normals, 0 for the small model's line with vertices alone.
    const int32_t poly = m.Poly(1 | 2 | 4, 9, {v0, v1, v2}, {1, 2, 3}, {4, 5, 6}, {n0, n0, n0});
    const int32_t line = m.Line(1 | 2, 7, {v0, v1}, {8, 9}, {10, 11});
    const int32_t flush = m.Flush(10, -20, 30, 40);
    const int32_t data = m.Data({5, 6, 7});
    const dk3do::Plane pl = dk3do::planeThrough(0, 1, 0, 0, 3, 0);
    const int32_t face = m.Facing(dk3do::T_FACE, pl, {poly});
    const int32_t bsp2 = m.Facing(dk3do::T_BSP2, pl, {poly, line, flush, data});
    const int32_t bspf = m.Facing(dk3do::T_BSPF, pl, {poly, dk3do::NONE, data});
    const int32_t pose[6] = {11, 12, 13, 0x1000, 0x2000, 0x3000};
    const int32_t dyn = m.Dynamic(dk3do::T_DYNAMIC, pose, 0x20000, poly);
    const int32_t opd = m.Operation(0, v0, 1, {{100, poly}, {200, line}, {0, data}});
    // The second argument is a name's reference here, where the operation above passes a vertex.
    const int32_t opv = m.Operation(4, m.Name("which_flag"), 3, {{0, poly}, {0, line}});
    const int32_t all = m.List({poly, line, flush, data, face, bsp2, bspf, dyn, opd, opv});
    dk3do::Material mat;
    mat.child = all;
    mat.pairs = {{3, 7}, {4, 8}};
    const int32_t material = m.Mat(mat);
    // The face is reached twice, directly and through the material's child list, so the seed holds
    // a shared record as well as an empty child.
    m.SetRoot(m.Group(material, {material, face, dk3do::NONE}));
    if (!m.Write(std::string(fuzz::home()) + "/seed.3do")) std::exit(1);
    fuzz::keepSeed("seed.3do", "every.3do");
    dk3do::Model small;
    small.SetRoot(small.Line(0, 3, {small.Vertex(1, 2, 3), small.Vertex(3, 2, 1)}));
    if (!small.Write(std::string(fuzz::home()) + "/seed.3do")) std::exit(1);
    fuzz::keepSeed("seed.3do", "small.3do");
    // Ends the process before any fuzzing starts, so a seed run only writes files.
    std::exit(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    if (fuzz::seedFolder()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("fuzz.3do", data, size);
    fuzz::enter();
    void* model = nullptr;
    if (ObjReference::ReferenceByName(&model, OBJREF_MODEL, "fuzz.3do", nullptr) && model) {
        static_cast<Obj3d*>(model)->Root();
        // Gives back the reference taken above. Every input uses the same name, so a model still
        // held in the cache could be served again in place of the new file.
        ObjReference::Release(OBJREF_MODEL, model);
    }
    // Zero for refused models too, which lets libFuzzer keep such inputs in its corpus.
    return 0;
}
