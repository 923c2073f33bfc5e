// Faces and BSP planes: each draws its children by the side of its plane the eye is on,
// the eye's own side last.
#include "world3d/world3d_local.h"

// Every plane is accepted: the eye test works for any normal and offset.
bool ObjFacing::FixupPlane(ObjFixup& f) {
    nx = f.I32(5);
    ny = f.I32(9);
    nz = f.I32(13);
    // The high half comes first. The low half is read unsigned so that its top bit does not spread
    // into the high one: halves of -1 and 0xFFFFFFFE give -2.
    d = int64_t(uint64_t(uint32_t(f.I32(17))) << 32 | f.U32(21));
    return true;
}

bool ObjFACE::Fixup(ObjFixup& f) {
    // The plane takes up the data through offset 24, so the children start at 25.
    return FixupPlane(f) && f.Child(25, &face);
}

void ObjFACE::Draw(Clipper* k, int32_t mode) {
    // One-sided: seen from behind, nothing is drawn.
    if (EyeInFront()) face->Draw(k, mode);
}

bool ObjFACE::Visit(ObjVisitor& v) {
    v.Visit(face);
    return true;
}

bool ObjFACE2::Fixup(ObjFixup& f) {
    return FixupPlane(f) && f.Child(25, &front) && f.Child(29, &back);
}

void ObjFACE2::Draw(Clipper* k, int32_t mode) {
    (EyeInFront() ? front : back)->Draw(k, mode);
}

// Both children are visited wherever the eye is, unlike in Draw.
bool ObjFACE2::Visit(ObjVisitor& v) {
    v.Visit(front);
    v.Visit(back);
    return true;
}

bool ObjBSP2::Fixup(ObjFixup& f) {
    // The order here differs from the one-face nodes below: offset 33 is the back face here but
    // the back tree there.
    return FixupPlane(f) && f.Child(25, &frontTree) && f.Child(29, &frontFace) &&
           f.Child(33, &backFace) && f.Child(37, &backTree);
}

// Far tree, then the face for the eye's side, then near tree, so nearer parts are painted over
// farther ones. Swapping the calls would break that.
void ObjBSP2::Draw(Clipper* k, int32_t mode) {
    if (EyeInFront()) {
        backTree->Draw(k, mode);
        frontFace->Draw(k, mode);
        frontTree->Draw(k, mode);
    } else {
        frontTree->Draw(k, mode);
        backFace->Draw(k, mode);
        backTree->Draw(k, mode);
    }
}

bool ObjBSP2::Visit(ObjVisitor& v) {
    v.Visit(frontTree);
    v.Visit(frontFace);
    v.Visit(backFace);
    v.Visit(backTree);
    return true;
}

bool ObjBSPF::Fixup(ObjFixup& f) {
    return FixupPlane(f) && f.Child(25, &frontTree) && f.Child(29, &face) && f.Child(33, &backTree);
}

void ObjBSPF::Draw(Clipper* k, int32_t mode) {
    if (EyeInFront()) {
        backTree->Draw(k, mode);
        face->Draw(k, mode);
        frontTree->Draw(k, mode);
    } else {
        // From behind, the face is left out but both trees are still drawn, as they may hold
        // visible parts.
        frontTree->Draw(k, mode);
        backTree->Draw(k, mode);
    }
}

bool ObjBSPF::Visit(ObjVisitor& v) {
    v.Visit(frontTree);
    v.Visit(face);
    v.Visit(backTree);
    return true;
}

bool ObjBSPA::Fixup(ObjFixup& f) {
    return FixupPlane(f) && f.Child(25, &frontTree) && f.Child(29, &face) && f.Child(33, &backTree);
}

// The single face is drawn from either side; only the order of the trees changes.
void ObjBSPA::Draw(Clipper* k, int32_t mode) {
    if (EyeInFront()) {
        backTree->Draw(k, mode);
        face->Draw(k, mode);
        frontTree->Draw(k, mode);
    } else {
        frontTree->Draw(k, mode);
        face->Draw(k, mode);
        backTree->Draw(k, mode);
    }
}

bool ObjBSPN::Fixup(ObjFixup& f) {
    return FixupPlane(f) && f.Child(25, &front) && f.Child(29, &back);
}

// The plane has no face of its own here and only sorts its two children.
void ObjBSPN::Draw(Clipper* k, int32_t mode) {
    if (EyeInFront()) {
        back->Draw(k, mode);
        front->Draw(k, mode);
    } else {
        front->Draw(k, mode);
        back->Draw(k, mode);
    }
}

bool ObjBSPN::Visit(ObjVisitor& v) {
    v.Visit(front);
    v.Visit(back);
    return true;
}
