// Out of memory: an allocation of the program's that cannot be made ends the game with its
// own box and log line and a non-zero exit code, never with an abort. An allocation made to
// be refused (new (std::nothrow)) is refused, and its caller goes on without it; one that may
// not fail throws, and as nothing in the game catches, ends in std::terminate, here.
#include "app/app_local.h"

#include <cxxabi.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

std::atomic<bool> s_ending{false};
std::terminate_handler s_before = nullptr;

bool outOfMemoryIsWhy(void) {
    const std::type_info* why = abi::__cxa_current_exception_type();
    return why && (*why == typeid(std::bad_alloc) || *why == typeid(std::bad_array_new_length));
}

// Showing the box may need memory itself: a second end meanwhile ends the program at once.
[[noreturn]] void onTerminate() {
    if (!outOfMemoryIsWhy()) {
        if (s_before) s_before();
        abort();
    }
    if (!s_ending.exchange(true)) {
        static const char kText[] =
            "Veldro Elderon ran out of memory and has to stop.\n\nClose other programs, or "
            "choose a smaller replay buffer in the graphics options, and start the game again.";
        _Error("Out of memory: an allocation failed; the game stops.\n");
        osMessageBox(nullptr, kText, "Out of memory", OS_MB_OK | OS_MB_ICONERROR | OS_MB_TOPMOST);
    }
    _exit(APP_EXIT_OUT_OF_MEMORY);
}

} // namespace

void appMemoryBegin(void) {
    std::terminate_handler before = std::set_terminate(onTerminate);
    if (before != onTerminate) s_before = before;
}
