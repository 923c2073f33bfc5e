// The voice clips' table: the base set, the track set, the field's car numbers and the
// pit-road RPM clip, all 8-bit 11025 Hz clips from the "SOUND" folder whatever the sample
// depth. A missing file is replaced by a stand-in, so that every clip has something to play.
#include "sound/spotter/spotter_local.h"

#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cstdio>

SpccClipEntry g_spccClips[SPCC_CLIP_COUNT];

namespace {

constexpr const char* kDefaultFile = "TEST.WAV";
constexpr const char* kPlaceDefault = "ONTRACK.WAV";
constexpr const char* kRpmDefault = "N5500.WAV";
constexpr int32_t kRpmLow = 2000, kRpmHigh = 8000, kRpmStep = 500;

bool toSoundFolder() {
    if (!libfileChDir(homedir)) {
        _Error("Could not find homedir.\n");
        return false;
    }
    if (!libfileChDir("SOUND")) {
        _Error("Could not find SOUND directory.\n");
        return false;
    }
    return true;
}

void freeClip(SpotterClipId id) {
    SpccClipEntry& e = g_spccClips[id];
    wavFreeClip(e.clip.data);
    e = SpccClipEntry{};
}

// The file, or the stand-in in its place; a clip loaded again gives back its old data first.
bool loadClip(SpotterClipId id, const char* file, const char* standIn) {
    freeClip(id);
    SpccClipEntry& e = g_spccClips[id];
    if (file && wavLoadData(&e.clip, nullptr, file)) return true;
    if (!wavLoadData(&e.clip, nullptr, standIn)) return false;
    e.standIn = true;
    return true;
}

void freeRange(SpotterClipId first, SpotterClipId last) {
    for (SpotterClipId id = first; id <= last; ++id) freeClip(id);
}

} // namespace

bool spccLoadBaseClips() {
    if (!toSoundFolder()) return false;
    for (SpotterClipId id = 0; id < SPCC_BASE_COUNT; ++id) {
        if (!loadClip(id, spccBaseFileName(id), kDefaultFile)) {
            _Error("SpccAud default load lacking TEST.WAV\n");
            spccFreeBaseClips();
            return false;
        }
    }
    return true;
}

bool spccReloadBaseClips() {
    return spccLoadBaseClips();
}

void spccFreeBaseClips() {
    freeRange(0, SPCC_BASE_COUNT - 1);
}

bool spccLoadTrackClipsFor(const SpccTrackSet& t) {
    if (!toSoundFolder()) return false;
    char limit[24], keep[24];
    // A pit speed of 55 gives LIMIT55.WAV for clip 213 and KEEP55.WAV for clip 214.
    std::snprintf(limit, sizeof limit, "LIMIT%d.WAV", t.pitSpeedMph);
    std::snprintf(keep, sizeof keep, "KEEP%d.WAV", t.pitSpeedMph);
    for (SpotterClipId id : {195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205,
                             206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 261}) {
        const char* file = id == 213   ? limit
                           : id == 214 ? keep
                                       : spccTrackFileName(id, t.roadCourse, t.pitSideNonNegative);
        if (!loadClip(id, file, kDefaultFile)) {
            _Error("SpccAud default load lacking TEST.WAV\n");
            spccFreeTrackClips();
            return false;
        }
    }
    // Only the places the track names; a place number outside the table names no clip.
    for (int32_t i = 0; i < t.placeCount; ++i) {
        const int32_t v = t.placeId[i];
        // Place numbers 1 to 45 pass and give clips 216 to 260; clips 215 and 261 are in the fixed
        // list above.
        if (v < 1 || v > SPCC_TRACK_LAST - SPCC_PLACE_BASE - 1) continue;
        const SpotterClipId id = SPCC_PLACE_BASE + v;
        // A place listed twice is loaded once.
        if (g_spccClips[id].clip.data) continue;
        if (!loadClip(id, spccTrackFileName(id, t.roadCourse, t.pitSideNonNegative),
                      kPlaceDefault)) {
            _Error("SpccAud default load lacking ONTRACK.WAV\n");
            spccFreeTrackClips();
            return false;
        }
    }
    return true;
}

void spccFreeTrackClips() {
    freeRange(SPCC_TRACK_FIRST, SPCC_TRACK_LAST);
}

