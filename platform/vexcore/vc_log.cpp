// Error and debug output: "sorvik.log" in the home folder, new at each start.
#include "platform/vexcore/vexcore_local.h"

#include <cstdarg>
#include <mutex>

namespace {

std::mutex logLock;
FILE* logFile = nullptr;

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
    writeLog(true, format, args);
    va_end(args);
}

void DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLog(false, format, args);
    va_end(args);
}

} // extern "C"
