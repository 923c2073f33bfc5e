// The weather's module of the game-state save: the record and the sky flag, a restored one
// taken only when it is weather a track or the options could give.
#include "sim/race/race.h"

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

int weatherStateIO(int direction, int version) {
    if (version != 300 && version != 301) return 1;
    if (direction != 1) {
        int32_t cloudy = weatherCloudyFlag();
        const StateBlock blocks[] = {
            {&g_weather, sizeof g_weather}, {&cloudy, sizeof cloudy}, {nullptr, 0}};
        return stateFileIO(direction, blocks) ? 0 : 1;
    }
    WeatherRecord w;
    int32_t cloudy;
    const StateBlock blocks[] = {{&w, sizeof w}, {&cloudy, sizeof cloudy}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return 1;
    if (!weatherInRange(w, cloudy)) {
        _Error("Weather in the saved game is out of range; nothing restored\n");
        return 1;
    }
    g_weather = w;
    weatherSetCloudy(cloudy);
    return 0;
}
