// The game program as it is, with a driver added for the end-to-end race test. With
// $SORVIK_PILOT_STATE set, a watcher looks at the player's car once a race step and writes to
// that file which keys a driver would hold now to follow the track near the racing line
// (tests/fixtures/key_pilot, at most $SORVIK_PILOT_MPH, at $SORVIK_PILOT_SHARE percent of the
// line's speed), with the car's speed, laps and finish. Once the file named by
// $SORVIK_PILOT_KEYS exists, the watcher is that driver: it presses and lets go of the arrow
// keys on the X display (XTest, as a keyboard does), so the keys reach the program through the
// desktop like any player's, until the player's car has taken the chequered flag; then it lets
// go of them and says "done", and "over" once the race is over. Driving from inside the
// process keeps the keys in step with the car however busy the machine is; nothing of the
// game's own flow is changed. The file's second line is the running order as this machine
// sees it; its third the pit stop ("pit", the pilot's pit phase, the car's pit-stop state and
// the stops done; with $SORVIK_PILOT_PIT set to n the pilot pits once after n laps) and the
// lap times ("best", the player's best lap and the computer cars' middle best lap, in ms, 0
// without one). With $SORVIK_PILOT_RACER set the pilot drives as a racer (on the racing line,
// braking late: tests/fixtures/key_pilot.h); with $SORVIK_PILOT_PRESS_MS set to n it taps the
// arrows as a person does, each press held at least n ms of race time.
// With $SORVIK_PILOT_LOCKSTEP set, the race waits for its driver while it drives: a step is
// not taken until the keys the driver chose after the step before have come through the
// desktop into the program's key table. So every step has a fresh decision however late the
// frames come on a busy machine, and the race's own pace is the driver's whatever the frame
// rate (the race only runs slower, when its frames are slower than its steps). The file's
// fourth line is "lock <steps held> <holds given up>" (0 0 without). Its fifth watches the walls:
// "wall <race steps with the player's centre beyond a wall> <the first of them> <top mph>
// <distance> <lateral> <1 when the car has its collision body>".
#include "screens/drive/drive_frame_local.h"
#include "app/app_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_car.h"
#include "tests/e2e/drive_keys.h"
#include "tests/fixtures/key_pilot.h"
#include "ui/ui.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<bool> s_watching{false};
std::thread s_watcher;
bool (*s_realTickStart)(OsThreadProc) = nullptr;
void (*s_realTickStop)(void) = nullptr;
std::string s_statePath;
const char* s_goFile = nullptr;

// The step lock. The tick thread asks the game's clock for the time once a tick, outside the
// game lock, before it sleeps to the next tick: there it is held while the step it has just
// taken has no answer from the driver. The clock runs on meanwhile, so the ticks after a hold
// come without their sleep until they have caught up: a driver that answers within a step
// costs the race no time.
struct StepLock {
    std::mutex m;
    std::condition_variable changed;
    bool on = false;       // $SORVIK_PILOT_LOCKSTEP
    bool driving = false;  // the driver holds the keys: steps wait for it
    int32_t answered = -1; // the last step whose keys are in the program
    bool holding = false;
    int32_t holdStep = -1; // the step held for
    int32_t held = 0, givenUp = 0;
};
StepLock s_lock;

// Long enough for any frame of a loaded machine; a driver that stops answering (the window
// without the focus, its keys going elsewhere) slows the race without stopping it.
constexpr auto kHoldLimit = std::chrono::seconds(2);
constexpr uint32_t kDeliveryLimitMs = 2000;

uint32_t lockedNow(void) {
    std::unique_lock<std::mutex> l(s_lock.m);
    // Only the tick thread takes steps; the main thread asks the time for its pacing wait.
    if (s_lock.driving && !isMainThread()) {
        const int32_t step = driveStepCount();
        if (step != s_lock.answered) {
            s_lock.holding = true;
            s_lock.holdStep = step;
            ++s_lock.held;
            s_lock.changed.notify_all();
            if (!s_lock.changed.wait_for(
                    l, kHoldLimit, [step] { return !s_lock.driving || s_lock.answered == step; }))
                ++s_lock.givenUp;
            s_lock.holding = false;
        }
    }
    return osTickCount();
}

void lockDriving(bool driving) {
    std::lock_guard<std::mutex> l(s_lock.m);
    if (s_lock.driving == driving) return;
    s_lock.driving = driving;
    s_lock.changed.notify_all();
}

void lockAnswer(int32_t step) {
    std::lock_guard<std::mutex> l(s_lock.m);
    s_lock.answered = step;
    s_lock.changed.notify_all();
}

