// Car models and damage: the damage word's rules and repairs, the failure smoke, the kit's
// model sets and car files (the paint of a ".car" file on the body, the parts a damaged car
// draws), the tyre bands and the pace car's light bar.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/world3d_local.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <set>

namespace {

RaceCar carWith(uint32_t damage, int32_t slot = 7) {
    RaceCar c{};
    c.slot = slot;
    c.damage = damage;
    return c;
}

uint32_t part(int32_t p, uint32_t state) {
    return state << (2 * p - 4);
}

TEST(CarDamage, RaisingFollowsThePanelsThatHoldEachOther) {
    struct Case {
        uint32_t before;
        int32_t part, level;
        int32_t previous;
        uint32_t after;
    } const cases[] = {
        // Never lowered; the previous state is the answer.
        {part(6, 2), 6, 1, 2, part(6, 2)},
        {0, 6, 3, 0, part(6, 3)},
        // Both front fenders wrecked take the nose; dented, they dent it.
        {part(10, 3), 11, 3, 0, part(10, 3) | part(11, 3) | part(8, 3)},
        {part(10, 2), 11, 3, 0, part(10, 2) | part(11, 3) | part(8, 2)},
        {part(10, 2) | part(8, 1), 11, 2, 0, part(10, 2) | part(11, 2) | part(8, 2)},
        {part(10, 2) | part(8, 3), 11, 2, 0, part(10, 2) | part(11, 2) | part(8, 3)},
        // The rear window goes when all that holds it has gone.
        {part(12, 3) | part(13, 3) | part(14, 3), 16, 3, 0,
         part(12, 3) | part(13, 3) | part(14, 3) | part(16, 3) | part(15, 3)},
        // Parts outside 2..16 are not parts.
        {0, 17, 3, 0, 0},
        {0, 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        RaceCar car = carWith(c.before);
        EXPECT_EQ(carDamageRaise(&car, c.part, c.level), c.previous) << c.part;
        EXPECT_EQ(car.damage, c.after) << std::hex << c.before << " part " << std::dec << c.part;
    }
}

TEST(CarDamage, RepairsFollowTheCrewsRules) {
    randomSeed(99);
    struct Case {
        int32_t part;
        uint32_t state;
        uint32_t after; // the part's state after the repair
        int32_t low, high;
    } const cases[] = {
        {2, 1, 0, 1, 1},  {7, 1, 0, 3, 7},   {8, 2, 3, 7, 11}, {6, 2, 2, 0, 0},
        {4, 2, 0, 7, 11}, {3, 3, 0, 15, 29}, {12, 3, 3, 0, 0}, {16, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            RaceCar car = carWith(part(c.part, c.state));
            const int32_t t = carDamageRepairPart(&car, c.part);
            EXPECT_GE(t, c.low) << c.part;
            EXPECT_LE(t, c.high) << c.part;
            EXPECT_EQ(uint32_t(carDamagePart(&car, c.part)), c.after) << c.part;
        }
    }
    RaceCar car = carWith(part(2, 3) | part(8, 2) | part(12, 1) | part(6, 2));
    EXPECT_TRUE(carNeedsRepair(&car));
    EXPECT_EQ(carDamageRepairTime(&car, 2, 16), 30 + 60 + 30 + 60);
    EXPECT_EQ(carDamageRepairTime(&car, 16, 2), 0);
    const uint32_t kept = car.damage;
    const int32_t estimate = carDamageRepairEstimate(&car);
    EXPECT_EQ(car.damage, kept);
    EXPECT_GT(estimate, 0);
    EXPECT_GE(carDamageRepairFirst(&car), 15); // the wheel first
    EXPECT_EQ(carDamagePart(&car, 2), 0);
    EXPECT_EQ(carDamagePart(&car, 8), 2); // later parts untouched
    carDamageRepairAll(&car);
    EXPECT_FALSE(carNeedsRepair(&car)); // a dented part 6 stays, but cannot be repaired
    EXPECT_EQ(carDamagePart(&car, 6), 2);
    EXPECT_EQ(carDamagePart(&car, 8), 3);
}

TEST(CarDamage, AFailureSmokesOnceAndThePaceCarNever) {
    randomSeed(5);
    const uint32_t next = randomNext();
    randomSeed(5);
    RaceCar car = carWith(0);
    carSetFailure(&car);
    EXPECT_EQ(randomNext(), next) << "the trail's length is not drawn from the race's stream";
    EXPECT_TRUE(carFailureBit(car.damage));
    EXPECT_EQ(car.smokeStrength, 0xFFFF);
    const int32_t ticks = car.smokeSteps;
    EXPECT_GE(ticks, 18);
    EXPECT_LE(ticks, 18 + 127);
    car.smokeStrength = 1234;
    carSetFailure(&car);
    EXPECT_EQ(car.smokeStrength, 1234) << "a second failure keeps the first trail";
    EXPECT_TRUE(carNeedsPitForDamage(&car));
    // The trail thins step by step and ends.
    car.smokeStrength = 0xFFFF;
    car.smokeSteps = 3;
    carFailureSmokeTick(&car);
    EXPECT_EQ(car.smokeStrength, 0xFFFF * 3 / 5);
    EXPECT_EQ(car.smokeSteps, 2);
    carFailureSmokeTick(&car);
    carFailureSmokeTick(&car);
    carFailureSmokeTick(&car);
    EXPECT_EQ(car.smokeStrength, 0);
    RaceCar pace = carWith(0, paceCarSlot());
    carSetFailure(&pace);
    EXPECT_EQ(pace.smokeStrength, 0);
    EXPECT_FALSE(carNeedsPitForDamage(&pace));
    carClearFailure(&car);
    EXPECT_FALSE(carFailureBit(car.damage));
}

// The kit's cars: the model sets loaded from its home folder, drawn through the recording
// raster.
class KitCars : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        target = w3dtest::recordBind();
        view.Begin(target);
        activeClipper = &view.clipper;
        world3dWire(); // as the program does at start
        ASSERT_TRUE(carsLoad());
        driver = rosterDriver(5);
        driver->SetFileName("jessup");
        ASSERT_TRUE(driver->ReadCarFile());
    }
    void TearDown() override {
        if (driver) driver->SetCarObject(nullptr, false);
        carsUnload();
        activeClipper = nullptr;
        view.End();
        w3dtest::recordUnbind();
        renderFlags = renderClassMask = 0xFFFFFFFFu;
    }
    // The car 40 feet ahead of the eye, seen from its left front.
    void Draw(uint32_t damage, CDriver* d = nullptr) {
        w3dtest::recorder().polys.clear();
        const int32_t pose[6] = {240000, 20000, -20000, int32_t(0xA0000000u), 0, 0};
        const int32_t heights[4] = {0, 0, 0, 0};
        carDriverDraw(d ? d : driver, damage, pose, 500, 0, 0, 0, 0, heights, 1, 1);
    }
    std::set<uint32_t> Colours() {
        std::set<uint32_t> c;
        for (const w3dtest::Poly& p : w3dtest::recorder().polys) c.insert(p.colour);
        return c;
    }
    Bitmap* target = nullptr;
    w3dtest::View view;
    CDriver* driver = nullptr;
};

