// Track section drawing on every sample track of the data kit: the sections drawn for the
// camera's position, direction and draw-ahead level 0 to 6, the section index, and a track
// model whose index falls short.
#include <gtest/gtest.h>

#include "app/app.h"
#include "sim/data/data.h"
#include "tests/fixtures/trk_oval.h"
#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/world3d_local.h"

#include <set>

namespace {

// Checks which sections trackDrawSections() draws, on real tracks and on two small hand-built
// models. The fixture loads a track's .trk and model and hands the model's root to the track code.
// Drawn() then queues one marker per section, draws from a chosen pose and reads back which
// markers left the queue. The tests compare that set with a circular range of section numbers,
// check distance-to-section lookups across the lap's ends, and check that a root with a short
// index is refused.
const int kFar[7] = {6, 8, 11, 14, 18, 23, 30};
// Both tables are indexed by draw-ahead level 0 to 6 and count the sections beyond the camera's
// own: kFar along the view, kSideFar each way when looking sideways.
const int kSideFar[7] = {5, 7, 9, 11, 13, 15, 17};

class SampleTracks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        setenv("SORVIK_HOME", home, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        target = w3dtest::recordBind();
        view.Begin(target);
        ASSERT_TRUE(trackListBuild());
        const std::string name = GetParam();
        trackSetCurrent(trackFindByName(name.c_str()));
        ASSERT_TRUE(trackChDir() && trackLoadTrk((name + ".trk").c_str()));
        model = w3dtest::reference((name + ".3do").c_str());
        ASSERT_NE(model, nullptr);
        // The root goes in after the .trk, because the index it carries is judged against the
        // track's length.
        trackSetRoot(model->Root());
        ASSERT_GT(trackSectionCount(), 0) << "the kit's model has the layout the drawing needs";
    }
    void TearDown() override {
        // The track code lets go of the root before the model under it is released.
        trackSetRoot(nullptr);
        // TearDown() also runs when SetUp() stopped at a failed assertion, so the model may still
        // be null.
        if (model) ObjReference::Release(OBJREF_MODEL, model);
        trackFreeTrk();
        view.End();
        w3dtest::recordUnbind();
        g_gameOptions.drawAhead = 1;
    }
    // Child 7 of a section is a data block whose first value is the distance where the section
    // starts.
    int32_t Start(int32_t i) {
        return static_cast<ObjDATA*>(ObjLIST::Item(trackSectionByIndex(i), 7))->values[0];
    }
    // The sections drawn from a camera: one item queued in the middle of each section
    // tells, by leaving the queue, that its section's window was drawn.
    std::set<int32_t> Drawn(int32_t d, BinaryAngle heading) {
        const int32_t n = trackSectionCount();
        TrackPose cam{};
        DtoXYZ(&cam, d, 0);
        const int32_t z = cam.z + 300000;
        // The view and the queue take the world heading, track direction plus offset, while
        // trackDrawSections() below takes the offset alone.
        viewPushMatrix(cam.x, cam.y, z, cam.heading + heading, 0, 0);
        drawQueueBegin(d, 0, z, cam.heading + heading);
        // Item i marks section i, and the vector keeps its size, so an item's address gives back
        // its section number.
        std::vector<DrawItem> items(size_t(n), DrawItem{9, 0, 0, nullptr});
        for (int32_t i = 0; i < n; ++i) {
            // The last section has no successor and ends at the track's length.
            const int32_t next = i + 1 < n ? Start(i + 1) : trackLength();
            const int32_t mid = Start(i) + (next - Start(i)) / 2;
            TrackPose p{};
            DtoXYZ(&p, mid, 0);
            drawQueueAdd(&items[size_t(i)], mid, 0, 0, p.x, p.y, p.z, 0, 0, 0, 0);
        }
        trackDrawSections(cam.x, cam.y, z, d, heading);
        viewPopMatrix();
        std::set<int32_t> drawn;
        // Start from every section and strike out those whose marker is still queued; what remains
        // was drawn.
        for (int32_t i = 0; i < n; ++i) drawn.insert(i);
        std::vector<const DrawItem*> left(size_t(n) + 1);
        const int32_t k = drawQueueList(left.data(), nullptr, n + 1);
        for (int32_t j = 0; j < k; ++j) drawn.erase(int32_t(left[size_t(j)] - items.data()));
        recorder().polys.clear();
        return drawn;
    }
    // Section numbers wrap both ways: from -2 with n = 20 gives 18. A count above n only repeats
    // members of the set.
    static std::set<int32_t> Range(int32_t from, int32_t count, int32_t n) {
        std::set<int32_t> s;
        for (int32_t i = 0; i < count; ++i) s.insert(((from + i) % n + n) % n);
        return s;
    }
    Bitmap* target = nullptr;
    w3dtest::View view;
    Obj3d* model = nullptr;
    static w3dtest::Recorder& recorder() { return w3dtest::recorder(); }
};

