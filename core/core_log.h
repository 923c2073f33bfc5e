// The session log as the layers below net see it. The race writes its lines here; net keeps
// the log (its stamps, buffer and file) and the shell points this sink at it at start-up.
// Unset, a line goes nowhere, as it does while net's log is closed.
#ifndef CORE_CORE_LOG_H
#define CORE_CORE_LOG_H

#include <stdarg.h>

// A line from a printf format (the log stamps it), and a line taken as it is.
void sessionLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sessionLogPuts(const char* text);

struct SessionLogSink {
    void (*line)(const char* format, va_list args);
    void (*puts)(const char* text);
};
void sessionLogSet(const SessionLogSink& sink);

#endif
