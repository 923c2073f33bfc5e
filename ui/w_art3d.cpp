// The 3D view widgets: a model view and a track map, and the gauge widget built on the map.
#include "ui/w_local.h"

ObjectArt::ObjectArt(LayoutRecord* r) : ArtWidget(r) {}

ObjectArt::~ObjectArt() {
    if (object) uiError("ObjArt: Still has object");
}

void ObjectArt::SetObject(Obj3d* o) {
    object = o;
    if (sprite) sprite->MarkDirty();
}

ObjectSprite* ObjectArt::View() const {
    return nullptr;
}

TrackArt::TrackArt(LayoutRecord* r) : ArtWidget(r) {}

TrackSprite* TrackArt::View() const {
    return nullptr;
}

TrackArtEx::TrackArtEx(LayoutRecord* r) : TrackArt(r) {}
