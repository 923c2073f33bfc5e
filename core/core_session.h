// The multiplayer session as the layers below net see it: this machine's network role and the
// seat table. net is the only writer and sets them where the session, a login or a logout
// changes them; the race, sound and the 3D world read them here, never by calling net. The
// values live here, not in a copy, so a read in the middle of a step (a logout between two
// ticks) sees what net wrote last.
#ifndef CORE_CORE_SESSION_H
#define CORE_CORE_SESSION_H

#include <stdint.h>

// 0 single player, 1 host, 2 client.
enum NetRole : int32_t { NET_SINGLE = 0, NET_MASTER = 1, NET_SLAVE = 2 };
NetRole netRole(void);
// Only net calls it: at the session's start, its failed start and its end.
void netRoleSet(NetRole role);

// ---- the seat table: player channel c drives car slot c + 2 ----
constexpr int32_t SESSION_SEATS = 32, SESSION_CAR_SLOTS = 44;
// The channel's player is in the session (handshake done, not logged out).
bool sessionSeatActive(int32_t channel);
// The first active channel from `from` on, -1 when none.
int32_t sessionSeatNext(int32_t from);
int32_t sessionSeatCount(void);
// The car slot of the highest active channel, 1 when none is.
int32_t sessionSeatHighestSlot(void);
// A player drives the car in this slot: on the host this machine's car and the active
// channels' cars, on a client the slots the host's name list marked, alone the slot 1.
bool sessionSeatHuman(int32_t slot);
// The car slot this machine drives: 1, or on a client the slot the host's handshake gave.
int32_t sessionLocalSlot(void);

// This run is the dedicated host (started with the host's arguments): no car of its own.
bool sessionIsDedicatedHost(void);
// Only net calls it, where the run's context is set or reset.
void sessionDedicatedHostSet(bool dedicated);

// The storage, written only by net (net/chan.cpp, the handshake and the name list).
struct SessionSeats {
    int32_t active[SESSION_SEATS]; // per player channel
    int32_t ownSlot;               // a client's car slot, from the host's handshake
};
extern SessionSeats g_sessionSeats;
extern bool g_sessionHuman[SESSION_CAR_SLOTS]; // on a client: per car slot, from the name list

#endif
