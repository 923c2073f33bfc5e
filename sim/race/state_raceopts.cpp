// The race options' module of the game-state save: the record and the computer drivers'
// three words.
#include "sim/race/race.h"

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"

int32_t raceoptsStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return 1;
    int32_t* ai = aiStateSaveWords();
    if (!ai) return 1;
    const RaceOptions before = g_raceOptions;
    const StateBlock blocks[] = {
        {&g_raceOptions, sizeof g_raceOptions}, {ai, 3 * sizeof(int32_t)}, {nullptr, 0}};
    bool ok = stateFileIO(direction, blocks);
    if (direction == 1) {
        raceoptsEndTexts();
        // The game saves the options it raced with, all in range: a value outside is damage,
        // and the rest of the file is not to be trusted either.
        if (raceoptsKeepRanges(&g_raceOptions, &before) > 0) {
            _Error("The race options in the saved game are damaged\n");
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
