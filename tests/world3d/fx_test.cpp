// Particles and skid marks on a test oval: the pool full and emptied, its half-step motion,
// a loose wheel falling, the kinds and car slots a replay may not name; skid marks filed and
// faded by sub-section, across the start line, for the replay and on a track of more sections
// than there are buckets.
#include <gtest/gtest.h>

#include "app/app.h"
#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "tests/fixtures/trk_oval.h"
#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/fx_local.h"

#include <vector>

namespace {

// The world point of a track point.
TrackPose at(int32_t d, int32_t l) {
    TrackPose p{};
    DtoXYZ(&p, d, l);
    return p;
}

// A skid mark from its four corners' track points.
void skid(const int32_t (&dl)[8], int32_t shade1, int32_t shade2) {
    // dl holds four pairs of distance and lateral, the two corners of one end of the mark and then
    // the two of the other. The heights that DtoXYZ also gives are dropped, since a mark is added
    // by x and y alone.
    TrackPose c[4];
    for (int k = 0; k < 4; ++k) c[k] = at(dl[2 * k], dl[2 * k + 1]);
    skidmarkAdd(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, shade1, shade2);
}

// The pointers lead to the pool's own particles, in list order with the head first. The const is
// cast away so that a test can set a particle's life or kind in place.
std::vector<Particle*> active() {
    const Particle* live[PARTICLE_POOL];
    const int32_t n = particlesCopyActive(live, PARTICLE_POOL);
    std::vector<Particle*> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(const_cast<Particle*>(live[i]));
    return out;
}

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        OvalShape shape;
        ASSERT_TRUE(writeOvalTrk(folder.path() + "/oval.trk", shape));
        ASSERT_TRUE(trackLoadTrk("oval.trk"));
        g_gameOptions.detail[7] = 1;
        effectsSetForceSmoke(false);
        effectsReset();
        // A fixed seed makes the random parts of the effects the same on each run.
        randomSeed(77);
    }
    void TearDown() override {
        effectsReset();
        trackSetRoot(nullptr);
        trackFreeTrk();
    }
    w3dtest::Folder folder;
};

TEST_F(Effects, AFullPoolGivesUpWhatIsClosestToItsEnd) {
    for (int i = 0; i < PARTICLE_POOL; ++i) effectsSmokeEmit(i * 20000, 0, 0, 0, 0, 0x8000, 21, 0);
    ASSERT_EQ(particlesActiveCount(), PARTICLE_POOL);
    std::vector<Particle*> all = active();
    // The lives are spread from 100 upward, so the two particles changed below are the only ones
    // near their end.
    for (size_t i = 0; i < all.size(); ++i) all[i]->life = 100 + int32_t(i);
    Particle* closest = all[40];
    closest->life = 3;
    // This spark has the shortest life, but 1 x 8 = 8 is more than the puff's 3, so the choice
    // must fall on the puff. Comparing raw lives would take the spark instead.
    all[41]->kind = PK_SPARK;
    all[41]->life = 1; // counts as 8
    effectsSmokeEmit(5000, 0, 0, 0, 0, 0x8000, 21, 0);
    EXPECT_EQ(particlesActiveCount(), PARTICLE_POOL);
    EXPECT_EQ(all[41]->kind, PK_SPARK);
    EXPECT_EQ(all[41]->life, 1) << "a spark counts its life eight times over";
    EXPECT_NE(closest->life, 3) << "the puff with 3 steps left was taken";
    EXPECT_EQ(active().front(), closest) << "and put at the head of the list";
    // Flames, flat sparks and flying parts are never taken.
    for (Particle* p : active()) p->kind = PK_FLAME;
    // With nothing in the pool that may be taken, the new puff is dropped. Had it replaced a
    // flame, the loop below would meet another kind.
    effectsSmokeEmit(5000, 0, 0, 0, 0, 0x8000, 21, 0);
    for (Particle* p : active()) EXPECT_EQ(p->kind, PK_FLAME);
    effectsReset();
    EXPECT_EQ(particlesActiveCount(), 0);
}

