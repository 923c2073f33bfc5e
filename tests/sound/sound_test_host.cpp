// The test host behind the sound module's host calls.
#include "sound/sound_test_host.h"

#include <algorithm>

// Answers the sound module's host calls from one TestHost kept in a function-local static, so
// whatever a test writes through testHost() is what the module gets on its next call.
// testHostReset() restores that object in place, and the fixture calls it in SetUp before any
// device is opened, so cars and options do not carry over between tests. Ahead and behind follow
// the order of the cars vector, not the cars' distances.
TestHost& testHost() {
    static TestHost h;
    return h;
}

void testHostReset() {
    TestHost& h = testHost();
    h = TestHost{};
    // Ten sections cover 0 to 9999999 without gaps, which matches the default trackLength of
    // 10000000.
    for (int32_t i = 0; i < 10; ++i) h.sections.push_back({i == 2 ? 2 : 1, i * 1000000, 1000000});
}

// The reference returned points into the vector, so a later addCar may invalidate it; look the car
// up again with car(slot).
SoundCar& TestHost::addCar(int32_t slot, int32_t distance, int32_t lateral, int32_t speed) {
    SoundCar c{};
    c.slot = slot;
    c.distance = distance;
    c.lateral = lateral;
    c.speed = speed;
    c.position = {distance, lateral, 0};
    c.carNumber = slot + 10;
    cars.push_back(c);
    return cars.back();
}

SoundCar* TestHost::car(int32_t slot) {
    for (SoundCar& c : cars)
        if (c.slot == slot) return &c;
    return nullptr;
}

namespace {

int ringIndex(int32_t slot) {
    const auto& cars = testHost().cars;
    for (size_t i = 0; i < cars.size(); ++i)
        if (cars[i].slot == slot) return static_cast<int>(i);
    return -1;
}

} // namespace

int32_t soundHostOption(SoundOption which) {
    return testHost().options[which];
}
const char* soundHostDirName() {
    return testHost().dirName.c_str();
}
bool soundHostIsMainThread() {
    return testHost().mainThread;
}
void soundHostLockEnter() {
    ++testHost().lockDepth;
    ++testHost().lockEntries;
}
void soundHostLockLeave() {
    --testHost().lockDepth;
}
uint32_t soundHostTickCount() {
    return testHost().tick;
}
void* soundHostMainWindow() {
    return nullptr;
}
int32_t soundHostNetRole() {
    return testHost().netRole;
}
bool soundHostQualifyingRunning() {
    return testHost().qualifying;
}
int32_t soundHostPlayerSlot() {
    return testHost().playerSlot;
}

int32_t soundHostCarAhead(int32_t slot) {
    int i = ringIndex(slot);
    const auto& cars = testHost().cars;
    // The last car wraps to the first: with three cars, index 2 gives (2 + 1) % 3 = 0. An empty
    // ring gives -1 before the modulo is reached.
    return i < 0 ? -1 : cars[(i + 1) % cars.size()].slot;
}

int32_t soundHostCarBehind(int32_t slot) {
    int i = ringIndex(slot);
    const auto& cars = testHost().cars;
    return i < 0 ? -1 : cars[(i + cars.size() - 1) % cars.size()].slot;
}

bool soundHostCar(int32_t slot, SoundCar* out) {
    SoundCar* c = testHost().car(slot);
    if (c) *out = *c;
    return c != nullptr;
}

int32_t soundHostGearRatio(int32_t gear) {
    return gear >= 1 && gear <= 4 ? testHost().gearRatio[gear] : 0;
}

void soundHostTrackPose(SoundPose* out, int32_t distance, int32_t lateral) {
    *out = SoundPose{distance, lateral, 0, 0};
}

// Signed shorter way from a to b: from 9900000 to 100000 is -9800000, below -5000000, so it
// becomes 200000. One correction is enough while both lie within a lap.
int32_t soundHostTrackDelta(int32_t a, int32_t b) {
    int32_t length = testHost().trackLength;
    int32_t d = b - a;
    if (d < -length / 2) d += length;
    if (d > length / 2) d -= length;
    return d;
}

int32_t soundHostTrackLength() {
    return testHost().trackLength;
}
int32_t soundHostSectionCount() {
    return static_cast<int32_t>(testHost().sections.size());
}

int32_t soundHostSectionFor(int32_t distance) {
    const auto& s = testHost().sections;
    for (size_t i = 0; i < s.size(); ++i)
        if (distance >= s[i].start && distance < s[i].start + s[i].length)
            return static_cast<int32_t>(i);
    return 0;
}

bool soundHostSection(int32_t index, SoundTrackSection* out) {
    const auto& s = testHost().sections;
    if (index < 0 || index >= static_cast<int32_t>(s.size())) return false;
    *out = s[index];
    return true;
}

int32_t soundHostLineLateral(int32_t line, int32_t) {
    return line == 7 ? testHost().wallLateral[0] : testHost().wallLateral[1];
}
