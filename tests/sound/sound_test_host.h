// A host for the sound module's tests: options, threads and the lock, the tick count, a
// ring of cars and a straight test track, all set by the test.
#ifndef TESTS_SOUND_SOUND_TEST_HOST_H
#define TESTS_SOUND_SOUND_TEST_HOST_H

#include "sound/sound_local.h"

#include <string>
#include <vector>

struct TestHost {
    int32_t options[10] = {75, 75, 75, 75, 75, 4, 100, 90, 0, 16};
    std::string dirName = "SOUND16";
    bool mainThread = false;
    int lockDepth = 0;
    int lockEntries = 0;
    uint32_t tick = 0;
    int32_t netRole = 0;
    bool qualifying = false;
    int32_t playerSlot = 1;
    // The cars in the order of the distance ring, ahead being the next one.
    std::vector<SoundCar> cars;
    int32_t gearRatio[5] = {0, 20000, 14000, 10000, 8000};
    // A straight track along x: distance is x, lateral is y.
    int32_t trackLength = 10000000;
    std::vector<SoundTrackSection> sections;
    int32_t wallLateral[2] = {-150000, 150000}; // lines 7 and 8

    void set(SoundOption o, int32_t v) { options[o] = v; }
    SoundCar& addCar(int32_t slot, int32_t distance, int32_t lateral = 0, int32_t speed = 0);
    SoundCar* car(int32_t slot);
};

TestHost& testHost();
// Back to the defaults above, with sections of 1000000 (the third one a curve).
void testHostReset();

#endif