TEST_F(Effects, WithSmokeOffOnlyDebrisFlies) {
    RaceCar car{};
    car.slot = 4;
    g_gameOptions.detail[7] = 2;
    EXPECT_FALSE(effectsSmoke(0, 0, 3000, 0, 0, 0x8000, 21, 0));
    effectsDust(0, 0, 3000, 0, 0x8000, 24, 0);
    effectsSparks(0, 0, 1000, 3000, 0, 6000);
    EXPECT_EQ(particlesActiveCount(), 0);
    effectsLooseWheel(&car, 0, 0, 100, 0, 2000, 0, 0);
    effectsLoosePart(&car, 8, 0, 0, 0, 100, 0, 2000);
    EXPECT_EQ(particlesActiveCount(), 2);
    // Forcing smoke overrides level 2 of the option, so the call that added nothing above now adds
    // four sparks to the two pieces of debris.
    effectsSetForceSmoke(true);
    effectsSparks(0, 0, 1000, 3000, 0, 6000);
    EXPECT_EQ(particlesActiveCount(), 2 + 4);
}

TEST_F(Effects, TheHalfStepMovesHalfAStep) {
    const TrackPose from = at(100000, 20000);
    effectsSmokeEmit(from.x, from.y, 30000, -10000, 0, 0x8000, 21, 0);
    Particle* p = active().front();
    // The particle's track position is worked back from x and y, so rounding may put it a unit or
    // two off.
    EXPECT_NEAR(p->distance, 100000, 2);
    EXPECT_NEAR(p->lateral, 20000, 2);
    EXPECT_EQ(p->z, from.z + 2000);
    // The half step changes the particle in place, so its state is copied first to measure from.
    const Particle before = *p;
    particlesHalfStep();
    EXPECT_EQ(p->x, before.x + before.vx / 2);
    EXPECT_EQ(p->y, before.y + before.vy / 2);
    // A puff keeps two fifths of the speed it is given: 30000 becomes 12000, and the half step
    // moves it 6000 along x.
    EXPECT_EQ(p->vx, 30000 * 2 / 5);
    // The sum is made unsigned because size may wrap round, which in signed arithmetic would be
    // undefined.
    EXPECT_EQ(p->size, int32_t(uint32_t(before.size) + uint32_t(before.growth / 2)));
}

TEST_F(Effects, ALooseWheelBouncesThenRollsToAStop) {
    RaceCar car{};
    car.slot = 9;
    const TrackPose from = at(2000000, 0);
    effectsLooseWheel(&car, from.x, from.y, 1500, 0, 0, 0x1000000, 0);
    Particle* w = active().front();
    ASSERT_EQ(w->kind, PK_WHEEL);
    EXPECT_EQ(w->a1, 0x1000000) << "a world heading, as given";
    int32_t bounces = 0;
    int32_t lastDown = 0;
    for (int32_t step = 0; step < 149 && w->kind == PK_WHEEL; ++step) {
        const int32_t vz = w->vz;
        particlesUpdate();
        // A bounce shows as a step that begins with the wheel falling and ends with it rising.
        if (vz < 0 && w->vz > 0) {
            ++bounces;
            // The step's own 859 of fall is added before the speed of impact is judged. A wheel
            // with vz of -741 meets the ground at exactly 1600, the least that may still bounce.
            EXPECT_GE(-(vz - 859), 1600);
            lastDown = vz;
        }
    }
    EXPECT_GE(bounces, 1);
    // lastDown starts at 0, so a negative value shows that a bounce was recorded.
    EXPECT_LT(lastDown, 0);
    EXPECT_EQ(w->vz, 0);
    EXPECT_EQ(w->height, 8400);
    EXPECT_EQ(w->vx, 0) << "friction stops it";
}

