// The shell's values: the storage itself, written by app and read by the layers below it.
#include "core/core_shell.h"

#include <atomic>

namespace {

OsWindow* s_mainWindow = nullptr;
int32_t s_displayBuffers = 1;
std::atomic<uint32_t> s_frameCounter{0};

} // namespace

OsWindow* shellMainWindow(void) {
    return s_mainWindow;
}

void shellMainWindowSet(OsWindow* window) {
    s_mainWindow = window;
}

int32_t shellDisplayBuffers(void) {
    return s_displayBuffers;
}

void shellDisplayBuffersSet(int32_t buffers) {
    s_displayBuffers = buffers;
}

void driveFrameCounterAdvance(void) {
    s_frameCounter = s_frameCounter + 1;
}

uint8_t driveFrameCounterByte(void) {
    return uint8_t(s_frameCounter);
}