bool spccLoadCarNumberClipsFor(const int32_t* numbers, int32_t count) {
    if (!toSoundFolder()) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = numbers[i];
        // The name is tested before the table is read, so a number without a file never becomes an
        // index.
        const char* file = spccCarFileName(n);
        // Two cars of one number share one clip.
        if (!file || g_spccClips[SPCC_CAR_FIRST + n].clip.data) continue;
        if (!loadClip(SPCC_CAR_FIRST + n, file, kDefaultFile)) {
            _Error("SpccAud default load lacking TEST.WAV\n");
            spccFreeCarNumberClips();
            return false;
        }
    }
    return true;
}

void spccFreeCarNumberClips() {
    freeRange(SPCC_CAR_FIRST, SPCC_CLIP_COUNT - 1);
}

// A ratio of 680 at 55 mph gives 4760, which rounds down to 4500; a ratio of 650 gives 4550, only
// 50 above a step, so it drops a further step to 4000. The second clamp is needed because 2000
// itself would drop to 1500. The product is 64-bit so that it cannot overflow.
int32_t pitRoadRpmFor(int32_t firstGearRatio, int32_t pitSpeedMph) {
    int64_t r = int64_t{firstGearRatio} * 700 / 100 * pitSpeedMph / 55;
    r = std::clamp<int64_t>(r, kRpmLow, kRpmHigh);
    int64_t rounded = r / kRpmStep * kRpmStep;
    if (r % kRpmStep < 200) rounded -= kRpmStep;
    return static_cast<int32_t>(std::clamp<int64_t>(rounded, kRpmLow, kRpmHigh));
}

bool spccLoadPitRpmClipFor(int32_t rpm) {
    // Freed before anything can fail, so a failed load leaves the clip empty and not at an earlier
    // speed.
    freeClip(SPCC_RPM_CLIP);
    if (!toSoundFolder()) return false;
    // 4700 gives index 5 and N4500.WAV; index 12 is 8000.
    const int32_t index = std::clamp((rpm - kRpmLow) / kRpmStep, 0, 12);
    char file[24];
    std::snprintf(file, sizeof file, "N%d.WAV", kRpmLow + index * kRpmStep);
    if (!loadClip(SPCC_RPM_CLIP, file, kRpmDefault)) {
        _Error("SpccAud default load lacking N5500.WAV\n");
        return false;
    }
    return true;
}

void spccFreePitRpmClip() {
    freeClip(SPCC_RPM_CLIP);
}

// Takes hundredths of a second and writes at most six clips. 7534 becomes 84, 102, 85, 90, 91: the
// minute, 15, point, 3, 4. A value of 0 gives only "even".
int32_t spccNumberToClips(SpotterClipId* list, int32_t value) {
    int32_t n = 0;
    if (value >= 6000) {
        list[n++] = 84; // "A minute"
        value -= 6000;
    }
    const int32_t s = value / 100;
    if (s >= 20) {
        // Clips 87 to 106 are the numbers 0 to 19 and 107 to 110 the tens from 20 to 50, so 45
        // seconds is clip 109 followed by clip 92.
        list[n++] = 105 + value / 1000;
        if (s % 10 != 0) list[n++] = 87 + s % 10;
    } else if (s >= 1) {
        list[n++] = 87 + s;
    }
    const int32_t h = value % 100;
    if (h != 0) {
        list[n++] = 85; // "point"
        list[n++] = 87 + h / 10;
        list[n++] = 87 + h % 10;
    } else {
        list[n++] = 86; // "even"
    }
    return n;
}

bool spccMessageSpeakable(SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value) {
    SpotterClipId list[10];
    int32_t n = 0;
    if (a == SPCC_LAP_TIME) {
        // The same clamp as in spccPlaySequence, so the clips tested are the ones that would be
        // spoken.
        n = spccNumberToClips(list, std::clamp(value, 0, 11999));
    } else {
        for (SpotterClipId id : {a, b, c})
            if (id != SPCC_NONE) list[n++] = id;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (list[i] < 0 || list[i] >= SPCC_CLIP_COUNT) return false;
        const SpccClipEntry& e = g_spccClips[list[i]];
        if (!e.clip.data || e.standIn) return false;
    }
    return n > 0;
}
