// The sprite kinds that draw through the 3D world: a model view and a track map.
#include "world3d/world3d_sprite.h"

namespace {

// The sprite's rectangle on the screen: a window's widgets are in window coordinates.
Rect screenRect(const Sprite* s, const Rect& r) {
    const SprMgr* m = s->manager;
    if (!m || !m->parent) return r;
    // With the manager's corner at (100, 50), a sprite rectangle from (10, 10) to (30, 30) becomes
    // (110, 60) to (130, 80).
    return Rect(r.x0 + m->rect.x0, r.y0 + m->rect.y0, r.x1 + m->rect.x0, r.y1 + m->rect.y0);
}

// Points an instance at a rectangle of the back buffer; false when it would be empty.
bool pointAt(Bitmap* instance, const Rect& r) {
    Bitmap* back = screenGetBackBuffer();
    if (!instance || !back || r.Width() <= 0 || r.Height() <= 0) return false;
    bitmapInstance(instance, back, r.x0, r.y0, r.Width(), r.Height());
    // The size is tested again because the instance may have got less than was asked for; callers
    // draw only after true.
    return bitmapWidth(instance) > 0 && bitmapHeight(instance) > 0;
}

// Null when memory runs out; the caller owns the result.
Clipper* newClipper() {
    Clipper* c = new (std::nothrow) Clipper;
    if (c) Clipper::Init(c);
    return c;
}

} // namespace

ObjectSprite::ObjectSprite(int32_t x, int32_t y, int32_t width, int32_t height)
    : Sprite(x, y, width, height) {
    // Starts empty: Draw points the instance at the sprite's current rectangle each time. After a
    // failure here or below, the null member makes Draw return at once.
    if (!bitmapInstanceAlloc(&instance, screenGetBackBuffer(), 0, 0, 0, 0)) {
        instance = nullptr;
        _Error("Unable to allocate clip bitmap instance for ObjectSprite\n");
        name = "ObjectSprite";
        return;
    }
    m_pClipper = newClipper();
    if (!m_pClipper) {
        _Error("Unable to allocate m_pClipper in ObjectSprite\n");
        name = "ObjectSprite";
    }
}

// Either member may be null after a failed constructor. The model is not freed, since the sprite
// only borrows it.
ObjectSprite::~ObjectSprite() {
    delete m_pClipper;
    if (instance) bitmapInstanceFree(instance);
}

void ObjectSprite::Draw() {
    if (!object || !instance || !m_pClipper) return;
    const Rect& r = GetRect();
    // Leaves the border free: a sprite 100 pixels wide shows the model in the inner 98, and one of
    // two pixels or less draws nothing.
    if (!pointAt(instance, screenRect(this, Rect(r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1)))) return;
    Clipper::SetBitmap(m_pClipper, instance);
    // No return may come between this and the pop below: even a refused push is counted until it
    // is popped.
    viewPushMatrix(position[0], position[1], position[2], angles[0], angles[1], angles[2]);
    const ProjectionScale saved = projectionScale;
    projectionScale.zoom = zoom;
    // The projection is shared by all 3D drawing, hence the saved copy. With zoom 0x10000 and a
    // base of 320 the scale becomes 0x20000; a base of zero keeps the old scale instead of
    // dividing by it.
    if (projectionScale.base) projectionScale.scale = fixMulDiv(640, zoom, projectionScale.base);
    object->Draw(m_pClipper, 0);
    projectionScale = saved;
    viewPopMatrix();
}

void ObjectSprite::SetObject(Obj3d* o) {
    object = o;
    MarkDirty();
}

void ObjectSprite::SetViewPosition(int32_t x, int32_t y, int32_t z) {
    position[0] = x, position[1] = y, position[2] = z;
    MarkDirty();
}

void ObjectSprite::SetViewAngles(BinaryAngle a, BinaryAngle b, BinaryAngle c) {
    angles[0] = a, angles[1] = b, angles[2] = c;
    MarkDirty();
}

void ObjectSprite::SetZoom(int32_t z) {
    zoom = z;
    MarkDirty();
}

