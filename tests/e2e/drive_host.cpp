// The game program with a test-built weekend in place of the title screen: the track
// ($SORVIK_DRIVE_TRACK, CRESTON unless set) loaded with the default entry list's field, a
// practice session ($SORVIK_DRIVE_SESSION "race": the race) engaged, the player's car out on
// the track, and the driving screen first, with the main menu behind it. Everything else is
// the real program: its start-up, screens, tick thread, input and drawing.
//
// With $SORVIK_DRIVE_STATE set, a watcher writes to that file once a race step how far
// the player's car has come along the track, its speed, and which keys a driver would hold
// now to follow the track near the racing line (tests/fixtures/key_pilot). Once the file
// named by $SORVIK_DRIVE_KEYS exists and holds n, the watcher is that driver: it presses and
// lets go of the arrow keys on the X display (XTest, as a keyboard does), so the keys reach
// the program through the desktop like any player's, until the car has come 1/n of the lap;
// then it lets go of them and says "done". Driving from inside the process keeps the keys in
// step with the car however busy the machine is.
#include "screens/drive/drive_frame_local.h"
#include "app/app_local.h"
#include "net/net.h"
#include "screens/screens.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/world_local.h"
#include "ui/ui.h"
#include "world3d/world3d.h"
#include "tests/e2e/drive_keys.h"
#include "tests/fixtures/key_pilot.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool readInfo(void* ctx, uint32_t, uint32_t, int32_t size, file_tag* f) {
    return viffReadChunkHeader(nullptr, nullptr, nullptr, f) &&
           static_cast<CDriver*>(ctx)->ReadInfoChunk(f, size);
}

// The car file whole when its model loads, else its driver's names and ratings.
bool loadDriver(CDriver* d) {
    if (d->ReadCarFile()) return true;
    file_tag* f = nullptr;
    if (!d->OpenReadViff(&f)) return false;
    const viffParseEntry list[] = {{CHUNK_INFO, readInfo}};
    const bool ok = viffParseContainer(d, list, 1, f);
    libfileClose(f);
    return ok;
}

bool fail(const char* why) {
    std::fprintf(stderr, "drive host: %s\n", why);
    appRememberError("Drive host", why);
    return false;
}

// The player's car on the racing line a little past the start, standing.
void playerOnTrack(void) {
    RaceCar* p = g_playerCar;
    if (!p) return;
    const int32_t d = int32_t(int64_t(trackLength()) * 3 / 100);
    carPlaceAt(p, d, lineLateralAt(LINE_RACE, d));
    carRingReposition(p);
    playerPhysicsInit();
}

// ---- the watcher ----

std::atomic<bool> s_watching{false};
std::thread s_watcher;
void (*s_realTickThreadStop)(void) = nullptr;

// The arrow keys held on the X display (drive_keys.cpp).
struct KeyDriver {
    bool open = false;
    DriveKeysHeld held;
    bool Open() { return open = driveKeysOpen(); }
    void Drive(char s, char p) {
        if (open) held.Press(s, p, 8);
    }
    void Close() {
        if (!open) return;
        Drive('-', '-');
        driveKeysClose();
        open = false;
    }
};

struct Watch {
    KeyDriver keys;
    const char* goFile = nullptr; // $SORVIK_DRIVE_KEYS
    int32_t part = 0;             // drive 1/part of the lap; 0 not (yet)
    bool done = false;
    bool started = false;
    int32_t last = 0;
    int64_t travelled = 0; // along the track, track units
    KeyPilot pilot;
    int32_t lastStep = -1;
};

