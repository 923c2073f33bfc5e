// What the race asks of a network session. The session answers through these queries, which
// the shell points at net at start-up; what the race tells the session goes out as the
// network's race events (race_events.h). Unset, each query gives a single-player run's
// answer.
#ifndef SIM_RACE_RACE_NET_H
#define SIM_RACE_RACE_NET_H

#include "core/core_log.h"
#include "core/core_session.h"
#include "sim/race/race_events.h"

#include <stdint.h>

struct RaceCar;

struct RaceNetQueries {
    // 0 while the start countdown is not finished, else the remaining count.
    int32_t (*startCountdown)(void);
    // The car came back onto the track (a tow, a warp) and is still in its grace.
    bool (*carInWarpGrace)(const RaceCar* car);
    // A remote car is coasting on its last known data (no fresh packets).
    bool (*carRemoteCoasting)(const RaceCar* car);
    // The lap count of the car in this slot waits for the host's or client's match.
    bool (*lapMatchPending)(int32_t slot);
    // This client's player holds a black flag.
    bool (*playerHasBlackFlag)(void);
    // The next connected peer channel from `from` on, -1 when none.
    int32_t (*peerNextConnected)(int32_t from);
    // The host's count of a client's accepted incidents (it may take a reported one).
    int32_t (*slaveIncident)(RaceCar* car);
    // The weight product of two cars in a collision, 225 between full-weight cars.
    int32_t (*collisionWeight)(const RaceCar* a, const RaceCar* b);
    // The network clock's tick, and this machine's step byte.
    int32_t (*netTick)(void);
    uint8_t (*stepByte)(void);
    // The network session runs (a host sends its fixed setup only then).
    bool (*sessionRunning)(void);
};
void raceSetNetQueries(const RaceNetQueries& queries);

namespace race_net_detail {
extern RaceNetQueries g_queries;
} // namespace race_net_detail

inline int32_t raceNetStartCountdown(void) {
    const auto& q = race_net_detail::g_queries;
    return q.startCountdown ? q.startCountdown() : 0;
}
inline bool raceNetCarInWarpGrace(const RaceCar* car) {
    const auto& q = race_net_detail::g_queries;
    return q.carInWarpGrace ? q.carInWarpGrace(car) : false;
}
inline bool raceNetCarRemoteCoasting(const RaceCar* car) {
    const auto& q = race_net_detail::g_queries;
    return q.carRemoteCoasting ? q.carRemoteCoasting(car) : true;
}
inline bool raceNetLapMatchPending(int32_t slot) {
    const auto& q = race_net_detail::g_queries;
    return q.lapMatchPending ? q.lapMatchPending(slot) : false;
}
inline bool raceNetPlayerHasBlackFlag(void) {
    const auto& q = race_net_detail::g_queries;
    return q.playerHasBlackFlag ? q.playerHasBlackFlag() : false;
}
inline int32_t raceNetPeerNextConnected(int32_t from) {
    const auto& q = race_net_detail::g_queries;
    return q.peerNextConnected ? q.peerNextConnected(from) : -1;
}
inline int32_t raceNetSlaveIncident(RaceCar* car) {
    const auto& q = race_net_detail::g_queries;
    return q.slaveIncident ? q.slaveIncident(car) : 0;
}
inline int32_t raceNetCollisionWeight(const RaceCar* a, const RaceCar* b) {
    const auto& q = race_net_detail::g_queries;
    return q.collisionWeight ? q.collisionWeight(a, b) : 225;
}
inline int32_t raceNetTick(void) {
    const auto& q = race_net_detail::g_queries;
    return q.netTick ? q.netTick() : 0;
}
inline uint8_t raceNetStepByte(void) {
    const auto& q = race_net_detail::g_queries;
    return q.stepByte ? q.stepByte() : 0;
}
inline bool raceSessionRunning(void) {
    const auto& q = race_net_detail::g_queries;
    return q.sessionRunning ? q.sessionRunning() : false;
}

#endif
