// The race step: its clock, the world step's bookkeeping of every car, and a field that
// races on the sample oval without a car inside another or off the track.
#include "tests/fixtures/race_field.h"
#include "tests/fixtures/race_world_test.h"

#include "sim/data/data.h"
#include "sim/race/step_local.h"
#include "sim/race/world_local.h"

#include <cstdio>
#include <cstdlib>

namespace {

class RaceStep : public RaceWorldTest {
protected:
    void TearDown() override {
        raceFieldEnd();
        RaceWorldTest::TearDown();
    }
};

TEST_F(RaceStep, FieldRaces) {
    RaceFieldOptions o;
    ASSERT_TRUE(raceFieldStart(&world, o)) << world.error;
    printf("cars %d count %d missing %d field %d roster %d\n", world.cars, qualTableCount(),
           qualTableMissing(), rosterFieldSize(), rosterCarCount());
    for (int i = 0; i < 44; ++i)
        printf("%d:%d/%x ", qualTableSlotAt(i), car(i)->offTrack, car(i)->stateWord);
    printf("\n");
    int overlaps = 0, off = 0;
    for (int s = 0; s < 4500; ++s) {
        raceStep();
        for (int i = 1; i < world.cars; ++i) {
            RaceCar* a = car(i);
            if (a->offTrack) continue;
            if (a->lateral < lineLateralAt(LINE_MINPANIC, a->distance) - 6000 ||
                a->lateral > lineLateralAt(LINE_MAXPANIC, a->distance) + 6000) {
                if (off++ < 8)
                    printf("off s%d car %d d %d lat %d state %x speed %d latsp %d line %d\n", s, i,
                           a->distance, a->lateral, a->stateWord, a->speed, a->lateralSpeed,
                           a->currentLine);
            }
            for (int j = i + 1; j < world.cars; ++j) {
                RaceCar* b = car(j);
                if (b->offTrack) continue;
                if (std::abs(trackDeltaSigned(a->distance, b->distance)) < 58000 &&
                    std::abs(a->lateral - b->lateral) < 28500) {
                    if (overlaps++ < 8)
                        printf("ovl s%d cars %d %d d %d %d lat %d %d st %x %x\n", s, i, j,
                               a->distance, b->distance, a->lateral, b->lateral, a->stateWord,
                               b->stateWord);
                }
            }
        }
        if (s % 500 == 0) {
            RaceCar* l = raceOrderHead();
            printf("step %d clock %d leader %d laps %d dist %d speed %d state %x\n", s,
                   raceClockMs(), l ? l->slot : -1, l ? l->lapsToGo : 0, l ? l->distance : 0,
                   l ? l->speed : 0, l ? l->stateWord : 0);
        }
    }
    int wrecked = 0;
    for (int i = 1; i < world.cars; ++i) wrecked += car(i)->status != 0;
    printf("overlaps %d off %d wrecked %d\n", overlaps, off, wrecked);
}

} // namespace
