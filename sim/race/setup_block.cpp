// The setup as data: the 124-byte setup of the setup files and the older 128-byte block of
// older files, the host's fixed setup and the game-state save; normalisation, the fixed setup
// of network races and the setup check value.
#include "sim/race/race_local.h"
#include "sim/race/race_events.h"

#include "core/core_text.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

#include <string.h>

// Moves the player's setup between the live car and two plain structures: g_setupData, laid out as
// the setup files store it, and g_setupBlock, which the network and the saved game carry. The car
// is the meeting point: it is read through getters and written through setters that clamp figures
// such as pressures and weights, so outside data comes into range by passing through it. On a
// client, the host's block is kept aside and can be put back on the car later.
SetupData g_setupData;
SetupBlock g_setupBlock;

namespace {

// Meaningful only while s_fixedReceived is true. It keeps the block exactly as it arrived, so each
// reinstall merges in the steering lock the car has at that moment.
SetupBlock s_fixedCopy;
bool s_fixedReceived = false;
// The value host and clients start the setup check from.
constexpr uint32_t kSetupCheckSeed = 0x5E7C0DE5u;

// Integer division truncates toward zero, so negatives move up: with step 10, 47 becomes 40 and
// -47 becomes -40.
int32_t roundDown(int32_t v, int32_t step) {
    return v / step * step;
}

void tyreKindSet(int32_t row, int32_t kind) {
    g_phys.wheel[setupWheelOfRow(row)].tyreKind = static_cast<int16_t>(kind);
}

void sendBlock(int32_t channel) {
    raceEmit(&RaceEvents::onNetSetupBlock, channel, g_setupBlock);
}

// Goes through settingsToCar and not setupToCar, because the latter ends by rebuilding
// g_setupBlock from the car.
void installBlock(const SetupBlock& fixed) {
    g_setupBlock = fixed;
    // The driver keeps the steering lock of the car.
    g_setupBlock.lockAndFrontBar = (setupSteeringLock() << 16) | (fixed.lockAndFrontBar & 0xFFFF);
    settingsToCar();
}

} // namespace

// Each unit of b above a gives 190, limited to 8 units: 35 and 38 give 570, 30 and 60 give 1520,
// which setupSetStagger then cuts to 1500.
int32_t staggerFromPressures(int32_t a, int32_t b) {
    // The pressures come from a setup file: their difference is formed in 64 bits.
    const int64_t d = static_cast<int64_t>(b) - a;
    return static_cast<int32_t>(d < -8 ? -8 : d > 8 ? 8 : d) * 190;
}

void setupFromCar(void) {
    SetupData& d = g_setupData;
    // Only four gears are filled below, so clearing first leaves the last two slots at a fixed
    // zero; setupChecksum hashes those slots too.
    memset(&d, 0, sizeof d);
    for (int g = 0; g < 4; g++) d.gear[g] = setupGearRatio(g + 1);
    for (int r = 0; r < 4; r++) {
        d.compound[r] = static_cast<int16_t>(setupTyreKind(r));
        d.pressure[r] = setupTirePressure(r);
        d.camber[r] = setupCamber(r);
        d.shock[r] = setupShock(r);
    }
    d.swayBar[0] = setupSwayBar(0);
    d.swayBar[1] = setupSwayBar(1);
    d.aero[0] = setupAero(0);
    d.aero[1] = setupAero(1);
    d.stagger = setupStagger();
    d.grilleTape = setupGrilleTape();
    d.steeringLock = setupSteeringLock();
    d.fuel = setupFuelSetting();
    d.leftWeight = setupLeftWeight();
    d.rearWeight = setupRearWeight();
    d.crossWeight = setupCrossWeight();
}

