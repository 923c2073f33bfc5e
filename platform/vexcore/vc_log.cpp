// Error and debug output: "sorvik.log" in the home folder, new at each start.
#include "platform/vexcore/vexcore_local.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Whatever a line holds (a peer's name inside it), it stays one line of UTF-8 text without
// terminal controls: only its own line break at the end is written as one.
void writeLog(bool toStderr, const char* format, va_list args) {
    thread_local char raw[8192];
    thread_local char line[4 * sizeof raw + 2];
    std::vsnprintf(raw, sizeof raw, format, args);
    size_t n = std::strlen(raw), end = n;
    while (end > 0 && (raw[end - 1] == '\n' || raw[end - 1] == '\r')) --end;
    size_t m = vcEscapeText(line, sizeof line - 1, raw, end, VX_ESCAPE_LINE);
    if (end < n) line[m++] = '\n';
    line[m] = 0;
    std::lock_guard<std::mutex> hold(logLock);
    if (logFile) {
        std::fputs(line, logFile);
        std::fflush(logFile);
    }
    if (toStderr) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }
}

// Room the new log must find on the disk before it replaces the last one.
constexpr off_t kLogRoom = 64 * 1024;

// The new log takes the last one's place only once there is room to write it: on a full
// disk the last log, which may say why the game stopped, is kept and this run logs to
// standard error alone. The room is reserved beyond the last log's end, so nothing is
// written until it is there, and no second file appears in the home (programs sharing a
// home, as tests side by side do, each just start the one log).
FILE* openFresh(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    struct stat st {};
    bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (ok && vc::faultFor(VX_FAULT_WRITE, "sorvik.log", &error)) ok = false;
    // A file system that cannot reserve space is written as before.
    if (ok && fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, kLogRoom) != 0 &&
        errno != EOPNOTSUPP) {
        error = errno;
        ok = false;
    }
    ok = ok && ftruncate(fd, 0) == 0;
    FILE* f = ok ? fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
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