TEST_F(KitCars, ACarFilesPaintGoesOntoItsBody) {
    CarModel* m = driver->GetCarObject();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->texture, nullptr);
    EXPECT_EQ(m->texture->renderClass, 4);
    EXPECT_EQ(mipWidth(m->texture->GetMip()), 256);
    EXPECT_EQ(mipHeight(m->texture->GetMip()), 256);
    ASSERT_NE(m->remap, nullptr);
    ASSERT_GE(m->remap->pairCount, 6);
    uint8_t from, primary;
    m->remap->GetRemapPair(0, &from, &primary);
    EXPECT_EQ(from, 1);
    // Untextured (car textures off), the body's faces show the car's own colours: none keeps
    // a slot colour and the primary colour is there.
    renderFlags &= ~(1u << 4);
    Draw(0);
    const std::set<uint32_t> colours = Colours();
    ASSERT_GT(colours.size(), 4u);
    for (uint32_t slot = 1; slot <= 6; ++slot) EXPECT_EQ(colours.count(slot), 0u) << slot;
    EXPECT_EQ(colours.count(primary), 1u);
    // Textured, the body's faces carry the texture.
    renderFlags = 0xFFFFFFFFu;
    Draw(0);
    int textured = 0;
    for (const w3dtest::Poly& p : w3dtest::recorder().polys) textured += (p.flags & 4) != 0;
    EXPECT_GT(textured, 10);
}

