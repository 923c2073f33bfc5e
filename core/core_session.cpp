// The session's role and seat table: the storage itself, written by net and read by everyone
// below it.
#include "core/core_session.h"

namespace {

NetRole s_role = NET_SINGLE;
bool s_dedicatedHost = false;

} // namespace

NetRole netRole(void) {
    return s_role;
}

void netRoleSet(NetRole role) {
    s_role = role;
}

SessionSeats g_sessionSeats;
bool g_sessionHuman[SESSION_CAR_SLOTS];

bool sessionSeatActive(int32_t c) {
    return c >= 0 && c < SESSION_SEATS && g_sessionSeats.active[c] != 0;
}

int32_t sessionSeatNext(int32_t from) {
    // Passing the last result plus 1 walks all active channels. A negative start counts as 0, and
    // one past the last channel gives -1.
    for (int32_t c = from < 0 ? 0 : from; c < SESSION_SEATS; ++c)
        if (g_sessionSeats.active[c]) return c;
    return -1;
}

int32_t sessionSeatCount(void) {
    int32_t n = 0;
    for (int32_t c = 0; c < SESSION_SEATS; ++c) n += g_sessionSeats.active[c] ? 1 : 0;
    return n;
}

int32_t sessionSeatHighestSlot(void) {
    for (int32_t c = SESSION_SEATS - 1; c >= 0; --c)
        if (g_sessionSeats.active[c]) return c + 2;
    return 1;
}

bool sessionSeatHuman(int32_t slot) {
    // Slots 0 and below turn into negative channels, which sessionSeatActive refuses, so the host
    // needs no range check of its own.
    if (s_role == NET_MASTER) return slot == 1 || sessionSeatActive(slot - 2);
    // Slot 33 is the last a channel can drive (31 + 2), although g_sessionHuman has 44 entries.
    if (s_role == NET_SLAVE) return slot >= 1 && slot <= 33 && g_sessionHuman[slot];
    return slot == 1;
}

int32_t sessionLocalSlot(void) {
    const int32_t own = g_sessionSeats.ownSlot;
    // Until a client holds a slot of 2 or more, it answers 1.
    return s_role == NET_SLAVE && own >= 2 ? own : 1;
}

bool sessionIsDedicatedHost(void) {
    return s_dedicatedHost;
}

void sessionDedicatedHostSet(bool dedicated) {
    s_dedicatedHost = dedicated;
}
