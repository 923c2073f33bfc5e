#include "sim/race/race_events.h"

#include <stdio.h>
#include <stdlib.h>

namespace race_events_detail {
RaceEvents* g_subscribers[kRaceSubscribersMax];
int32_t g_count = 0;
} // namespace race_events_detail

using namespace race_events_detail;

void raceEventsSubscribe(RaceEvents* subscriber) {
    if (!subscriber) return;
    for (int32_t i = 0; i < g_count; ++i)
        if (g_subscribers[i] == subscriber) return;
    // A fixed wiring that outgrows the table is a fault of the program, not of its input.
    if (g_count == kRaceSubscribersMax) {
        fprintf(stderr, "raceEventsSubscribe: more than %d subscribers\n", kRaceSubscribersMax);
        abort();
    }
    g_subscribers[g_count++] = subscriber;
}

void raceEventsUnsubscribe(RaceEvents* subscriber) {
    for (int32_t i = 0; i < g_count; ++i) {
        if (g_subscribers[i] != subscriber) continue;
        for (int32_t j = i + 1; j < g_count; ++j) g_subscribers[j - 1] = g_subscribers[j];
        --g_count;
        return;
    }
}
