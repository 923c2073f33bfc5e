// The game program as it is, with one addition for the end-to-end race test: with
// $SORVIK_PILOT_STATE set, a watcher writes to that file ten times a second which keys a
// driver would hold now to follow the racing line at $SORVIK_PILOT_SHARE percent (75 unless
// set) of its speed, at most $SORVIK_PILOT_MPH (40), with the player's speed, laps and finish. The
// test presses those keys on the desktop, so the race is driven through the keyboard as a player
// drives it; nothing of the game's own flow is changed.
#include "app/app_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_car.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<bool> s_watching{false};
std::thread s_watcher;
bool (*s_realTickStart)(OsThreadProc) = nullptr;
void (*s_realTickStop)(void) = nullptr;
std::string s_statePath;
int32_t s_targetMph = 40;
int32_t s_linePercent = 75;

struct Pilot {
    bool primed = false;
    double heading = 0; // at the last look
};

void lookOnce(Pilot& p, const char* path) {
    gameLockEnter();
    const RaceCar* car = g_playerCar;
    if (!car || trackLength() <= 0) {
        gameLockLeave();
        p.primed = false;
        return;
    }
    const int32_t d = car->distance, lateral = car->lateral;
    const int32_t mph = playerSpeedMph() / 10;
    const int32_t laps = car->lapsCompleted, finished = car->finished;
    const int32_t kind = sessionCurKind();
    // The speed: a share of the racing line's slowest speed over the next stretch, so the
    // car has slowed down by the time a turn comes.
    int32_t lineSlowest = LINE_MAX_SPEED;
    for (int32_t ahead = 0; ahead <= 8; ++ahead) {
        const int32_t v = lineSpeedAt(LINE_RACE, d + ahead * (150000 + mph * 4000));
        if (v > 0 && v < lineSlowest) lineSlowest = v;
    }
    const int32_t target =
        std::min<int32_t>(s_targetMph, int32_t(int64_t(lineSlowest) * s_linePercent / 100 / 586));
    // Pure pursuit of a line ahead, against where the car's heading (relative to the track)
    // will be shortly.
    // Half way between the middle of the track and the racing line: a moderate driver keeps
    // clear of the walls the line runs close to.
    const int32_t look = 500000 + mph * 8000;
    const int32_t aim = lineLateralAt(LINE_RACE, d + look) / 2;
    const double want = std::atan2(double(aim - lateral), double(look));
    const double heading = int32_t(car->heading) / 4294967296.0 * 2 * M_PI;
    gameLockLeave();
    const double turning = p.primed ? heading - p.heading : 0;
    p.heading = heading;
    p.primed = true;
    const double error = want - (heading + 4 * turning);
    const char* steer = error > 0.03 ? "L" : (error < -0.03 ? "R" : "-");
    const char* pedal = mph < target - 3 ? "U" : (mph > target + 3 ? "D" : "-");
    char line[128];
    std::snprintf(line, sizeof line, "%s %s %d %d %d %d %d %d %d\n", steer, pedal, mph, laps,
                  finished, kind, target, lateral, aim);
    const std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(line, f);
        std::fclose(f);
        std::rename(tmp.c_str(), path);
    }
}

void watch() {
    Pilot p;
    while (s_watching) {
        lookOnce(p, s_statePath.c_str());
        osSleep(100);
    }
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
    if (const char* state = std::getenv("SORVIK_PILOT_STATE")) s_statePath = state;
    if (const char* mph = std::getenv("SORVIK_PILOT_MPH")) s_targetMph = std::atoi(mph);
    if (const char* share = std::getenv("SORVIK_PILOT_SHARE")) s_linePercent = std::atoi(share);
    s_realTickStart = g_appOps.tickThreadStart;
    s_realTickStop = g_appOps.tickThreadStop;
    g_appOps.tickThreadStart = tickStartThenWatch;
    g_appOps.tickThreadStop = stopWatcherThenTick;
    return appRunFromArgs(argc, argv);
}
