// The UI's widgets that draw through the 3D world: a model view and a track map, as sprites
// and as the layout kinds ObjectArt, TrackArt and TrackArtEx, whose makers world3dWire()
// gives the UI's widget factory.
#ifndef WORLD3D_WORLD3D_SPRITE_H
#define WORLD3D_WORLD3D_SPRITE_H

#include "ui/ui.h"
#include "world3d/world3d.h"

// A view of a 3D model inside a one-pixel border.
class ObjectSprite : public Sprite {
public:
    ObjectSprite(int32_t x, int32_t y, int32_t width, int32_t height);
    ~ObjectSprite() override;
    void Draw() override;
    void SetObject(Obj3d* object);
    void SetViewPosition(int32_t x, int32_t y, int32_t z);
    void SetViewAngles(BinaryAngle a, BinaryAngle b, BinaryAngle c);
    void SetZoom(int32_t zoom); // Fixed16
    bool PaintsWhole() const override { return object != nullptr; }

    Bitmap* instance = nullptr;
    Clipper* m_pClipper = nullptr;
    Obj3d* object = nullptr;
    int32_t position[3] = {0, 0, 0};
    BinaryAngle angles[3] = {0, 0, 0};
    int32_t zoom = 0x10000;
};

// A track map: the track drawn by a callback through a view scaled to the sprite.
class TrackSprite : public Sprite {
public:
    TrackSprite(int32_t x, int32_t y, int32_t width, int32_t height);
    ~TrackSprite() override;
    void Draw() override;
    void SetCenter(int32_t x, int32_t y);
    void SetAngle(BinaryAngle a);
    void SetScale(int32_t percent);
    // The view for the sprite's size, centre, scale and angle (rebuilt when stale).
    ViewFrame* GetTransform();
    // The view for a map of width x height: diagonal factors with the translations of the
    // centre; a unit view when the size or the scale is empty.
    static void BuildTransform(ViewFrame* out, int32_t width, int32_t height, int32_t percent,
                               BinaryAngle angle, int32_t centreX, int32_t centreY,
                               const int32_t words[3]);
    void SetCallback(TrackMapCallback* callback, int32_t argument);
    bool PaintsWhole() const override { return callback != nullptr; }

    uint8_t stale = 1;
    ViewFrame* view = nullptr;
    int32_t centreX = 0, centreY = 0;
    int32_t scalePercent = 100;
    BinaryAngle angle = 0x15555555;
    Bitmap* instance = nullptr;
    Clipper* m_pClipper = nullptr;
    TrackMapCallback* callback = nullptr;
    int32_t argument = 0;
    int32_t userWords[3] = {0, 0, 0}; // copied into the view's last three words
};

class ObjectArt : public ArtWidget {
public:
    explicit ObjectArt(LayoutRecord* record);
    ~ObjectArt() override;
    void SetObject(Obj3d* object);
    ObjectSprite* View() const;
    Obj3d* object = nullptr;
};

class TrackArt : public ArtWidget {
public:
    explicit TrackArt(LayoutRecord* record);
    TrackSprite* View() const;
};

// The gauge widget: a track view with seven parameters from its record.
class TrackArtEx : public TrackArt {
public:
    explicit TrackArtEx(LayoutRecord* record);
    // A gauge widget's seven parameters from its record, defaults applied (nothing for any
    // other widget).
    static void LoadParams(Widget* gauge);
    int32_t params[7] = {};
};

// The three kinds' makers handed to the widget factory.
void world3dRegisterWidgets(void);

#endif
