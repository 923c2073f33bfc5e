// The spotter's places of a track: the place distances and names of a track description,
// the track's voice clips loaded for them, the place of a car anywhere on the track and an
// accident descriptor naming a place, as a host would send it.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sound/spotter/spotter.h"
#include "sound/spotter/spotter_local.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A place's clip is the place base plus its place number: within the track set.
void checkPlace(int32_t place) {
    const int32_t number = spotterPlaceNumber(place);
    if (number < 0 || SPCC_PLACE_BASE + number > SPCC_TRACK_LAST) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    // The stand-ins every missing clip falls back on; the rest are left out to keep runs short.
    fuzz::copySeed("SOUND/TEST.WAV");
    fuzz::copySeed("SOUND/ONTRACK.WAV");
    fuzz::copySeed("SOUND/T1.WAV");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.txt", data, size);
    fuzz::enter();
    if (!trackTextLoad("t.txt")) return 0;
    const TrackDescription& d = trackDesc();
    spccLoadTrackClips();
    const int32_t places = std::clamp(d.placeCount, 0, TRACK_PLACES_MAX);

    RaceCar car;
    std::memset(&car, 0, sizeof car);
    for (int32_t i = -1; i <= TRACK_PLACES_MAX; ++i) checkPlace(i);
    for (int32_t i = 0; i < TRACK_PLACES_MAX; ++i) {
        for (int32_t delta : {-1, 0, 1}) {
            car.distance = d.placeDistance[i] + delta;
            const int32_t place = carPlace(&car);
            if (place < 0 || place > places) std::abort();
            checkPlace(place);
        }
    }
    car.inPitArea = 1;
    checkPlace(carPlace(&car));

    // The last bytes of the input as a descriptor: what it unpacks to names this track.
    uint32_t descriptor = 0;
    for (size_t i = size >= 3 ? size - 3 : 0; i < size; ++i) descriptor = descriptor << 8 | data[i];
    SpotterAccidentRecord r;
    if (accidentDescriptorUnpack(static_cast<int32_t>(descriptor), &r)) {
        if (r.place > places || r.lane < 1 || r.lane > 3) std::abort();
        checkPlace(r.place);
    }
    spccFreeTrackClips();
    return 0;
}
