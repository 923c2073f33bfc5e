// The 3D view widgets: a model view and a track map, and the gauge widget built on the map;
// their makers for the UI's widget factory.
#include "world3d/world3d_sprite.h"

ObjectArt::ObjectArt(LayoutRecord* r) : ArtWidget(r) {
    ObjectSprite* s = new (std::nothrow) ObjectSprite(r->X(), r->Y(), r->Width(), r->Height());
    if (!s) {
        _Error("Unable to construct new sprite for ObjectArt\n");
        return;
    }
    s->SetViewPosition(192000, 90000, 12000);
    // 210 degrees of heading.
    s->SetViewAngles((BinaryAngle)0x95555555u, 0, 0);
    sprite = s;
}

// The model belongs to the caller, who sets none before the widget goes.
ObjectArt::~ObjectArt() {
    if (object) _Error("ObjArt: Still has object\n");
    if (sprite) View()->SetObject(nullptr);
}

void ObjectArt::SetObject(Obj3d* o) {
    object = o;
    if (sprite) View()->SetObject(o);
}

ObjectSprite* ObjectArt::View() const {
    return static_cast<ObjectSprite*>(sprite);
}

TrackArt::TrackArt(LayoutRecord* r) : ArtWidget(r) {
    sprite = new (std::nothrow) TrackSprite(r->X(), r->Y(), r->Width(), r->Height());
    if (!sprite) _Error("Unable to construct new sprite for TrackArt\n");
}

TrackSprite* TrackArt::View() const {
    return static_cast<TrackSprite*>(sprite);
}

TrackArtEx::TrackArtEx(LayoutRecord* r) : TrackArt(r) {}

void TrackArtEx::LoadParams(Widget* gauge) {
    TrackArtEx* g = dynamic_cast<TrackArtEx*>(gauge);
    if (!g || !g->record) return;
    const LayoutRecord* r = g->record;
    const int32_t v342 = r->I32(LR_VALUE342);
    g->params[0] = r->I32(LR_VALUE346);
    g->params[1] = r->I32(LR_VALUE326);
    g->params[2] = r->I32(LR_VALUE330);
    g->params[3] = r->I32(LR_VALUE334);
    g->params[4] = r->I32(LR_VALUE338) ? r->I32(LR_VALUE338) : 0x7FFF0000;
    g->params[5] = v342 / 10000 ? v342 / 10000 : 20;
    g->params[6] = v342 % 10000 ? v342 % 10000 : 150;
}

namespace {

template <class Kind> Widget* make(LayoutCursor* c) {
    return new (std::nothrow) Kind(c->Current());
}

} // namespace

void world3dRegisterWidgets(void) {
    widgetSetMaker(WT_OBJECT_ART, make<ObjectArt>);
    widgetSetMaker(WT_TRACK_ART, make<TrackArt>);
    widgetSetMaker(WT_TRACK_ART_EX, make<TrackArtEx>);
}
