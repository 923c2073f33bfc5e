/*
 * Forwards log text through two replaceable callbacks, each checked for null on its own.
 */
#include "core/core_log.h"

namespace {
SessionLogSink s_sink{};
} // namespace

void sessionLogSet(const SessionLogSink& sink) {
    s_sink = sink;
}

void sessionLog(const char* format, ...) {
    if (!s_sink.line) return;
    va_list args;
    va_start(args, format);
    // The sink must use args before returning; va_end follows.
    s_sink.line(format, args);
    va_end(args);
}

void sessionLogPuts(const char* text) {
    if (s_sink.puts) s_sink.puts(text);
}