TEST_F(Effects, ACarsLoosePartsAndWhatAReplayMayNotName) {
    RaceCar car{};
    car.slot = 6;
    effectsLoosePart(&car, 17, 0, 0, 0, 0, 0, 0);
    effectsLoosePart(nullptr, 8, 0, 0, 0, 0, 0, 0);
    RaceCar bad{};
    bad.slot = 44;
    effectsLoosePart(&bad, 8, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(particlesActiveCount(), 0) << "part 17, no car and slot 44 index nothing";
    effectsLoosePart(&car, 8, 0, 0, 0, 0, 0, 0);
    effectsLoosePart(&car, 12, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(effectsCarHasLoosePart(&car));
    // Both parts were made together, so they run out on the same update, the 151st.
    for (int32_t step = 0; step < 150; ++step) particlesUpdate();
    EXPECT_TRUE(effectsCarHasLoosePart(&car)) << "alive through its 150th step";
    particlesUpdate();
    EXPECT_FALSE(effectsCarHasLoosePart(&car));
    // A replay frame's records: kinds 1..25 only, and car slots below 44 for debris.
    uint8_t records[4][REPLAY_PARTICLE_BYTES] = {};
    // Byte 0 of a record is the kind and byte 1 the car slot. Kind 26 and the wheel of slot 44 are
    // refused. The body part of slot 43, the last slot allowed, and the smoke are drawn, which
    // makes the two queued below.
    records[0][0] = 26;
    records[1][0] = PK_WHEEL, records[1][1] = 44;
    records[2][0] = PK_BODY_PART + 16, records[2][1] = 43;
    records[3][0] = PK_SMOKE;
    drawQueueBegin(0, 0, 100000, 0);
    replayParticlesDraw(&records[0][0], 4);
    EXPECT_EQ(drawQueueCount(), 2);
}

// Skid marks need the track's sections: the kit's oval model, or one of too many sections.
class Skids : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        w3dtest::recordBind();
        ASSERT_TRUE(trackListBuild());
        // The current track must be set before trackChDir, so that the files below are found by
        // their bare names.
        trackSetCurrent(trackFindByName("CRESTON"));
        ASSERT_TRUE(trackChDir() && trackLoadTrk("CRESTON.trk"));
        model = w3dtest::reference("CRESTON.3do");
        ASSERT_NE(model, nullptr);
        trackSetRoot(model->Root());
        g_gameOptions.skidBuffer = 0;
        effectsReset();
    }
    void TearDown() override {
        // The root points into the model, so it is cleared before the reference is released.
        // GoogleTest runs TearDown even when an assertion in SetUp has failed, hence the test for
        // a null model.
        trackSetRoot(nullptr);
        if (model) ObjReference::Release(OBJREF_MODEL, model);
        trackFreeTrk();
        w3dtest::recordUnbind();
    }
    // A mark about 4 feet long at a distance.
    void Mark(int32_t d, int32_t shade = 200) {
        skid({d + 24000, 3000, d + 24000, -3000, d, 3000, d, -3000}, shade, shade);
    }
    static int32_t Bucket(int32_t d) {
        int32_t start;
        return trackSubSection(d, &start);
    }
    Obj3d* model = nullptr;
};

TEST_F(Skids, MarksAreFiledBySubSectionAndFadeBeforeReuse) {
    const int32_t d = 3000000;
    // Both ends of the mark must lie in one sub-section. Otherwise each mark would be filed twice
    // and the counts below would be double.
    ASSERT_EQ(Bucket(d), Bucket(d + 24000));
    Mark(d);
    EXPECT_EQ(skidmarksCount(0, Bucket(d)), 1);
    // Bucket -1 means all buckets together. It counts filings, so a mark filed in two buckets
    // counts as two.
    EXPECT_EQ(skidmarksCount(0, -1), 1);
    // The ring of 500 full: each new mark fades those 8, 16 ... 256 places ahead, so a mark
    // has faded away when its slot comes round.
    for (int i = 1; i < 500; ++i) Mark(d);
    EXPECT_EQ(skidmarksCount(0, -1), 500);
    // The 501st mark takes the slot of the oldest, so the count stays at 500.
    Mark(d);
    EXPECT_EQ(skidmarksCount(0, -1), 500);
    // Each fade takes 8 off the shade. A mark 256 places ahead has been faded once, 200 - 8 = 192.
    // One 128 ahead has been faded at 256, 248 ... 128, which is 17 times, 200 - 136 = 64. One 8
    // ahead has had 32 fades, 256 in all, and stops at 0.
    const struct {
        int32_t ahead, shade;
    } fades[] = {{499, 200}, {264, 200}, {256, 192}, {128, 64}, {8, 0}};
    for (const auto& f : fades) {
        // The index counts back from the newest mark, which is 0 and has 499 places to go before
        // its slot is used again.
        EXPECT_EQ(skidmarkShadeAt(0, 499 - f.ahead, 0), f.shade) << f.ahead;
        EXPECT_EQ(skidmarkShadeAt(0, 499 - f.ahead, 1), f.shade) << f.ahead;
    }
    // A new ring size empties the ring at the next mark.
    g_gameOptions.skidBuffer = 1;
    Mark(d);
    EXPECT_EQ(skidmarksCount(0, -1), 1);
}

