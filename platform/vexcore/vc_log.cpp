// Error and debug output: "sorvik.log" in the home folder, new at each start.
#include "platform/vexcore/vexcore_local.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

std::mutex logLock;
FILE* logFile = nullptr;

struct Capture {
    char* buffer = nullptr;
    size_t size = 0;
    bool kept = false;
};
thread_local Capture capture;

void keepFirst(const char* format, va_list args) {
    Capture& c = capture;
    if (!c.buffer || c.kept) return;
    std::vsnprintf(c.buffer, c.size, format, args);
    size_t n = std::strlen(c.buffer);
    while (n > 0 && (c.buffer[n - 1] == '\n' || c.buffer[n - 1] == '\r')) c.buffer[--n] = 0;
    c.kept = n > 0;
}

void writeLog(bool toStderr, const char* format, va_list args) {
    std::lock_guard<std::mutex> hold(logLock);
    if (logFile) {
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(logFile, format, copy);
        va_end(copy);
        std::fflush(logFile);
    }
    if (toStderr) {
        std::vfprintf(stderr, format, args);
        std::fflush(stderr);
    }
}

} // namespace

extern "C" {

bool errBegin(void) {
    vc::refreshHome();
    std::lock_guard<std::mutex> hold(logLock);
    if (logFile) return true;
    std::string path = std::string(homedir) + "/sorvik.log";
    logFile = std::fopen(path.c_str(), "w");
    return logFile != nullptr;
}

void errEnd(void) {
    std::lock_guard<std::mutex> hold(logLock);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void _Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    keepFirst(format, copy);
    va_end(copy);
    writeLog(true, format, args);
    va_end(args);
}

void errCaptureBegin(char* buffer, size_t size) {
    capture = Capture{};
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    capture.buffer = buffer;
    capture.size = size;
}

bool errCaptureEnd(void) {
    bool kept = capture.kept;
    capture = Capture{};
    return kept;
}

void DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLog(false, format, args);
    va_end(args);
}

} // extern "C"