TEST_F(KitCars, TheCarFileContentWrittenBackReadsTheSame) {
    w3dtest::Folder scratch;
    file_tag* f = nullptr;
    viffChunk cobj;
    ASSERT_TRUE(libfileCreate(&f, "copy.bin") &&
                viffStartChunk(f, &cobj, VIFF_ID('C', 'O', 'B', 'J'), 0) &&
                writeCREP(f, driver->GetCarObject()) && viffEndChunk(f, &cobj));
    libfileClose(f);
    // The body is referenced from the kit's cars folder, already in the cache.
    ASSERT_TRUE(libfileOpenRead(&f, "copy.bin"));
    CarModel* back = nullptr;
    ASSERT_TRUE(carLoad3D(&back, f, 0));
    libfileClose(f);
    const ObjMATERIAL* a = driver->GetCarObject()->remap;
    ASSERT_EQ(back->remap->pairCount, a->pairCount);
    for (int32_t i = 0; i < a->pairCount; ++i) {
        uint8_t f1, t1, f2, t2;
        a->GetRemapPair(i, &f1, &t1);
        back->remap->GetRemapPair(i, &f2, &t2);
        EXPECT_EQ(f1, f2);
        EXPECT_EQ(t1, t2);
    }
    EXPECT_EQ(mipWidth(back->mip), 256);
    carModelFree(back);
    // A texture without pairs is no car.
    ASSERT_TRUE(
        libfileCreate(&f, "bare.bin") && viffStartChunk(f, &cobj, VIFF_ID('C', 'O', 'B', 'J'), 0) &&
        mipWrite(f, driver->GetCarObject()->mip, nullptr, nullptr) &&
        viffWriteChunk(f, VIFF_ID('C', 'R', 'E', 'P'), 0, 0, nullptr) && viffEndChunk(f, &cobj));
    libfileClose(f);
    ASSERT_TRUE(libfileOpenRead(&f, "bare.bin"));
    EXPECT_FALSE(carLoad3D(&back, f, 0));
    EXPECT_EQ(back, nullptr);
    libfileClose(f);
}

TEST_F(KitCars, ADamagedCarDrawsItsPartsByState) {
    const int32_t k = driver->GetCarChassis() & 3;
    Draw(0);
    const size_t intact = w3dtest::recorder().polys.size();
    ASSERT_GT(intact, 50u);
    // A wrecked left front wheel, a dented hood half, a light scuff on the nose.
    const uint32_t damage = part(2, 3) | part(6, 2) | part(8, 1);
    Draw(damage);
    EXPECT_GT(w3dtest::recorder().polys.size(), 0u);
    EXPECT_EQ(carPartNode[k][6]->child, carPartVariant[k][6][2]);
    EXPECT_EQ(carPartNode[k][8]->child, carPartVariant[k][8][1]);
    EXPECT_EQ(carPartNode[k][2]->child, objNull()) << "a damaged wheel is not drawn";
    EXPECT_EQ(carPartNode[k][7]->child, carPartVariant[k][7][0]);
    // The failure bit alone draws the intact body.
    Draw(0x80000000u);
    EXPECT_EQ(w3dtest::recorder().polys.size(), intact);
    // Both rear quarters dented take the spoiler off.
    Draw(part(12, 2) | part(13, 2));
    EXPECT_EQ(carPartNode[k][17]->child, objNull());
    for (int32_t p = 2; p <= 16; ++p)
        for (int32_t s = 1; s <= 2; ++s) EXPECT_NE(carPartVariant[k][p][s], nullptr) << p;
}