TEST_F(Skids, AMarkOverTheLineIsFiledOnBothSidesAndTheStepKeepsTwoHundred) {
    skidmarksStepClear();
    const int32_t L = trackLength();
    // The mark runs from 14000 before the line to 10000 past it, the usual length of 24000.
    skid({10000, 3000, 10000, -3000, L - 14000, 3000, L - 14000, -3000}, 100, 100);
    const int32_t last = Bucket(L - 1);
    // The first and last buckets must be different ones for the two counts below to mean anything.
    ASSERT_GT(last, 20);
    EXPECT_EQ(skidmarksCount(0, last), 1);
    EXPECT_EQ(skidmarksCount(0, Bucket(0)), 1);
    EXPECT_EQ(skidmarksCount(0, -1), 2);
    ASSERT_EQ(Bucket(2000000), Bucket(2024000));
    for (int i = 1; i < 201; ++i) Mark(2000000);
    const uint8_t* records = nullptr;
    EXPECT_EQ(skidmarksStepRecords(&records), SKID_STEP_MAX);
    EXPECT_EQ(skidmarksCount(0, -1), 2 + 200) << "the 201st is drawn though not recorded";
    // The step's records rebuild the same marks in the replay ring, frame by frame.
    skidmarksReset(1);
    // The 200 records hold the mark over the line and 199 others. That mark is in the first
    // hundred, so frame 1 makes 2 + 99 filings and frame 2 makes 100.
    replaySkidsApply(records, 100, 1);
    replaySkidsApply(records + 100 * SKID_RECORD_BYTES, 100, 2);
    EXPECT_EQ(skidmarksCount(1, -1), 2 + 199);
    EXPECT_EQ(skidmarksCount(1, last), 1);
    replaySkidsRemove(2);
    EXPECT_EQ(skidmarksCount(1, -1), 2 + 99);
    replaySkidsRemove(1);
    EXPECT_EQ(skidmarksCount(1, -1), 0);
}

TEST(SkidBuckets, ATrackOfMoreSectionsThanBucketsKeepsNoMarksPastThem) {
    w3dtest::Folder folder;
    w3dtest::recordBind();
    OvalShape shape;
    ASSERT_TRUE(writeOvalTrk(folder.path() + "/oval.trk", shape));
    ASSERT_TRUE(trackLoadTrk("oval.trk"));
    // 160 sections of one sub-section each: sub-sections up to 4 x 159.
    const int32_t L = trackLength(), n = 160;
    dk3do::Model m;
    std::vector<int32_t> children;
    std::vector<int32_t> index;
    // The table gives the section at each step of 262144 (1 << 18) along the track. The product
    // can come near 160 times the track's length, so it is worked in 64 bits.
    for (int32_t j = 0; j <= (L >> 18); ++j) index.push_back(int32_t(int64_t(j) * 262144 * n / L));
    children.push_back(m.Data(index));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t start = int32_t(int64_t(L) * i / n);
        const int32_t piece = m.List({});
        // The four starts are one unit apart, so nearly all of a section lies past the last of
        // them.
        children.push_back(
            m.List({piece, dk3do::NONE, dk3do::NONE, dk3do::NONE, dk3do::NONE, dk3do::NONE,
                    dk3do::NONE, m.Data({start, start + 1, start + 2, start + 3})}));
    }
    m.SetRoot(m.List(children));
    ASSERT_TRUE(folder.WriteModel("many.3do", m));
    Obj3d* model = w3dtest::reference("many.3do");
    ASSERT_NE(model, nullptr);
    trackSetRoot(model->Root());
    ASSERT_EQ(trackSectionCount(), n);
    effectsReset();
    // Section 155 puts the sub-section number at 620 or more, past the last bucket, so the mark is
    // dropped instead of being filed out of range.
    const int32_t late = int32_t(int64_t(L) * 155 / n) + 100000;
    skid({late + 20000, 0, late + 20000, 3000, late, 0, late, 3000}, 100, 100);
    EXPECT_EQ(skidmarksCount(0, -1), 0);
    // A mark of the same shape near the start is kept, which shows that the first was refused for
    // its place on the track.
    skid({120000, 0, 120000, 3000, 100000, 0, 100000, 3000}, 100, 100);
    EXPECT_EQ(skidmarksCount(0, -1), 1);
    trackSetRoot(nullptr);
    ObjReference::Release(OBJREF_MODEL, model);
    trackFreeTrk();
    w3dtest::recordUnbind();
}

} // namespace
