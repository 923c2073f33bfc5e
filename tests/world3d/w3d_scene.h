// A sample track drawn through a rasteriser library (libvexsoft.so unless another is named):
// the library bound by the program's own binder, a screen mode begun on a window of the OS
// layer, the 3D window, and the track's scenery, sky, horizon and flagman loaded from the data
// kit's home folder.
#ifndef TESTS_WORLD3D_W3D_SCENE_H
#define TESTS_WORLD3D_W3D_SCENE_H

#include "world3d/world3d.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace w3dscene {

// A camera by its track position: distance and lateral offset (track units), height above
// the track there (feet), heading against the track's direction and pitch.
struct Camera {
    int32_t distance = 0;
    int32_t lateral = 0;
    double heightFeet = 4;
    BinaryAngle heading = 0;
    BinaryAngle pitch = 0;
    BinaryAngle fieldOfView = 0x40000000u;
    // When set, heading and pitch are those that look at this world point.
    bool aim = false;
    int32_t target[3] = {0, 0, 0};
};

// Frame `frame` of a lap of `frames` on the racing line at a driver's eye height, on the
// current track.
Camera lapCamera(int frame, int frames);

class Scene {
public:
    // home: the data kit's home folder; modeWidth: the display mode, 640 (640 x 480) or 800
    // (800 x 600), its 16-bit row (the 8-bit one where the library lists none: a Glide board's
    // frame buffer is 16-bit whatever the row says); library: the rasteriser library's file;
    // false with the reason in error.
    bool Begin(const std::string& home, int32_t modeWidth, const char* track, std::string* error,
               const char* library = "libvexsoft.so");
    void End();
    // The library's device and screen mode ended and begun again, the loaded models and
    // textures kept: the library reads its settings ($SORVIK_SOFTGPU_WORKERS) as it begins.
    bool RestartDevice(std::string* error);
    // One frame: the sky, the horizon and the track from the camera, into the back buffer;
    // `queue` puts the frame's cars and particles into the draw queue.
    void Draw(const Camera& camera, const std::function<void()>& queue = {});
    // The same from a camera record in the world (the chase and replay cameras'); `after`
    // draws what follows the main view (the mirrors).
    void DrawFrom(const CameraRecord& camera, const std::function<void()>& queue = {},
                  const std::function<void()>& after = {});
    // A frame drawn by `draw` into the cleared back buffer with the 3D window's projection for
    // the field of view (the replay view draws its own sky, cars and track).
    void DrawWith(BinaryAngle fieldOfView, const std::function<void()>& draw);
    // The back buffer as 0xRRGGBB, row by row.
    std::vector<uint32_t> Pixels() const;
    int32_t width = 0, height = 0;
    Obj3d* track = nullptr;
    Obj3d* sky = nullptr;
    Obj3d* horizon = nullptr;

private:
    void DrawAt(const CameraRecord& camera, int32_t distance, int32_t lateral,
                BinaryAngle trackHeading, const std::function<void()>& queue,
                const std::function<void()>& after);
    const char* beginDevice(int32_t modeWidth);
    bool begun_ = false;
    struct OsWindow* window_ = nullptr;
};

// The data kit's home folder for benchmarks: $SORVIK_TEST_HOME when set, else a fresh one built
// by the data kit beside the running program from sourceDir/data (made once a process, and
// removed when it ends); empty on failure.
std::string kitHome(const char* sourceDir);

// A PNG of 0xRRGGBB pixels (stored, uncompressed blocks); false when it cannot be written.
bool writePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint32_t>& pixels);
// FNV-1a over the pixels.
uint64_t frameHash(const std::vector<uint32_t>& pixels);

} // namespace w3dscene

#endif
