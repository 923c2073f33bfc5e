// The multiplayer session as the layers below net see it: this machine's network role. net
// is the only writer and sets it where the session starts and ends; the race, sound and the
// 3D world read it here, never by calling net. The value lives here, not in a copy, so a
// read in the middle of a step sees what net wrote last.
#ifndef CORE_CORE_SESSION_H
#define CORE_CORE_SESSION_H

#include <stdint.h>

// 0 single player, 1 host, 2 client.
enum NetRole : int32_t { NET_SINGLE = 0, NET_MASTER = 1, NET_SLAVE = 2 };
NetRole netRole(void);
// Only net calls it: at the session's start, its failed start and its end.
void netRoleSet(NetRole role);

#endif