void watchOnce(Watch& w, const char* path) {
    char line[160];
    gameLockEnter();
    const RaceCar* p = g_playerCar;
    const int32_t length = trackLength();
    // Once a race step, as a player sees the car move.
    if (!p || length <= 0 || driveStepCount() == w.lastStep) {
        gameLockLeave();
        return;
    }
    w.lastStep = driveStepCount();
    const int32_t d = p->distance, lateral = p->lateral;
    const int32_t mph = playerSpeedMph() / 10;
    if (w.started) w.travelled += trackDeltaSigned(w.last, d);
    w.started = true;
    w.last = d;
    // The keys of the driver of the race test (tests/fixtures/key_pilot).
    KeyPilotKeys k{};
    const bool looked = keyPilotLook(&w.pilot, &k);
    const double heading = int32_t(p->heading) / 4294967296.0 * 2 * M_PI;
    const int32_t angle = playerPoseBlock()->steerAngle;
    gameLockLeave();
    if (!looked) return;
    const char steer[2] = {k.steer, 0}, pedal[2] = {k.pedal, 0};
    const int32_t target = k.aim, wanted = k.wanted;
    const char* status = "watch";
    if (w.goFile && !w.done && w.part == 0) {
        if (FILE* f = std::fopen(w.goFile, "r")) {
            if (std::fscanf(f, "%d", &w.part) != 1 || w.part < 1) w.part = 0;
            std::fclose(f);
            // Counted from where the driving starts.
            if (w.part > 0 && w.keys.Open()) w.travelled = 0;
        }
    }
    if (w.part > 0 && !w.done) {
        status = "driving";
        if (w.travelled >= length / w.part) {
            w.done = true;
            w.keys.Close();
        } else {
            w.keys.Drive(steer[0], pedal[0]);
        }
    }
    if (w.done) status = "done";
    std::snprintf(line, sizeof line, "%s %s %lld %d %d %d %d %.3f %d %d %s\n", steer, pedal,
                  (long long)w.travelled, length, mph, lateral, target, heading, angle, wanted,
                  status);
    const std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(line, f);
        std::fclose(f);
        std::rename(tmp.c_str(), path);
    }
}

void watch(std::string path) {
    Watch w;
    w.goFile = std::getenv("SORVIK_DRIVE_KEYS");
    // The race is the tick thread's once it runs.
    while (s_watching && tickGetCount() == 0) osSleep(20);
    while (s_watching) {
        watchOnce(w, path.c_str());
        osSleep(5);
    }
    w.keys.Close();
}

// The watcher ends before the tick thread and everything the race holds.
void stopWatcherThenTick(void) {
    s_watching = false;
    if (s_watcher.joinable()) s_watcher.join();
    s_realTickThreadStop();
}

bool weekendSetup(void) {
    const char* env = std::getenv("SORVIK_DRIVE_TRACK");
    const std::string track = env && *env ? env : "CRESTON";
    const char* session = std::getenv("SORVIK_DRIVE_SESSION");
    const bool race = session && std::strcmp(session, "race") == 0;
    if (!trackListBuild()) return fail("no track list");
    seriesInit();
    if (!calendarLoad("all.cal")) return fail("no calendar");
    if (!carsLoad()) return fail("no cars");
    const int index = trackFindByName(track.c_str());
    if (index < 0) return fail("no such track");
    trackSetCurrent(index);
    trackTextRead(track.c_str());
    if (!carsChDir() || !seasonListsScan()) return fail("no cars folder");
    rosterFieldFromEntryList();
    const int count = rosterCarCount();
    for (int slot = 1; slot < count && slot < RACE_CAR_SLOTS; ++slot) {
        const EntryListEntry* e = entryListEntry(slot - 1);
        CDriver* d = rosterDriver(slot);
        if (!e || !d) return fail("entry list shorter than its count");
        d->Clear();
        d->SetFileName(e->fileName);
        if (!loadDriver(d)) return fail("a driver's car file");
    }
    rosterSetFieldSize(RACE_CAR_SLOTS);
    playerCarSlotSet(1);
    raceWorldBegin(count < RACE_CAR_SLOTS ? count : RACE_CAR_SLOTS);
    if (!TrackLoadIn(track.c_str())) return fail("the track did not load");
    g_raceOptions.paceLap = 1;
    sessionModeSet(1);
    if (race) {
        trackSetRaceLaps(5);
        sessionGoTo(4);
    } else {
        sessionGoTo(1);
        playerOnTrack();
    }
    CSimWindow* drive = driveWindowGet();
    drive->m_pBack = getMainMenuWindow();
    screenSetCurrent(drive, SCREEN_PUSH);
    if (const char* state = std::getenv("SORVIK_DRIVE_STATE")) {
        s_watching = true;
        s_watcher = std::thread(watch, std::string(state));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    g_appOps.gameRunSetup = weekendSetup;
    s_realTickThreadStop = g_appOps.tickThreadStop;
    g_appOps.tickThreadStop = stopWatcherThenTick;
    return appRunFromArgs(argc, argv);
}
