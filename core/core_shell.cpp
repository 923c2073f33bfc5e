// The shell's values: the storage itself, written by app and read by the layers below it.
#include "core/core_shell.h"

#include <atomic>

namespace {

OsWindow* s_mainWindow = nullptr;
int32_t s_displayBuffers = 1;
std::atomic<bool> s_quitRequested{false};
std::atomic<bool> s_minimised{false};
ShellServices s_services{};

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

void shellRequestQuit(void) {
    // The flag is set before the wake, so that a loop ended by quitWake already finds the request
    // when it asks shellQuitRequested.
    s_quitRequested = true;
    if (s_services.quitWake) s_services.quitWake();
}

bool shellQuitRequested(void) {
    return s_quitRequested;
}

void shellCancelQuit(void) {
    // Only the flag is cleared: a quitWake call already made is not undone.
    s_quitRequested = false;
}

bool shellIsMinimised(void) {
    return s_minimised;
}

void shellMinimisedSet(bool minimised) {
    s_minimised = minimised;
}

void shellSetServices(const ShellServices& services) {
    // The whole set is replaced, so a pointer left null here removes a service installed earlier,
    // and its call then does nothing.
    s_services = services;
}

void shellKeysDisable(void) {
    if (s_services.keysDisable) s_services.keysDisable();
}

void shellKeysEnable(void) {
    if (s_services.keysEnable) s_services.keysEnable();
}

void shellShutdown(void) {
    if (s_services.shutdown) s_services.shutdown();
}
