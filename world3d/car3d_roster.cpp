// The roster helpers of a race: the field's car slots and bodies, the player's car files
// from the options, and the car files a replay names.
#include "world3d/world3d.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <string.h>

namespace {

constexpr int32_t REPLAY_CAR_ENTRY = 49;
constexpr int32_t REPLAY_CAR_NAME = 32;
constexpr int32_t REPLAY_CAR_NAME_BYTES = 16;
// Set in a roster entry's info flags once its network car files have been read this session.
constexpr int32_t ROSTER_RELOADED = 4;

// The base name of a replay's car-file name: the text before the first terminator within
// its 16 bytes, with a ".car" ending taken off; false unless what is left is a plain name
// of 1 to 8 characters, the only names a roster entry can hold.
bool replayCarBase(const uint8_t* field, char out[9]) {
    char text[REPLAY_CAR_NAME_BYTES + 1];
    size_t n = 0;
    while (n < REPLAY_CAR_NAME_BYTES && field[n]) {
        text[n] = char(field[n]);
        ++n;
    }
    text[n] = 0;
    if (n > 4 && strcasecmp(text + n - 4, ".car") == 0) text[n -= 4] = 0;
    if (n == 0 || n > 8 || !vxIsPlainName(text) || strchr(text, '.')) return false;
    memcpy(out, text, n + 1);
    return true;
}

} // namespace

bool raceCarsBegin(void) {
    raceFieldLoad();
    carPoseBuffersInit();
    if (!crashBegin()) {
        _Error("crashBegin failed\n");
        raceFieldDropCarObjects();
        return false;
    }
    return true;
}

void raceCarsEnd(void) {
    crashEnd();
    raceFieldDropCarObjects();
}

void playerCarFromOptions(void) {
    CDriver* d = rosterDriver(playerCarSlot());
    if (!d) return;
    if (g_gameOptions.carChoice[0]) d->SetNetFileName(g_gameOptions.carChoice);
    if (g_gameOptions.trackChoice[0]) d->SetNetSecondFileName(g_gameOptions.trackChoice);
}

void replayApplyCarNames(const uint8_t* entries, int32_t count) {
    if (!entries) return;
    if (count > RACE_CAR_SLOTS) count = RACE_CAR_SLOTS;
    const bool longTrack = trackIsLong(trackLength());
    for (int32_t slot = 1; slot < count; ++slot) {
        CDriver* d = rosterDriver(slot);
        if (!d) continue;
        char old[9];
        memcpy(old, d->GetBaseName(), sizeof old);
        old[8] = 0;
        const uint8_t* field = entries + slot * REPLAY_CAR_ENTRY + REPLAY_CAR_NAME;
        char base[9];
        const bool named = replayCarBase(field, base);
        if (named) {
            d->SetFileName(base);
            d->SetCarObject(nullptr, false);
        }
        if (!named || !d->ReadCarFile()) {
            char shown[REPLAY_CAR_NAME_BYTES + 1];
            memcpy(shown, field, REPLAY_CAR_NAME_BYTES);
            shown[REPLAY_CAR_NAME_BYTES] = 0;
            DebugPrintf("Could not use replay car name %s - reverting to %s\n", shown, old);
            d->SetFileName(old);
            if (named || !d->GetCarObject()) {
                d->SetCarObject(nullptr, false);
                d->ReadCarFile();
            }
        }
        d->SetChassisForTrackLength(longTrack);
    }
}

void rosterReloadCars(void) {
    const int32_t n = std::min<int32_t>(entryListCount(), RACE_CAR_SLOTS - 1);
    const bool longTrack = trackIsLong(trackLength());
    for (int32_t slot = 1; slot <= n; ++slot) {
        CDriver* d = rosterDriver(slot);
        if (!d || !d->m_netNamesPresent || (d->GetInfoFlags() & ROSTER_RELOADED)) continue;
        const int32_t flags = d->GetInfoFlags() | ROSTER_RELOADED;
        char name[sizeof d->m_name], shortName[sizeof d->m_shortName], owner[sizeof d->m_owner];
        char net[sizeof d->m_netFileName], net2[sizeof d->m_netFileName2];
        memcpy(name, d->m_name, sizeof name);
        memcpy(shortName, d->m_shortName, sizeof shortName);
        memcpy(owner, d->m_owner, sizeof owner);
        memcpy(net, d->m_netFileName, sizeof net);
        memcpy(net2, d->m_netFileName2, sizeof net2);
        d->SetCarObject(nullptr, false);
        if (!d->ReadCarFile()) {
            // The sender's car file is not here: the entry's own file stands in.
            d->ClearNetNames();
            d->SetCarObject(nullptr, false);
            d->ReadCarFile();
        }
        d->SetNetFileName(net);
        d->SetNetSecondFileName(net2);
        d->SetInfoFlags(flags);
        d->SetName(name);
        d->SetShortName(shortName);
        d->SetOwner(owner);
        d->SetChassisForTrackLength(longTrack);
    }
    if (g_playerCar && carPitStallCentre(g_playerCar) >= 0) playerPitBoxSetup();
}
