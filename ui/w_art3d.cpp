// The 3D view widgets: a model view and a track map, and the gauge widget built on the map.
#include "ui/w_local.h"

ObjectArt::ObjectArt(LayoutRecord* r) : ArtWidget(r) {
    ObjectSprite* s = new (std::nothrow) ObjectSprite(r->X(), r->Y(), r->Width(), r->Height());
    if (!s) {
        uiError("Unable to construct new sprite for ObjectArt");
        return;
    }
    s->SetViewPosition(192000, 90000, 12000);
    // 210 degrees of heading.
    s->SetViewAngles((BinaryAngle)0x95555555u, 0, 0);
    sprite = s;
}

// The model belongs to the caller, who sets none before the widget goes.
ObjectArt::~ObjectArt() {
    if (object) uiError("ObjArt: Still has object");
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
    if (!sprite) uiError("Unable to construct new sprite for TrackArt");
}

TrackSprite* TrackArt::View() const {
    return static_cast<TrackSprite*>(sprite);
}

TrackArtEx::TrackArtEx(LayoutRecord* r) : TrackArt(r) {}
