// What the three device halves (raster/d3d, raster/glide, raster/soft) do alike, linked into
// each library: the library's start-up state, the game's window it subclasses, the device
// choice and the constant answers; for the two libraries of the Direct3D records also the
// mode table's screen entry points and the polygon's vertex collection. What a device does its
// own way reaches this code through the tables each library defines (DeviceHalf, ModeHalf).
#ifndef RASTER_DEVICE_DEVICE_H
#define RASTER_DEVICE_DEVICE_H

#include "raster/image/image.h"

#include <atomic>

namespace rdev {

// Each library's state record starts with this part (its Display or Device derives from it).
struct DeviceState {
    bool begun = false;
    int32_t deviceIndex = -1;         // as rasterSetDevice gave it
    OsWindow* startWindow = nullptr;  // the start block's
    OsWindow* screenWindow = nullptr; // ScreenBegin's
    OsWindow* subclassed = nullptr;   // the window whose procedure is ours, while it is
    OsWndProc previousProc = nullptr; // its procedure before ours
    OsWndProc forward = nullptr;      // the program's forwarder, where a device takes it
    // Outer size of the screen window for the current mode, given as its size limits.
    int32_t windowWidth = 800, windowHeight = 600;
    std::atomic<bool> showFrameRate{false};
    FrameRate frameRate = {};
};

// What a device answers yes to (DeviceHalf::answers).
enum : uint32_t {
    ACCELERATED = 1, // screenIsAccelerated
    IS_3DFX = 2,     // screenIs3dfx
    DISPLAYED = 4,   // screenDisplayed
    // WM_MOVE confines the cursor to the screen window; before there is one, to the start
    // window with this set.
    CLIP_TO_START_WINDOW = 8,
    // rasterBegin answers at once when the library has begun (else the device begins again).
    BEGINS_ONCE = 16,
};

// What each library tells the shared code (one instance, g_deviceHalf, in each library).
struct DeviceHalf {
    DeviceState* state;
    uint32_t version; // rasterVersion's answer
    uint32_t answers;
    // The device's own part of a message to the subclassed window, after the shared ones
    // (move, background, size limits): true when it answered, with *result.
    bool (*message)(OsWindow* window, uint32_t message, OsWParam w, OsLParam l, OsLResult* result);
    // rasterBegin's own part: the start-up, true when it succeeded.
    bool (*begin)(int32_t first, RasterStartBlock* start);
    // rasterEnd's own part, between giving the window back and freeing the cursor.
    void (*end)(void);
};
extern const DeviceHalf g_deviceHalf;

// The shared procedure of the subclassed window.
OsLResult windowProc(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
// The message goes on to the program's forwarder, the window's old procedure or the default.
OsLResult passOn(OsWindow* window, uint32_t message, OsWParam w, OsLParam l);
// Puts windowProc in front of the window's own procedure.
void subclass(OsWindow* window);
// Puts the old procedure back unless someone has replaced ours since; ours is gone either way.
void unsubclass(void);
// The screen window's outer size for a mode, kept as its size limits.
void windowSizeFor(const ScreenMode& mode);

// The device rasterSetDevice asked for among `count` (negative counts from the end), within
// range, logged with every device's name as the game's log gives them.
int32_t deviceChoose(int32_t count, const char* (*nameOf)(int32_t index));

// Whether the game wants its polygons anti-aliased (setFxAAEnabled).
bool fxaaEnabled(void);

#if defined(RASTER_VARIANT_D3D)
enum { MODE_COUNT = 6, POLY_MAX_VERTICES = 20 };

// The state of the libraries over the mode table's six rows (Direct3D and software).
struct ModeState : DeviceState {
    int32_t enumPosition = 0;
    ModeStack modes = {{}, 0, -1, nullptr};
    // The back buffer's record lives as long as the library, so the game's pointer to it
    // never dangles when the buffers are made again.
    Bitmap backBitmap = {};
    bool backBitmapMade = false;
};

struct ModeHalf {
    ModeState* state;
    const ModeStackOps* ops;
    // screenBegin's first step, before the mode is checked.
    void (*screenStarts)(void);
    // screenGetLargestRes answers as the enumeration does, or false with the row copied out.
    bool largestAnswers;
    // Draws the polygon collected since polyBegin: 3 to POLY_MAX_VERTICES vertices in the
    // target's coordinates, with the polygon's flags.
    void (*drawPolygon)(const ImageVertex* vertices, int32_t count, uint8_t flags);
};
extern const ModeHalf g_modeHalf;

// The mode table's row, the first for a row out of range.
const ScreenMode& modeRow(int32_t row);
// rasterEnd's part of the modes: the scrap goes, no mode is open, the enumeration restarts.
void modesShutdown(void);
#endif

} // namespace rdev

#endif