// The arrow keys as the program's key table names them.
int32_t vkOf(char key) {
    switch (key) {
    case 'L': return OS_VK_LEFT;
    case 'R': return OS_VK_RIGHT;
    case 'U': return OS_VK_UP;
    case 'D': return OS_VK_DOWN;
    case 'X': return 'X';
    default: return 0;
    }
}

// Waits (bounded) until the program's key table holds exactly these of the driver's keys:
// the main thread has taken the desktop's key events in.
void awaitKeys(char steer, char pedal) {
    const uint32_t start = osTickCount();
    for (;;) {
        bool all = true;
        for (const char key : {'L', 'R', 'U', 'D', 'X'})
            if (kbdIsDown(vkOf(key)) != (key == steer || key == pedal)) all = false;
        if (all || osTickCount() - start > kDeliveryLimitMs || !s_watching) return;
        osSleep(1);
    }
}

struct Watch {
    KeyPilot pilot;
    DriveKeysHeld held;
    bool keysOpen = false;
    bool done = false;
    int32_t lastStep = -1;
    // The wall watch: race steps with the player's centre beyond a wall (at its place, or
    // beyond a wall of the run it stood in the step before), the first of them, the top speed.
    int32_t beyond = 0, firstBeyond = -1, topMph = 0;
    int32_t lastLateral = 0;
    bool placed = false;
};

// How far a car's centre may stand beyond the line of a wall (its body leans on it).
constexpr int32_t kWallTolerance = 3000;

bool outside(const TrackWalls& w, int32_t lateral) {
    return lateral < w.leftLateral - kWallTolerance || lateral > w.rightLateral + kWallTolerance;
}

void wallWatch(Watch& w, const RaceCar* car, int32_t step, int32_t mph) {
    TrackWalls here, from;
    trackWallsAt(&here, car->distance, car->lateral);
    trackWallsAt(&from, car->distance, w.placed ? w.lastLateral : car->lateral);
    if (car->stateWord != 0 && (outside(here, car->lateral) || outside(from, car->lateral))) {
        if (w.beyond++ == 0) w.firstBeyond = step;
    }
    w.topMph = std::max(w.topMph, mph);
    w.lastLateral = car->lateral;
    w.placed = true;
}

void writeState(const char* line) {
    const std::string tmp = s_statePath + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(line, f);
        std::fclose(f);
        std::rename(tmp.c_str(), s_statePath.c_str());
    }
}

void letGo(Watch& w) {
    if (!w.keysOpen) return;
    w.held.Press('-', '-', 0);
    driveKeysClose();
    w.keysOpen = false;
}