void setupToCar(void) {
    const SetupData& d = g_setupData;
    setupSetFuel(d.fuel);
    setupSetStagger(d.stagger);
    setupSetGrilleTape(d.grilleTape);
    setupSetSteeringLock(d.steeringLock);
    // The car has four gears; the file's slots 5 and 6 are not used.
    for (int g = 0; g < 4; g++) setupSetGearRatio(g + 1, d.gear[g]);
    setupSetSwayBar(0, d.swayBar[0]);
    setupSetSwayBar(1, d.swayBar[1]);
    setupSetAero(0, d.aero[0]);
    setupSetAero(1, d.aero[1]);
    for (int r = 0; r < 4; r++) {
        tyreKindSet(r, d.compound[r]);
        setupSetTirePressure(r, d.pressure[r]);
        setupSetCamber(r, d.camber[r]);
        setupSetShock(r, d.shock[r]);
    }
    setupSetLeftWeight(d.leftWeight);
    setupSetRearWeight(d.rearWeight);
    setupSetCrossWeight(d.crossWeight);
    raceEmit(&RaceEvents::onPitRequestsReset);
    // Must stay last: the block is read back from the car, so it holds the values after clamping,
    // and a host with a fixed setup sends it on from here.
    setupBlockBuild();
}

// Works on g_setupData alone; the car changes only when setupToCar follows. Ranges are not
// enforced here, that is left to the setters.
void setupNormalise(void) {
    SetupData& d = g_setupData;
    // Stagger is derived, not taken from the file: the pressure of row 1 minus that of row 2
    // decides it.
    d.stagger = staggerFromPressures(d.pressure[2], d.pressure[1]);
    switch (trackDesc().trackType) {
    case 0:
    case 4: d.aero[0] = 400; break;
    case 1:
    case 2:
    case 3: d.aero[0] = 350; break;
    default:
        _Error("shouldn't get here.\n");
        // On the way to the car setupSetAero raises this to its minimum of 350.
        d.aero[0] = -1;
        break;
    }
    for (int g = 0; g < 6; g++) d.gear[g] = roundDown(d.gear[g], 5);
    for (int r = 0; r < 4; r++) d.camber[r] = roundDown(d.camber[r], 10);
    // Rows 0 and 1 sit on wheels 3 and 1, the same wheels that setupDefaults gives kind 1.
    d.compound[0] = d.compound[1] = 1;
    d.compound[2] = d.compound[3] = 0;
    d.camber[1] = d.camber[2] = 0;
    d.aero[1] = roundDown(d.aero[1], 100);
    d.fuel = 2200;
    d.leftWeight = roundDown(d.leftWeight, 5);
    d.rearWeight = roundDown(d.rearWeight, 5);
    d.crossWeight = roundDown(d.crossWeight, 5);
    for (int r = 0; r < 4; r++) d.shock[r] = roundDown(d.shock[r], 5);
}

bool hostWithFixedSetup(void) {
    return netRole() == NET_MASTER && g_gameOptions.fixedSetup != 0;
}

int32_t fixedFuel(void) {
    // A client follows the fuel of the host's block once it has one; in other cases the full 2200
    // applies.
    return netRole() == NET_SLAVE && s_fixedReceived ? s_fixedCopy.fuel : 2200;
}

bool fixedSetupActive(void) {
    return netRole() != NET_SINGLE && g_gameOptions.fixedSetup != 0;
}

void setupBlockBuild(void) {
    SetupBlock& b = g_setupBlock;
    memset(&b, 0, sizeof b);
    for (int r = 0; r < 4; r++) {
        b.wheel[r].compound = setupTyreKind(r);
        b.wheel[r].pressure = setupTirePressure(r);
        b.camber[r] = setupCamber(r);
        b.shock[r] = setupShock(r);
    }
    // The block takes the agreed fuel, not the car's own setting, so it can differ from
    // setupFuelSetting().
    b.fuel = fixedFuel();
    b.aero0 = setupAero(0);
    b.aero1 = setupAero(1);
    b.stagger = setupStagger();
    for (int g = 0; g < 4; g++) b.gear[g] = setupGearRatio(g + 1);
    // Two values share one word: lock 15 and front bar 50 give 15 * 65536 + 50 = 983090. The mask
    // keeps the bar out of the lock's half.
    b.lockAndFrontBar = (setupSteeringLock() << 16) | (setupSwayBar(0) & 0xFFFF);
    b.rearBar = setupSwayBar(1);
    b.grilleTape = setupGrilleTape();
    b.leftWeight = setupLeftWeight();
    b.crossWeight = setupCrossWeight();
    b.rearWeight = setupRearWeight();
    // The walk restarts at c + 1 after each seat and ends on a negative result.
    if (hostWithFixedSetup() && raceSessionRunning())
        for (int32_t c = sessionSeatNext(0); c >= 0; c = sessionSeatNext(c + 1)) sendBlock(c);
}

