// The display-mode table (the rasteriser's modes the program uses), the screen's begin and
// end, and the driving view's modules that start-up begins with the screen.
#include "screens/drive/drive_frame_local.h"

#include <string.h>

#include "screens/screens.h"
#include "sim/race/race.h"
#include "world3d/world3d.h"

namespace {

// The values index both tables below, so their order must match the rows of kSizes; SIZES stays
// last because it is the row count.
enum { SIZE_640, SIZE_800, SIZE_1024, SIZES };

// The mode is meaningful only while found is true: a new scan clears the flag and leaves the old
// record in place.
struct ModeSlot {
    ScreenMode mode;
    bool found;
};
// [size][0: 8 bits, 1: 16 bits]
ModeSlot s_modes[SIZES][2];

const struct { int32_t width, height; } kSizes[SIZES] = {{640, 480}, {800, 600}, {1024, 768}};

DriveScreenState s_screen;

// Both dimensions must match exactly, so 800x480 gives -1; callers test for that before they index
// a table.
int32_t sizeOf(int32_t width, int32_t height) {
    for (int32_t i = 0; i < SIZES; ++i)
        if (kSizes[i].width == width && kSizes[i].height == height) return i;
    return -1;
}

int32_t sizeOfRequest(int32_t request) {
    switch (request) {
    case VIDEO_MODE_640: return SIZE_640;
    case VIDEO_MODE_800: return SIZE_800;
    case VIDEO_MODE_1024: return SIZE_1024;
    default: return -1;
    }
}

void logBuffers(int32_t count) {
    switch (count) {
    case 1: DebugPrintf("Single Buffering\n"); break;
    case 2: DebugPrintf("Double Buffering\n"); break;
    case 3: DebugPrintf("Triple Buffering\n"); break;
    default: DebugPrintf("Number of Buffers = %d\n", count); break;
    }
}

// Begins the 8-bit mode of a size for a view; false with the message when it can't.
bool beginEightBit(int32_t size) {
    ModeSlot& slot = s_modes[size][0];
    const int32_t w = kSizes[size].width, h = kSizes[size].height;
    // Both cases return false with the display untouched; only the wording differs, and falling
    // back to another size is left to the caller.
    if (!slot.found) {
        if (size == SIZE_640)
            _Error("640x480x8 not available, using 800x600.\n");
        else
            _Error("%dx%dx8 not available\n", w, h);
        return false;
    }
    if (screenBegin(&slot.mode)) return true;
    _Error("screenBegin(%dx%dx8) failed\n", w, h);
    return false;
}

} // namespace

bool videoModesScan(ScreenMode* out, int32_t request) {
    for (auto& size : s_modes)
        for (ModeSlot& slot : size) slot.found = false;
    ScreenMode m;
    memset(&m, 0, sizeof m);
    for (bool more = screenGetFirstMode(&m); more; more = screenGetNextMode(&m)) {
        const int32_t size = sizeOf(m.width, m.height);
        if (size < 0 || (m.bitsPerPixel != 8 && m.bitsPerPixel != 16)) continue;
        ModeSlot& slot = s_modes[size][m.bitsPerPixel == 16 ? 1 : 0];
        // The first mode listed for a size and depth keeps the slot; later duplicates, such as one
        // with another buffer count, are passed over.
        if (slot.found) continue;
        slot.mode = m;
        slot.found = true;
    }
    // Cleared before the choice, so a failed request leaves the caller a zeroed record.
    if (out) memset(out, 0, sizeof *out);
    const int32_t size = sizeOfRequest(request);
    const ModeSlot* pick = nullptr;
    // The 8-bit slot is taken here without a look at its flag; the next test covers it along with
    // an unknown request.
    if (size >= 0) pick = s_modes[size][1].found ? &s_modes[size][1] : &s_modes[size][0];
    if (!pick || !pick->found) {
        _Error("No video mode matches requested mode.\n");
        return false;
    }
    logBuffers(pick->mode.bufferCount);
    // Reached only once a mode has matched: with no 8-bit mode at 640x480 or 1024x768, the option
    // falls to the middle size.
    if (!s_modes[SIZE_640][0].found && !s_modes[SIZE_1024][0].found)
        g_gameOptions.screenWidth = 800;
    if (out) *out = pick->mode;
    return true;
}

bool screenBeginForView(int32_t width, int32_t height) {
    ScreenMode scratch;
    // Called to refill the table that beginEightBit reads. The result and the scratch record are
    // ignored, since the slots are filled even when no 800x600 mode exists.
    videoModesScan(&scratch, VIDEO_MODE_800);
    const int32_t size = sizeOf(width, height);
    if (size < 0) {
        _Error("Unknown screen size (%dx%d), using 800x600.\n", width, height);
        return false;
    }
    if (size != SIZE_640) {
        // The larger sizes switch only away from a 16-bit mode (or from none).
        const ScreenMode* current = screenCurrentMode();
        // With an 8-bit mode already shown, a request for 800x600 or 1024x768 is refused here;
        // 640x480 skips this test.
        if (current && current->bitsPerPixel != 16) {
            _Error("%dx%dx8 not available\n", kSizes[size].width, kSizes[size].height);
            return false;
        }
    }
    return beginEightBit(size);
}

int32_t stockcarScreenBegin(const ScreenMode* mode) {
    if (!libfileChDir(homedir)) {
        DebugPrintf("couldn't go to home dir\n");
        return 0;
    }
    // A mode already running is kept and the argument ignored; a null argument fails only when no
    // mode is current.
    if (!screenCurrentMode() && (!mode || !screenBegin(mode))) {
        DebugPrintf("screenBegin() failed in stockcarScreenBegin()\n");
        return 0;
    }
    const ScreenMode* shown = screenCurrentMode();
    if (!shown) shown = mode;
    s_screen.backBuffer = screenGetBackBuffer();
    int32_t pages = shown ? shown->bufferCount : 1;
    // Held to 1 to 3 whatever the mode reports: 0 becomes 1 and 5 becomes 3.
    s_screen.pages = pages < 1 ? 1 : (pages > 3 ? 3 : pages);
    shellDisplayBuffersSet(s_screen.pages);
    s_screen.width = shown ? shown->width : 0;
    s_screen.height = shown ? shown->height : 0;
    // Stored as the mode gives it; screenAspectPercent turns zero or less into 100.
    s_screen.aspect = shown ? shown->word12 : 0;
    s_screen.status = 0;
    if (!windowInit()) {
        DebugPrintf("Unable to begin windows.\n");
        // This ends the screen even if it was already running before the call.
        screenEnd();
        return 0;
    }
    return 1;
}

// The windows go before the screen they are drawn on, and the back buffer pointer is dropped with
// it. The page count and size keep their last values.
void stockcarScreenEnd(void) {
    windowClose();
    windowEnd();
    screenEnd();
    s_screen.backBuffer = nullptr;
}

const DriveScreenState& driveScreenState(void) {
    return s_screen;
}

int32_t numOffscreenBuffers(void) {
    return s_screen.pages;
}

int32_t screenAspectPercent(void) {
    return s_screen.aspect > 0 ? s_screen.aspect : 100;
}

bool driveModulesBegin(void) {
    // The first failure stops the sequence, so without the cockpit neither the blackbox nor the
    // pit models are begun.
    if (!cockpitBegin()) {
        _Error("cockpitBegin() failed\n");
        return false;
    }
    blackboxBegin();
    if (!pitBegin()) {
        _Error("pitBegin() failed\n");
        return false;
    }
    return true;
}

void driveModulesEnd(void) {
    flaggerEnd();
    pitEnd();
}
