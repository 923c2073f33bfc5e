// Switches: a function's value (a distance or an animation variable) chooses the child.
#include "world3d/world3d_local.h"

#include <string.h>

// Draws one child of a switch, picked afresh at each draw. Fixup reads the function type, the
// compare kind and the threshold and child pairs out of the model's record. Draw then sets the
// shared projectionScale for its target, takes a value from Evaluate, lets Choose turn it into an
// index and draws that child. Draw indexes the children unchecked, so it relies on a Fixup that
// succeeded. The four variables here are shared by every switch of function type 4 that names
// them.
int32_t l_signal = 0, which_flag = 0, flaganim_frame = 3, pit_flag_state = 0;

namespace {

const int32_t* variableByName(const char* name) {
    if (!strcmp(name, "l_signal")) return &l_signal;
    if (!strcmp(name, "which_flag")) return &which_flag;
    if (!strcmp(name, "flaganim_frame")) return &flaganim_frame;
    if (!strcmp(name, "pit_flag_state")) return &pit_flag_state;
    return nullptr;
}

// The depth of a vertex as seen at a 640-pixel width and a 90-degree field, times 0.75.
int32_t distanceOf(SourceVertex* v) {
    ClipVertex* c = vertexTransform(v);
    if (!c) return 0;
    const int32_t d = int32_t((int64_t(c->pv.z) * projectionScale.scale) >> 16);
    FixMat b;
    viewBaseMatrix(&b);
    // The smaller of two diagonal entries divides the depth, and a zero there must be caught
    // before the division.
    const Fixed16 f = b.m[4] < b.m[8] ? b.m[4] : b.m[8];
    if (f == 0) {
        DebugPrintf("INVALID MATRIX!\n");
        for (int r = 0; r < 3; ++r)
            DebugPrintf("%08x\t%08x\t%08x\n", uint32_t(b.m[3 * r]), uint32_t(b.m[3 * r + 1]),
                        uint32_t(b.m[3 * r + 2]));
        // No projection to measure against: the nearest, most detailed child.
        return 0;
    }
    // With d = 1000 and f = 0x8000, q is 2000 and the result 1500. The 64-bit steps let the last
    // line clamp instead of overflowing.
    const int64_t q = (int64_t(d) << 16) / f;
    int64_t r = (q * 3) >> 2;
    if (r < 0) r = -r;
    return r > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(r);
}

} // namespace

bool ObjOperation::Fixup(ObjFixup& f) {
    functionType = f.I32(5);
    functionValue = f.I32(9);
    compareKind = f.I32(13);
    count = f.I32(17);
    if (count < 1) {
        DebugPrintf("Switch without children in ObjOperation::Fixup()\n");
        return false;
    }
    if (functionType == 0 && !f.Vertex(9, &vertex)) return false;
    if (functionType == 4) {
        if (!f.Name(9, &variable)) return false;
        variablePointer = variableByName(variable);
        // Fixing up any switch of this type resets the variables for all of them, so values set
        // earlier are lost.
        l_signal = 0, which_flag = 0, flaganim_frame = 3, pit_flag_state = 0;
    }
    thresholds = f.arena->Array<int32_t>(count);
    children = f.arena->Array<ObjPrimitive*>(count);
    if (!thresholds || !children) return false;
    for (int32_t i = 0; i < count; ++i) {
        thresholds[i] = f.I32(21 + 8 * i);
        if (!f.Child(25 + 8 * i, &children[i])) return false;
    }
    return true;
}

int32_t ObjOperation::Evaluate() const {
    switch (functionType) {
    case 0: return vertex ? distanceOf(vertex) : 0;
    case 1: DebugPrintf("Do not currently know how to evaluate a DLONG\n"); return 0;
    case 2: DebugPrintf("Do not currently know how to evaluate a DLAT\n"); return 0;
    case 3: DebugPrintf("Do not currently know how to evaluate a MODTICKS\n"); return 0;
    case 5: DebugPrintf("Do not currently know how to evaluate a TIME\n"); return 0;
    case 4:
        if (variablePointer) return *variablePointer;
        _Error("%s", variable ? variable : "");
        return 0;
    default: DebugPrintf("Unknown switch value in ObjFunction::evaluate()\n"); return 0;
    }
}

// The first match wins and the last child is the fallback, so its threshold is never compared.
// With kind 1, thresholds 100 and 500 and three children, 300 gives child 1 and 500 gives child 2.
int32_t ObjOperation::Choose(int32_t v) const {
    for (int32_t i = 0; i < count - 1; ++i) {
        const int32_t t = thresholds[i];
        bool match = false;
        switch (compareKind) {
        case 1: match = v < t; break;
        case 2: match = v > t; break;
        case 3: match = v == t; break;
        case 4: match = v != 0 && t != 0; break;
        default: DebugPrintf("Unknown switch value in ObjOperation::compare()\n"); break;
        }
        if (match) return i;
    }
    return count - 1;
}

void ObjOperation::Draw(Clipper* k, int32_t mode) {
    const Fixed16 savedBase = projectionScale.base;
    const int32_t w = k && k->bitmap ? k->width : 640;
    projectionScale.base = w > 0 ? w : 640;
    projectionScale.scale = fixMulDiv(640, projectionScale.zoom, projectionScale.base);
    const int32_t v = Evaluate();
    children[Choose(v)]->Draw(k, mode);
    projectionScale.base = savedBase;
    // The scale is derived again from the restored base; a base of zero would divide by zero, so
    // it gets 1.0.
    projectionScale.scale = savedBase ? fixMulDiv(640, projectionScale.zoom, savedBase) : 0x10000;
}

bool ObjOperation::Visit(ObjVisitor& v) {
    for (int32_t i = 0; i < count; ++i) v.Visit(children[i]);
    return true;
}
