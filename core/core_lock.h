// The game lock: one recursive lock that the main thread, the tick thread and the network
// threads take around the game's state, its depth counted per thread; and the main thread's
// identity. The shell creates it when the tick thread starts and deletes it after that thread
// has ended; before, every call is a no-op.
#ifndef CORE_CORE_LOCK_H
#define CORE_CORE_LOCK_H

#include <stdint.h>

void gameLockEnter(void);
void gameLockLeave(void);
// The calling thread's gameLockEnter levels.
int32_t gameLockDepth(void);
bool isMainThread(void);

// ---- for the shell's tick thread ----
// Creates the lock and takes the calling thread as the main thread; false without a lock.
bool gameLockCreate(void);
// Marks the lock gone for gameLockEnter (the tick thread, as it ends); leaving still works.
void gameLockRetire(void);
// Leaves all of the calling thread's levels.
void gameLockLeaveAll(void);
// Deletes the lock (after the tick thread has been joined).
void gameLockDestroy(void);
// The tick thread's own hold, not counted per thread.
void gameLockHoldEnter(void);
void gameLockHoldLeave(void);

#endif
