// The online dedicated host's session clock: time warnings to the players, the automatic
// advance of the sessions, the results file at the race's end and the closing of the track.
#include "screens/race/race_local.h"

#include <stdio.h>
#include <string.h>

#include "net/net.h"

namespace {

// That is 30 ticks a second, one for each call of hostClockTick().
enum { TICKS_PER_MINUTE = 1800 };

void leaveBuilding(HostClock* clock, const HostClockIo& io) {
    // -1 marks the track as closed. hostClockTick() tests for it, so the exit keys are posted
    // once, until Load() starts a new clock.
    clock->closingTicks = -1;
    io.chatBox("Tiny Orvel has left the building");
    DebugPrintf("Tiny Orvel has left the building!!\n");
    io.postKey(VK_KEY_F8);
    io.postKey(VK_TIMER_TICK);
}

void announce(const HostClockIo& io, const char* text) {
    io.broadcast(text);
    io.chatBox(text);
}

// ---- the clock wired to the session ----

int32_t players(void) {
    return channelCountActive();
}
bool leaderFlagged(void) {
    const RaceCar* leader = raceOrderHead();
    return leader && leader->finished;
}
void broadcast(const char* text) {
    uint8_t m[MSG_CHAT_TEXT + 1];
    const int32_t n = chatWrite(text, m);
    for (int32_t c = 0; c < 32; ++c)
        if (channelIsActive(c)) arqSend(c, m, MSG_CHAT, n, 1);
}
void chatBox(const char* text) {
    ChatPut(text, 1);
}
void kickAll(const char* text) {
    for (int32_t c = 0; c < 32; ++c)
        if (channelIsActive(c)) multiKickWithMessage(c, text);
}
void postKey(int32_t key) {
    if (key == VK_TIMER_TICK)
        screenPostTimerTick(0);
    else
        screenPostKey(key, 0);
}
void saveResults(void) {
    oxloResultsSave();
}

} // namespace

HostClockIo hostClockIo(void) {
    // Filled by position, so the order must follow the members of HostClockIo. Entries such as
    // broadcast, chatBox and kickAll have the same type, and the compiler would accept them
    // swapped.
    return HostClockIo{players,         rulesTimeLeft,     sessionCurKind,
                       sessionCurIndex, sessionIsFinished, raceOverCheck,
                       raceIsOver,      leaderFlagged,     serverArgsTrackOpenMinutes,
                       broadcast,       chatBox,           kickAll,
                       postKey,         saveResults};
}

void hostClockTick(HostClock* clock, const HostClockIo& io) {
    const int32_t p = io.players();
    const int32_t kind = io.sessionKind();
    const bool finished = io.sessionFinished();
    if (p == 0 && kind != 2 && clock->closingTicks != -1) {
        leaveBuilding(clock, io);
        return;
    }
    if (kind != 5 && !finished) {
        const int32_t t = io.timeLeft();
        const int32_t previous = clock->previousLeft;
        if (t > 10000) {
            char text[64] = "";
            if (t < 50000) {
                // Speaks when a 15-second boundary is crossed: from 45010 to 44980 ms the quotient
                // falls from 3 to 2, and the text uses the previous value, 45. A jump over two
                // boundaries says nothing.
                if (t / 15000 == previous / 15000 - 1)
                    snprintf(text, sizeof text, "%d SECONDS LEFT IN SESSION", previous / 1000);
            } else if (t / 60000 == previous / 60000 - 1) {
                if (previous / 60000 == 1)
                    snprintf(text, sizeof text, "1 MINUTE LEFT IN SESSION");
                else
                    snprintf(text, sizeof text, "%d MINUTES LEFT IN SESSION", previous / 60000);
            }
            if (text[0]) announce(io, text);
            clock->previousLeft = t;
        } else if (t == 0 && clock->advanceMarker <= io.stepIndex()) {
            // Moving the marker past this step gives one F9 per step, though the time left may
            // stay 0 for several ticks.
            clock->advanceMarker = io.stepIndex() + 1;
            io.postKey(VK_KEY_F9);
            io.postKey(VK_TIMER_TICK);
        }
    }
    if (io.raceOver() && !finished) {
        if (!clock->raceOverSeen) {
            clock->raceOverSeen = true;
            clock->raceOverMarker = io.stepIndex();
            if (io.raceIsOver() && io.leaderFlagged()) {
                DebugPrintf("SAVING OXLO STANDINGS\n");
                io.saveResults();
            }
        }
        // The marker starts at the step where the race ended. At step 4 it goes to 5 after one F9,
        // and the next comes only if step 5 is reached.
        while (clock->raceOverMarker <= io.stepIndex()) {
            ++clock->raceOverMarker;
            io.postKey(VK_KEY_F9);
        }
    }
    if (finished && clock->closingTicks != -1) {
        // Ticks left until closing: 2 open minutes start at 3600, with a warning at 3600 and at
        // 1800. At 0 the players are kicked, and after 120 more ticks, 4 seconds, the host leaves
        // even if a channel is still active.
        const int32_t x = io.trackOpenMinutes() * TICKS_PER_MINUTE - clock->closingTicks;
        ++clock->closingTicks;
        if (p > 0 && x == 0) {
            io.kickAll("Track closed!");
            io.chatBox("Track closed!");
        } else if (x % TICKS_PER_MINUTE == 0) {
            char text[64];
            snprintf(text, sizeof text, "Track closes in %d minutes", x / TICKS_PER_MINUTE);
            io.broadcast(text);
        }
        if (p == 0 || x < -120) leaveBuilding(clock, io);
    }
}