void watchOnce(Watch& w) {
    gameLockEnter();
    const RaceCar* car = g_playerCar;
    if (s_lock.on) lockDriving(car && w.keysOpen && !w.done);
    // Once a race step, as a player sees the car move.
    if (!car || driveStepCount() == w.lastStep) {
        gameLockLeave();
        return;
    }
    w.lastStep = driveStepCount();
    KeyPilotKeys k{};
    const bool looked = keyPilotLook(&w.pilot, &k);
    const int32_t laps = car->lapsCompleted, finished = car->finished;
    const int32_t kind = sessionCurKind();
    // The race over (the field in as well): now Escape leads to the winner's or the
    // race-over screen, not back to the hub.
    const int32_t over = finished && raceOverCheck() ? 1 : 0;
    // The running order as this machine's screens show it (slot:laps to go, leader first),
    // for a test that compares what several machines show of one race: a client keeps the
    // places and laps to go the host sends, not an order or a count of its own.
    char order[RACE_CAR_SLOTS * 16 + 8] = "order";
    size_t used = strlen(order);
    const int32_t* slots = runningOrderSlots();
    for (int32_t i = 0; slots && i < RACE_CAR_SLOTS && slots[i] > 0; ++i) {
        const RaceCar* c = raceCarAt(slots[i]);
        if (!c) break;
        const int w = std::snprintf(order + used, sizeof order - used, " %d:%d",
                                    static_cast<int>(slots[i]), static_cast<int>(c->lapsToGo));
        if (w < 0 || static_cast<size_t>(w) >= sizeof order - used) break;
        used += static_cast<size_t>(w);
    }
    // The computer cars' best laps, their middle one the field's pace.
    int32_t bests[RACE_CAR_SLOTS];
    int32_t counted = 0;
    for (int32_t i = 0; slots && i < RACE_CAR_SLOTS && slots[i] > 0; ++i) {
        const RaceCar* c = raceCarAt(slots[i]);
        if (c && c != car && carCategoryIs(c, CAT_COMPUTER) && c->bestLap > 0 &&
            c->bestLap < RACE_NO_TIME)
            bests[counted++] = c->bestLap;
    }
    std::sort(bests, bests + counted);
    const int32_t fieldBest = counted > 0 ? bests[counted / 2] : 0;
    const int32_t best = car->bestLap > 0 && car->bestLap < RACE_NO_TIME ? car->bestLap : 0;
    const int32_t pitState = carPitStopState(car);
    wallWatch(w, car, w.lastStep, k.mph);
    char wall[120];
    std::snprintf(wall, sizeof wall, "wall %d %d %d %d %d %d\n", w.beyond, w.firstBeyond, w.topMph,
                  car->distance, car->lateral, carBody(car) != nullptr);
    gameLockLeave();
    if (!looked) {
        if (s_lock.on) lockAnswer(w.lastStep);
        return;
    }
    if (!w.keysOpen && !w.done && s_goFile) {
        if (FILE* f = std::fopen(s_goFile, "r")) {
            std::fclose(f);
            w.keysOpen = driveKeysOpen();
        }
    }
    if (w.keysOpen) {
        if (finished) {
            letGo(w);
            w.done = true;
            if (s_lock.on) lockDriving(false);
        } else {
            w.held.Press(k.steer, k.pedal, 8);
            if (s_lock.on) awaitKeys(k.steer, k.pedal);
        }
    }
    if (s_lock.on) lockAnswer(w.lastStep);
    const char* status = over ? "over" : w.done ? "done" : (w.keysOpen ? "driving" : "watch");
    char line[160];
    std::snprintf(line, sizeof line, "%c %c %d %d %d %d %d %d %s\n", k.steer, k.pedal, k.mph, laps,
                  finished, over, kind, k.targetMph, status);
    char pit[120];
    std::snprintf(pit, sizeof pit, "pit %d %d %d best %d %d\n", w.pilot.pitPhase, pitState,
                  w.pilot.stops, best, fieldBest);
    char lock[64];
    {
        std::lock_guard<std::mutex> l(s_lock.m);
        std::snprintf(lock, sizeof lock, "lock %d %d\n", s_lock.held, s_lock.givenUp);
    }
    char state[sizeof line + sizeof order + sizeof pit + sizeof lock + sizeof wall + 2];
    std::snprintf(state, sizeof state, "%s%s\n%s%s%s", line, order, pit, lock, wall);
    writeState(state);
}

void watch() {
    Watch w;
    if (const char* mph = std::getenv("SORVIK_PILOT_MPH")) w.pilot.topMph = std::atoi(mph);
    if (const char* share = std::getenv("SORVIK_PILOT_SHARE"))
        w.pilot.linePercent = std::atoi(share);
    if (const char* pit = std::getenv("SORVIK_PILOT_PIT")) w.pilot.pitAfterLaps = std::atoi(pit);
    if (const char* ms = std::getenv("SORVIK_PILOT_PRESS_MS")) w.pilot.pressMs = std::atoi(ms);
    // A racer: on the racing line, braking late, the wheel turned further.
    if (std::getenv("SORVIK_PILOT_RACER")) {
        w.pilot.onLine = true;
        w.pilot.braking = 10;
        w.pilot.wheel = 2000;
    }
    while (s_watching) {
        watchOnce(w);
        if (s_lock.on) {
            // Woken as soon as the tick thread stops for an answer.
            std::unique_lock<std::mutex> l(s_lock.m);
            s_lock.changed.wait_for(l, std::chrono::milliseconds(5), [&w] {
                return s_lock.holding && s_lock.holdStep != w.lastStep;
            });
        } else {
            osSleep(5);
        }
    }
    if (s_lock.on) lockDriving(false);
    letGo(w);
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
    if (s_lock.on) lockDriving(false);
    if (s_watcher.joinable()) s_watcher.join();
    s_realTickStop();
}

} // namespace

int main(int argc, char** argv) {
    if (const char* state = std::getenv("SORVIK_PILOT_STATE")) s_statePath = state;
    s_goFile = std::getenv("SORVIK_PILOT_KEYS");
    if (std::getenv("SORVIK_PILOT_LOCKSTEP") && !s_statePath.empty()) {
        s_lock.on = true;
        clockSetTimeSource(lockedNow);
    }
    s_realTickStart = g_appOps.tickThreadStart;
    s_realTickStop = g_appOps.tickThreadStop;
    g_appOps.tickThreadStart = tickStartThenWatch;
    g_appOps.tickThreadStop = stopWatcherThenTick;
    return appRunFromArgs(argc, argv);
}