TEST_F(KitCars, TyresByBandAndHubAndThePaceCarsLightBar) {
    EXPECT_EQ(carModelGetTire(1700, 0, 2), carModelGetTire(0, 0, 2));
    EXPECT_NE(carModelGetTire(1701, 0, 2), carModelGetTire(1700, 0, 2));
    EXPECT_EQ(carModelGetTire(3000, 0, 2), carModelGetTire(1701, 0, 2));
    EXPECT_NE(carModelGetTire(3001, 0, 2), carModelGetTire(3000, 0, 2));
    EXPECT_EQ(carModelGetTire(500, 0, 13), carModelGetTire(500, 0, 3));
    EXPECT_NE(carModelGetTire(500, 0, 4), carModelGetTire(500, 0, 3));
    // Flashing: 4 lit ticks in 32, the sides taking turns from cycle to cycle. A cycle starts
    // where the side changes.
    int32_t last = 0;
    for (int32_t t = 0; t < 64; ++t) {
        paceCarLightsStep(0);
        const int32_t shown = paceCarLightsShown();
        if (shown && last && shown != last) break;
        if (shown) last = shown;
    }
    int32_t lit[2] = {1, 0}, side[2] = {paceCarLightsShown(), 0};
    for (int32_t t = 1; t < 64; ++t) {
        paceCarLightsStep(0);
        const int32_t shown = paceCarLightsShown();
        if (!shown) continue;
        const int32_t cycle = t / 32;
        ++lit[cycle];
        if (!side[cycle]) side[cycle] = shown;
        EXPECT_EQ(shown, side[cycle]) << t;
    }
    EXPECT_EQ(lit[0], 4);
    EXPECT_EQ(lit[1], 4);
    EXPECT_NE(side[0], side[1]);
    paceCarLightsStep(2);
    EXPECT_EQ(paceCarLightsShown(), 0);
    // The pace car's drawable is borrowed from "cars.3do".
    CDriver* pace = rosterDriver(paceCarSlot());
    ASSERT_NE(pace->GetCarObject(), nullptr);
    EXPECT_EQ(pace->GetCarObject()->pose, nullptr);
    Draw(0, pace);
    EXPECT_GT(w3dtest::recorder().polys.size(), 50u);
}

TEST_F(KitCars, LoadingTheFieldAgainKeepsEveryCarsModel) {
    ASSERT_GT(raceFieldLoad(), 2);
    ASSERT_NE(rosterDriver(1)->GetCarObject(), nullptr);
    raceFieldLoad();
    for (int32_t slot = 1; slot < rosterCarCount(); ++slot)
        EXPECT_NE(rosterDriver(slot)->GetCarObject(), nullptr) << slot;
    raceFieldDropCarObjects();
}

TEST_F(KitCars, AReplayNamesItsCarsByCarFileBaseName) {
    const char* names[] = {"",          "eberhart",  "fenwick.car", "abcdefghijklmnop",
                           "../jessup", "kessler12", "nosuch"};
    const int32_t count = 7;
    std::vector<uint8_t> entries(size_t(49 * count), 0);
    for (int32_t slot = 1; slot < count; ++slot) {
        rosterDriver(slot)->SetFileName("jessup");
        std::memcpy(&entries[size_t(49 * slot + 32)], names[slot],
                    std::min<size_t>(16, std::strlen(names[slot])));
    }
    replayApplyCarNames(entries.data(), count);
    const char* expected[] = {"", "eberhart", "fenwick", "jessup", "jessup", "jessup", "jessup"};
    for (int32_t slot = 1; slot < count; ++slot) {
        EXPECT_STREQ(rosterDriver(slot)->GetBaseName(), expected[slot]) << names[slot];
        EXPECT_NE(rosterDriver(slot)->GetCarObject(), nullptr) << names[slot];
        rosterDriver(slot)->SetCarObject(nullptr, false);
    }
}

TEST_F(KitCars, ANetworkEntryIsReadOnceAndKeepsItsNames) {
    ASSERT_GT(raceFieldLoad(), 2);
    ASSERT_GE(entryListCount(), 2);
    CDriver* net = rosterDriver(1);
    CDriver* local = rosterDriver(2);
    net->SetNetFileName("nosuch");
    net->SetName("Net Racer");
    net->SetCarObject(nullptr, false);
    local->SetCarObject(nullptr, false);
    rosterReloadCars();
    ASSERT_NE(net->GetCarObject(), nullptr);
    EXPECT_STREQ(net->GetName(), "Net Racer");
    EXPECT_STREQ(net->m_netFileName, "nosuch");
    EXPECT_TRUE(net->GetInfoFlags() & 4);
    EXPECT_EQ(local->GetCarObject(), nullptr) << "an entry without network names is left alone";
    // Read once a session: a second pass keeps the model it has.
    CarModel* model = net->GetCarObject();
    rosterReloadCars();
    EXPECT_EQ(net->GetCarObject(), model);
    net->ClearNetNames();
    net->SetInfoFlags(net->GetInfoFlags() & ~4);
    raceFieldDropCarObjects();
}

} // namespace
