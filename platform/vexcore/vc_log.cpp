// Error and debug output: "sorvik.log" in the home folder, new at each start.
#include "platform/vexcore/vexcore_local.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// Room the new log must find on the disk before it replaces the last one.
constexpr off_t kLogRoom = 64 * 1024;

// The new log takes the last one's place only once it is open and has room to be written:
// on a full disk the last log, which may say why the game stopped, is kept and this run
// logs to standard error alone.
// Its temporary name is this process's own: programs sharing a home (tests side by side)
// never take each other's.
FILE* openFresh(const std::string& path) {
    const std::string fresh = path + "." + std::to_string(getpid()) + ".tmp";
    unlink(fresh.c_str());
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    int error = 0;
    bool ok = !vc::faultFor(VX_FAULT_WRITE, "sorvik.log", &error);
    if (ok) error = posix_fallocate(fd, 0, kLogRoom);
    ok = ok && error == 0 && ftruncate(fd, 0) == 0 && rename(fresh.c_str(), path.c_str()) == 0;
    FILE* f = ok ? fdopen(fd, "w") : nullptr;
    if (!f) {
        close(fd);
        if (!ok) unlink(fresh.c_str());
        std::fprintf(stderr, "The log \"%s\" could not be started (%s); the last one is kept.\n",
                     path.c_str(), std::strerror(error ? error : errno));
    }
    return f;
}

} // namespace

extern "C" {

bool errBegin(void) {
    vc::refreshHome();
    std::lock_guard<std::mutex> hold(logLock);
    if (logFile) return true;
    logFile = openFresh(std::string(homedir) + "/sorvik.log");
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