TrackSprite::TrackSprite(int32_t x, int32_t y, int32_t width, int32_t height)
    : Sprite(x, y, width, height) {
    if (!viewAlloc(&view)) {
        view = nullptr;
        _Error("Unable to allocate xform instance for TrackSprite\n");
        name = "TrackSprite";
        return;
    }
    // Unlike ObjectSprite's, this instance starts at the sprite's size, so GetTransform can
    // measure it before the first Draw.
    if (!bitmapInstanceAlloc(&instance, screenGetBackBuffer(), x, y, width, height)) {
        instance = nullptr;
        _Error("Unable to allocate bitmap instance for TrackSprite\n");
        name = "TrackSprite";
        return;
    }
    m_pClipper = newClipper();
    if (!m_pClipper) {
        _Error("Unable to allocate m_pClipper in TrackSprite\n");
        name = "TrackSprite";
    }
}

TrackSprite::~TrackSprite() {
    delete m_pClipper;
    if (instance) bitmapInstanceFree(instance);
    if (view) viewFree(view);
}

// Only marks the view stale, so setting centre, angle and scale in a row costs one rebuild, at the
// next GetTransform.
void TrackSprite::SetCenter(int32_t x, int32_t y) {
    centreX = x, centreY = y;
    stale = 1;
}

void TrackSprite::SetAngle(BinaryAngle a) {
    angle = a;
    stale = 1;
}

void TrackSprite::SetScale(int32_t percent) {
    scalePercent = percent;
    stale = 1;
}

// The callback is borrowed and must live until it is replaced or the sprite goes.
void TrackSprite::SetCallback(TrackMapCallback* cb, int32_t arg) {
    callback = cb;
    argument = arg;
    MarkDirty();
}

// An empty instance (or a zero scale) gives the unit view rather than a division by zero.
void TrackSprite::BuildTransform(ViewFrame* out, int32_t w, int32_t h, int32_t percent,
                                 BinaryAngle angle, int32_t cx, int32_t cy,
                                 const int32_t words[3]) {
    const int32_t s = fixMulDiv(h, percent, 100);
    const Fixed16 one = 0x10000;
    Fixed16 f1 = one, f2 = one, f3 = one;
    if (w > 0 && s > 0) {
        // Shrinks the longer side's factors so that none exceeds one: width 200, height 100 and
        // 100 percent give s = 100, f1 = f2 = 0x8000 and f3 = 0x10000.
        if (w > s)
            f1 = f2 = fixMulDiv(s, one, w);
        else
            f1 = f3 = fixMulDiv(w, one, s);
        const Fixed30 c = fixCos(angle / 2), sn = fixSin(angle / 2);
        // Both branches set the ratio of f1 to the others by the tangent of half the angle. Up to
        // 90 degrees it is at most one and shrinks f1; beyond that its inverse shrinks f2 and f3.
        // The default of 30 degrees multiplies f1 by about 0.27.
        if (angle <= 0x40000000u) {
            if (c != 0) f1 = fixMulDiv(f1, sn, c);
        } else if (sn != 0) {
            f2 = fixMulDiv(f2, c, sn);
            f3 = fixMulDiv(f3, c, sn);
        }
    }
    fixMatScale(&out->matrix, f1, f2, f3);
    // The centre goes into the matrix, as the vectors are zeroed below. With f1 at one, a cx of 25
    // gives -0x8000.
    out->matrix.m[3] = fixMulDiv(f1, -2 * cx, 100);
    out->matrix.m[6] = fixMulDiv(f1, -2 * cy, 100);
    for (FixVec& v : out->vectors) v = FixVec{0, 0, 0};
    for (int i = 0; i < 3; ++i) out->words[i] = words[i];
}

ViewFrame* TrackSprite::GetTransform() {
    if (!view || !stale) return view;
    BuildTransform(view, instance ? bitmapWidth(instance) : 0,
                   instance ? bitmapHeight(instance) : 0, scalePercent, angle, centreX, centreY,
                   userWords);
    stale = 0;
    return view;
}

void TrackSprite::Draw() {
    if (!callback || !instance || !m_pClipper || !view) return;
    // Must come before GetTransform, which takes the map's size from the instance.
    if (!pointAt(instance, screenRect(this, GetRect()))) return;
    Clipper::SetBitmap(m_pClipper, instance);
    Clipper* savedClipper = activeClipper;
    ViewFrame* savedView = viewCurrent();
    // The callback gets only its argument and finds clipper and view in these globals, so both are
    // put back afterwards for whoever draws next.
    activeClipper = m_pClipper;
    viewSetCurrent(GetTransform());
    callback->Draw(argument);
    viewSetCurrent(savedView);
    activeClipper = savedClipper;
}