TEST_P(SampleTracks, SectionsFollowTheCameraDirectionAndDrawAhead) {
    // G caps the sections ahead and n - G those behind, so the two reaches meet round the lap.
    // With n = 20, G is 12: level 6 looks 12 ahead instead of 30 and 8 back, and sideways the two
    // cover the whole ring.
    const int32_t n = trackSectionCount(), G = (n + 5) / 2;
    for (int32_t level = 0; level <= 6; ++level) {
        g_gameOptions.drawAhead = level;
        // The first and last sections make the ranges wrap across the finish line.
        for (int32_t e : {0, n / 3, n - 1}) {
            // Along the track from the start of a section: it and the far count ahead.
            const int32_t ahead = std::min(kFar[level], G);
            // One unit past the start, since the exact start distance still belongs to the section
            // before.
            EXPECT_EQ(Drawn(Start(e) + 1, 0), Range(e, ahead + 1, n))
                << GetParam() << " level " << level << " section " << e << " ahead";
            // Looking back from the end of a section: it and the far count behind.
            const int32_t end = e + 1 < n ? Start(e + 1) - 1 : trackLength() - 1;
            const int32_t back = std::min(kFar[level], n - G);
            EXPECT_EQ(Drawn(end, 0x80000000u), Range(e - back, back + 1, n))
                << GetParam() << " level " << level << " section " << e << " back";
            // Sideways: both ways by the sideways counts.
            const int32_t sa = std::min(kSideFar[level], G), sb = std::min(kSideFar[level], n - G);
            std::set<int32_t> both = Range(e - sb, sb + 1, n);
            for (int32_t s : Range(e, sa + 1, n)) both.insert(s);
            EXPECT_EQ(Drawn(Start(e) + 1, 0x40000000u), both)
                << GetParam() << " level " << level << " section " << e << " sideways";
        }
    }
}

// A section owns the distances just after its start up to and including the next start; only
// section 0 also owns its own start.
TEST_P(SampleTracks, TheIndexFindsEverySectionAndStopsAtTheLast) {
    const int32_t n = trackSectionCount(), L = trackLength();
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(trackSectionIndex(Start(i) + 1), i);
        EXPECT_EQ(trackSectionIndex(Start(i)), i == 0 ? 0 : i - 1) << "a start belongs before it";
    }
    EXPECT_EQ(trackSectionIndex(L - 1), n - 1);
    EXPECT_EQ(trackSectionIndex(L), 0) << "distances wrap";
    EXPECT_EQ(trackSectionIndex(-1), n - 1);
    int32_t start = -1;
    // Sub-sections are numbered four to a section, so just past the last start the answer is that
    // section's first, and the start comes back through the pointer.
    EXPECT_EQ(trackSubSection(Start(n - 1) + 1, &start), 4 * (n - 1));
    EXPECT_EQ(start, Start(n - 1));
    EXPECT_EQ(trackSectionObject(Start(2) + 1), trackSectionByIndex(2));
    EXPECT_EQ(trackSectionByIndex(n), trackSectionByIndex(0));
}

INSTANTIATE_TEST_SUITE_P(Kit, SampleTracks,
                         ::testing::Values("CRESTON", "HARLOWRG", "MILLBROK", "TALLMOOR"));

TEST(TrackModel, AnIndexOneShortIsRefused) {
    w3dtest::Folder folder;
    Bitmap* t = w3dtest::recordBind();
    ASSERT_TRUE(writeOvalTrk(folder.path() + "/oval.trk", OvalShape{}));
    ASSERT_TRUE(trackLoadTrk("oval.trk"));
    const int32_t L = trackLength();
    // Builds a two-section model, split at half the lap, with the index as the root's first child.
    // Its entries are all zero, so finding section 1 takes more than reading the entry.
    auto build = [&](int32_t indexValues) {
        dk3do::Model m;
        std::vector<int32_t> root{m.Data(std::vector<int32_t>(size_t(indexValues), 0))};
        for (int s = 0; s < 2; ++s) {
            // Seven slots, of which only the first is filled, put the pushed data block at child
            // 7, where the starts are read.
            std::vector<int32_t> c(7, dk3do::NONE);
            c[0] = m.Facing(dk3do::T_FACE, dk3do::planeThrough(0, 0, 1, 0, 0, -1e9), {m.List({})});
            c.push_back(m.Data({s * L / 2, s * L / 2 + 1000, s * L / 2 + 2000, s * L / 2 + 3000}));
            root.push_back(m.List(c));
        }
        m.SetRoot(m.List(root));
        return m;
    };
    // The index needs an entry for each distance shifted right by 18. For a length of 1,000,000
    // the last distance gives 3, so entries 0 to 3 are needed: L >> 18 is one short.
    ASSERT_TRUE(folder.WriteModel("short.3do", build(L >> 18)));
    ASSERT_TRUE(folder.WriteModel("full.3do", build((L >> 18) + 1)));
    Obj3d* shortOne = w3dtest::reference("short.3do");
    Obj3d* full = w3dtest::reference("full.3do");
    ASSERT_TRUE(shortOne && full);
    trackSetRoot(shortOne->Root());
    EXPECT_EQ(trackSectionCount(), 0);
    EXPECT_EQ(trackSectionIndex(L - 1), 0) << "an invalid model answers section 0";
    EXPECT_EQ(trackSectionObject(0), nullptr);
    trackSetRoot(full->Root());
    EXPECT_EQ(trackSectionCount(), 2);
    EXPECT_EQ(trackSectionIndex(L - 1), 1);
    // Set again, the root is checked again: what stands at an address may be another model.
    ObjDATA* index = static_cast<ObjDATA*>(static_cast<ObjLIST*>(full->Root())->children[0]);
    // Shortens the loaded index in place, so the same root address now carries a model that must
    // be refused; the count is put back before the release.
    --index->count;
    trackSetRoot(full->Root());
    EXPECT_EQ(trackSectionCount(), 0);
    ++index->count;
    trackSetRoot(nullptr);
    ObjReference::Release(OBJREF_MODEL, shortOne);
    ObjReference::Release(OBJREF_MODEL, full);
    trackFreeTrk();
    (void)t;
    w3dtest::recordUnbind();
}

} // namespace
