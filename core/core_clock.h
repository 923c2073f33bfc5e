// The frame clock that paces the tick thread, and the count of ticks run. The clock's
// network log lines go to the sink the shell installs (none before).
#ifndef CORE_CORE_CLOCK_H
#define CORE_CORE_CLOCK_H

#include <stdint.h>

enum { TICK_PERIOD_MS = 33 };

// Advances the clock by one tick; milliseconds to sleep, 0 to 40.
int32_t clockFrameStep(void);
int32_t clockMsToNextTick(void);
void clockSetSkewAdjust(int32_t units);
// Whole tick periods the current tick started late.
int32_t clockLateTicks(void);
void clockResetOverrunStats(void);
void clockLogOverrunStats(void);

// Tests drive the clock with their own time source (null: the system's).
void clockSetTimeSource(uint32_t (*now)(void));
void clockStart(void);
double clockTarget(void);
int32_t clockOverrunEvents(void);
int32_t clockOverrunTotal(void);
int32_t clockMessageMute(void);
// Where the clock's network log lines go (null: nowhere).
void clockSetNetLog(void (*log)(const char* format, ...));

// Ticks run since the start.
uint32_t tickGetCount(void);
// One more tick run (the tick thread); the new count.
uint32_t tickCountAdvance(void);

#endif
