// The shell's values: the storage itself, written by app and read by the layers below it.
#include "core/core_shell.h"

namespace {

OsWindow* s_mainWindow = nullptr;

} // namespace

OsWindow* shellMainWindow(void) {
    return s_mainWindow;
}

void shellMainWindowSet(OsWindow* window) {
    s_mainWindow = window;
}
