// The multiplayer log: stamped lines in a 50,000-byte buffer that the main thread writes to
// "NI_%d.LOG" in the exports folder every second pass. Both threads add lines, so the
// buffer has a lock of its own; the file write happens outside it.
#include "net/net_local.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr int32_t kLogBytes = 50000;

std::mutex s_lock;
char s_buffer[kLogBytes];
int32_t s_fill = 0;
file_tag* s_file = nullptr;
bool s_open = false;
// Lines that found the buffer full while the file could not be written; told in the log
// once it can be again.
int32_t s_dropped = 0;
bool s_failing = false;

// Every line is escaped as it goes in: a peer's name or chat inside it cannot end it, forge
// another or move the terminal of whoever reads the log.
void add(const char* raw, int32_t rawLength) {
    while (rawLength > 0 && (raw[rawLength - 1] == '\n' || raw[rawLength - 1] == '\r')) --rawLength;
    char text[4 * 1024 + 1];
    const int32_t length = static_cast<int32_t>(
        vcEscapeText(text, sizeof text, raw, static_cast<size_t>(rawLength), VX_ESCAPE_LINE));
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_open) return;
    if (s_fill + length + 2 > kLogBytes - 1) {
        ++s_dropped;
        return;
    }
    memcpy(s_buffer + s_fill, text, length);
    s_buffer[s_fill + length] = '\r';
    s_buffer[s_fill + length + 1] = '\n';
    s_fill += length + 2;
}

bool exportsEnter(void) {
    if (!libfileChDir(homedir)) return false;
    if (libfileChDir("EXPORTS")) return true;
    return libfileCreateDir("EXPORTS") && libfileChDir("EXPORTS");
}

bool exists(const char* name) {
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) return false;
    libfileClose(f);
    return true;
}

} // namespace

void multiLogOpen(void) {
    if (s_open) return;
    if (g_prefs.multiLog <= 0) {
        _Error("%s\n", "Multiplayer logging DISABLED - no MULTI_LOG in ini file");
        return;
    }
    if (!exportsEnter()) {
        _Error("%s\n", "ERROR changing to homedir...");
        DebugPrintf(" ERROR - CANNOT CHDIR HOME FOR LOGGING!!!\n");
        return;
    }
    char name[64] = {};
    const char* results = serverArgsResultsName();
    if (results && *results && !strchr(results, '.') && netPlainBaseName(results)) {
        snprintf(name, sizeof name, "%s.log", results);
    } else {
        for (int32_t i = 0; i < g_prefs.multiLog; ++i) {
            snprintf(name, sizeof name, "NI_%d.LOG", i);
            if (!exists(name)) break;
        }
    }
    g_sess.netTick = 0;
    file_tag* f = nullptr;
    if (!libfileCreate(&f, name)) {
        DebugPrintf("LOGGING FAILED (%s)\n", name);
        libfileChDir(homedir);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_file = f;
        s_fill = 0;
        s_dropped = 0;
        s_open = true;
    }
    const time_t now = time(nullptr);
    char stamp[32] = {};
    ctime_r(&now, stamp);
    multiLog("LOG BEGIN (%s) at %s", name, stamp);
    multiLogPuts("");
    DebugPrintf("LOGGING: %s\n", name);
    libfileChDir(homedir);
}

void multiLogV(const char* format, va_list args) {
    if (!s_open) return;
    char text[1024];
    const uint32_t t = g_sess.netTick;
    int32_t n = snprintf(text, sizeof text, "%u:%2u.%u: ", t / 1800, (t / 30) % 60, t % 30);
    const int32_t m = vsnprintf(text + n, sizeof text - n, format, args);
    if (m > 0) n += m;
    if (n > static_cast<int32_t>(sizeof text) - 1) n = sizeof text - 1;
    add(text, n);
}

void multiLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    multiLogV(format, args);
    va_end(args);
}

void multiLogPuts(const char* text) {
    if (!s_open || !text) return;
    add(text, static_cast<int32_t>(strlen(text)));
}

// The lines leave the buffer only once the file took them: a full disk keeps them for the
// next flush (lines that find the buffer full meanwhile are counted and the count logged).
void multiLogFlush(void) {
    static char chunk[kLogBytes + 128];
    file_tag* f = nullptr;
    int32_t taken = 0, dropped = 0;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (!s_open || (s_fill == 0 && s_dropped == 0)) return;
        memcpy(chunk, s_buffer, s_fill);
        taken = s_fill;
        dropped = s_dropped;
        f = s_file;
    }
    int32_t n = taken;
    if (dropped > 0)
        n += snprintf(chunk + n, sizeof chunk - n,
                      "(%d lines lost: the log file could not be written)\r\n", dropped);
    // The flush pushes the lines to the disk: a host's operator follows the log live.
    const bool written = libfileWrite(f, chunk, static_cast<uint32_t>(n)) && libfileFlush(f);
    std::lock_guard<std::mutex> guard(s_lock);
    if (!written) {
        if (!s_failing) _Error("The multiplayer log could not be written; its lines are kept\n");
        s_failing = true;
        return;
    }
    s_failing = false;
    s_dropped -= dropped;
    // Lines added while the file was written stay for the next flush.
    memmove(s_buffer, s_buffer + taken, s_fill - taken);
    s_fill -= taken;
}

void multiLogClose(void) {
    if (!s_open) return;
    multiLogFlush();
    DebugPrintf("LOG END\n");
    std::lock_guard<std::mutex> guard(s_lock);
    libfileClose(s_file);
    s_file = nullptr;
    s_open = false;
    s_fill = 0;
    s_dropped = 0;
    s_failing = false;
}

bool multiLogIsOpen(void) {
    return s_open;
}

int32_t multiLogPending(void) {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_fill;
}
