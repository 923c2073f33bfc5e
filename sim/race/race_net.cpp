/*
 * Holds the query table that the inline wrappers check at each call.
 */
#include "sim/race/race_net.h"

namespace race_net_detail {
RaceNetQueries g_queries{};
} // namespace race_net_detail

void raceSetNetQueries(const RaceNetQueries& queries) {
    // Replaces the whole table; null members bring back the defaults.
    race_net_detail::g_queries = queries;
}
