// The shell's values: the storage itself, written by app and read by the layers below it.
#include "core/core_shell.h"


namespace {

OsWindow* s_mainWindow = nullptr;
int32_t s_displayBuffers = 1;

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