// Leaves g_setupBlock untouched, so a received block is neither rebuilt nor sent out again.
void settingsToCar(void) {
    const SetupBlock& b = g_setupBlock;
    setupSetFuel(b.fuel);
    setupSetStagger(b.stagger);
    setupSetGrilleTape(prefsIsTenMode() ? 5 : b.grilleTape);
    setupSetSteeringLock(b.lockAndFrontBar >> 16);
    for (int g = 0; g < 4; g++) setupSetGearRatio(g + 1, b.gear[g]);
    // The cast restores the sign of the low half, which the mask alone would lose.
    setupSetSwayBar(0, static_cast<int16_t>(b.lockAndFrontBar & 0xFFFF));
    setupSetSwayBar(1, b.rearBar);
    setupSetAero(0, b.aero0);
    setupSetAero(1, b.aero1);
    for (int r = 0; r < 4; r++) {
        tyreKindSet(r, static_cast<int16_t>(b.wheel[r].compound & 0xFFFF));
        setupSetTirePressure(r, b.wheel[r].pressure);
        setupSetCamber(r, b.camber[r]);
        setupSetShock(r, b.shock[r]);
    }
    setupSetLeftWeight(b.leftWeight);
    setupSetRearWeight(b.rearWeight);
    setupSetCrossWeight(b.crossWeight);
}

void setupSendFixed(int32_t channel) {
    if (hostWithFixedSetup() && raceSessionRunning()) sendBlock(channel);
}

// The caller must supply a full block, as its size is not passed. The copy is taken before
// installing so that setupReinstallFixed can repeat the step.
void setupInstallFixed(const void* block128) {
    if (!block128) return;
    memcpy(&s_fixedCopy, block128, sizeof s_fixedCopy);
    s_fixedReceived = true;
    installBlock(s_fixedCopy);
    raceEmit(&RaceEvents::onNetChat, "Fixed setup installed", 1);
}

bool setupReinstallFixed(void) {
    if (!s_fixedReceived) return false;
    installBlock(s_fixedCopy);
    return true;
}

void fixedSetupForget(void) {
    s_fixedReceived = false;
}

bool setupFixedReceived(void) {
    return s_fixedReceived;
}

uint32_t setupChecksum(void) {
    // Overwrites g_setupData with the car's values, so unsaved contents of that structure are
    // lost.
    setupFromCar();
    SetupData& d = g_setupData;
    d.fuel = fixedFuel();
    // Both ends must feed the same fields in the same order to agree. Steering lock and aero are
    // left out; the lock is the driver's own even under a fixed setup.
    uint32_t crc = kSetupCheckSeed;
    crc = crc32Update(&d.fuel, 4, crc);
    crc = crc32Update(&d.stagger, 4, crc);
    crc = crc32Update(&d.grilleTape, 4, crc);
    crc = crc32Update(d.gear, sizeof d.gear, crc);
    crc = crc32Update(d.swayBar, sizeof d.swayBar, crc);
    crc = crc32Update(d.compound, sizeof d.compound, crc);
    crc = crc32Update(d.pressure, sizeof d.pressure, crc);
    crc = crc32Update(d.camber, sizeof d.camber, crc);
    crc = crc32Update(d.shock, sizeof d.shock, crc);
    crc = crc32Update(&d.leftWeight, 4, crc);
    crc = crc32Update(&d.rearWeight, 4, crc);
    crc = crc32Update(&d.crossWeight, 4, crc);
    return crc;
}

// Returns 0 on success and 1 on failure. Direction 0 saves, anything else restores.
int32_t setupStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return 1;
    if (direction == 0) setupBlockBuild();
    // Reading goes into a local copy, so a failed restore leaves g_setupBlock and the car as they
    // were.
    SetupBlock block = g_setupBlock;
    const StateBlock blocks[] = {{&block, sizeof block}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return 1;
    if (direction != 0) {
        g_setupBlock = block;
        settingsToCar();
    }
    return 0;
}

int32_t setupBlockGearRatio(int32_t gear) {
    return setupGearRatio(gear);
}
