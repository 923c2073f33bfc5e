// The race data: tracks, geometry, weather, drivers and cars, entry lists, calendars and
// seasons.
#ifndef SIM_DATA_DATA_H
#define SIM_DATA_DATA_H

#include <stdint.h>

// ---- used by the shell's conversion palette; bodies in sim/data/pending.cpp until built ----
// Changes to the current track's folder; true on success.
bool trackChDir(void);
// True when the current weather is cloudy.
bool weatherIsCloudy(void);
// ---- end of the shell's block ----

#endif
