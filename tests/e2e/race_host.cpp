// The game program as it is, with two additions for the end-to-end race test.
//
// With $SORVIK_PILOT_STATE set, a watcher looks at the player's car once a race step and
// writes to that file which keys a driver would hold now to follow the track
// (tests/fixtures/key_pilot), with the player's speed, laps, finish and the session kind:
//   <steer L R -> <pedal U D -> <mph> <laps> <finished> <kind> <target mph> <status>
// Once the file named by $SORVIK_PILOT_KEYS exists, the watcher is that driver in the race
// session: it presses and lets go of the arrow keys on the X display (XTest, as a keyboard
// does), so the keys reach the program through the desktop like any player's, until the
// player's car has taken the chequered flag; then it lets go of them. Driving from inside
// the process keeps the keys in step with the car however busy the machine is.
//
// With $SORVIK_PILOT_PACE = n (2 to 4), the program's clock runs n times faster than the
// wall clock while the driver drives, so a race of some laps takes a fraction of the time:
// the clock and the sleeps of the game (its tick thread included) are the host's own.
#include "app/app_drive_local.h"
#include "app/app_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_car.h"
#include "tests/e2e/drive_keys.h"
#include "tests/fixtures/key_pilot.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int64_t monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void realSleep(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// The program's clock: the wall clock, n times faster while the race is driven.
std::mutex s_clockLock;
int64_t s_baseReal = monotonicMs(), s_baseGame = s_baseReal;
std::atomic<int64_t> s_pace{1};
int64_t s_racePace = 1;

int64_t gameMs(int64_t real) {
    return s_baseGame + (real - s_baseReal) * s_pace;
}

void setPace(int64_t pace) {
    std::lock_guard<std::mutex> hold(s_clockLock);
    if (pace == s_pace) return;
    const int64_t now = monotonicMs();
    s_baseGame = gameMs(now);
    s_baseReal = now;
    s_pace = pace;
}

} // namespace

extern "C" uint32_t osTickCount(void) {
    std::lock_guard<std::mutex> hold(s_clockLock);
    return uint32_t(gameMs(monotonicMs()));
}
extern "C" void osSleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    const int64_t pace = s_pace;
    realSleep(uint32_t((ms + pace - 1) / pace));
}

namespace {

std::atomic<bool> s_watching{false};
std::thread s_watcher;
bool (*s_realTickStart)(OsThreadProc) = nullptr;
void (*s_realTickStop)(void) = nullptr;
std::string s_statePath;
const char* s_goFile = nullptr;

struct Watch {
    KeyPilot pilot;
    bool keysOpen = false, driving = false, done = false;
    DriveKeysHeld held;
    int32_t lastStep = -1;
    void Press(char s, char p) {
        if (keysOpen) held.Press(s, p, 16);
    }
};

void writeState(const KeyPilotKeys& k, int32_t laps, int32_t finished, int32_t kind,
                const char* status) {
    char line[160];
    std::snprintf(line, sizeof line, "%c %c %d %d %d %d %d %s\n", k.steer, k.pedal, k.mph, laps,
                  finished, kind, k.targetMph, status);
    const std::string tmp = s_statePath + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(line, f);
        std::fclose(f);
        std::rename(tmp.c_str(), s_statePath.c_str());
    }
}

void lookOnce(Watch& w) {
    gameLockEnter();
    const int32_t step = driveStepCount();
    const RaceCar* car = g_playerCar;
    KeyPilotKeys k{};
    if (!car || step == w.lastStep || !keyPilotLook(&w.pilot, &k)) {
        gameLockLeave();
        return;
    }
    w.lastStep = step;
    const int32_t laps = car->lapsCompleted, finished = car->finished;
    const int32_t kind = sessionCurKind();
    // The race on the driving screen: the steps are the screen's own.
    const bool racing = kind == 5 && g_drive.sessionRunning && !g_drive.leave;
    gameLockLeave();
    if (!w.driving && !w.done && racing && s_goFile) {
        if (FILE* f = std::fopen(s_goFile, "r")) {
            std::fclose(f);
            w.driving = w.keysOpen = driveKeysOpen();
        }
    }
    if (w.driving && (finished || !racing)) {
        w.Press('-', '-');
        w.driving = false;
        w.done = finished != 0;
    }
    if (w.driving) w.Press(k.steer, k.pedal);
    setPace(w.driving ? s_racePace : 1);
    writeState(k, laps, finished, kind, w.driving ? "driving" : (w.done ? "done" : "watch"));
}

void watch() {
    Watch w;
    while (s_watching) {
        lookOnce(w);
        realSleep(4);
    }
    w.Press('-', '-');
    if (w.keysOpen) driveKeysClose();
}

bool tickStartThenWatch(OsThreadProc procedure) {
    const bool ok = s_realTickStart(procedure);
    if (ok && !s_statePath.empty()) {
        s_watching = true;
        s_watcher = std::thread(watch);
    }
    return ok;
}

// The watcher ends before the tick thread and everything the race holds.
void stopWatcherThenTick(void) {
    s_watching = false;
    if (s_watcher.joinable()) s_watcher.join();
    s_realTickStop();
}

} // namespace

int main(int argc, char** argv) {
    if (const char* pace = std::getenv("SORVIK_PILOT_PACE")) {
        const int n = std::atoi(pace);
        s_racePace = n >= 2 && n <= 4 ? n : 1;
    }
    if (const char* state = std::getenv("SORVIK_PILOT_STATE")) s_statePath = state;
    s_goFile = std::getenv("SORVIK_PILOT_KEYS");
    s_realTickStart = g_appOps.tickThreadStart;
    s_realTickStop = g_appOps.tickThreadStop;
    g_appOps.tickThreadStart = tickStartThenWatch;
    g_appOps.tickThreadStop = stopWatcherThenTick;
    return appRunFromArgs(argc, argv);
}
