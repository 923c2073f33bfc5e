// The 3D view kinds as a layout makes them, through the makers the 3D world gives the UI's
// factory: with them every kind a layout names builds its widget; the gauge widget's
// parameters and the lookups by kind.
#include "tests/ui/widgets/w_harness.h"
#include "world3d/world3d_sprite.h"

namespace wt {
namespace {

class Art3d : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        world3dRegisterWidgets(); // as the program does at start
    }
};

TEST_F(Art3d, GaugeParameters) {
    Screen s({Rec("g", WT_TRACK_ART_EX, 10, 10, 40, 40)
                  .I32(LR_VALUE342, 125 * 10000 + 150)
                  .I32(LR_VALUE346, 7)
                  .I32(LR_VALUE326, 1)
                  .I32(LR_VALUE330, 2)
                  .I32(LR_VALUE334, 3),
              Rec("d", WT_TRACK_ART_EX, 60, 10, 40, 40)});
    TrackArtEx::LoadParams(s.W("g"));
    TrackArtEx::LoadParams(s.W("d"));
    TrackArtEx* g = s.As<TrackArtEx>("g");
    TrackArtEx* d = s.As<TrackArtEx>("d");
    ASSERT_TRUE(g && d);
    EXPECT_EQ(std::vector<int32_t>(g->params, g->params + 7),
              (std::vector<int32_t>{7, 1, 2, 3, 0x7FFF0000, 125, 150}));
    EXPECT_EQ(std::vector<int32_t>(d->params, d->params + 7),
              (std::vector<int32_t>{0, 0, 0, 0, 0x7FFF0000, 20, 150}));
    Widget* w = nullptr;
    EXPECT_TRUE(s.d->GetTrackArtEx(&w, "g"));
    EXPECT_FALSE(s.d->GetTrackArt(&w, "g")) << "the lookups tell the two apart";
}

TEST_F(Art3d, EveryLayoutKindBuildsItsWidget) {
    Picture("p.pcx", 8, 8);
    std::vector<Rec> rs;
    for (uint8_t code = 0; code < WT_KINDS; ++code) {
        if (code == WT_NONE) continue; // a record of it fails the layout
        Rec r(std::string("k").append(std::to_string(code)), code, 10 + 12 * code, 10, 10, 10);
        r.Group((int16_t)(100 + code)); // groups without members
        r.Font("F3")
            .Text(LR_TEXT0, "p.pcx")
            .Text(LR_TEXT0 + 34, "p.pcx")
            .Text(LR_TEXT0 + 68, "p.pcx");
        r.Text(LR_TEXT224, code == WT_STAMP_ART || code == WT_STAMP_ART2 ? "p.pcx" : "x");
        if (code == WT_DROP_DOWN || code == WT_TABLE) r.Text(LR_TEXT224, "");
        rs.push_back(r);
    }
    Screen s(rs);
    ASSERT_NE(s.d, nullptr);
    for (uint8_t code = 0; code < WT_KINDS; ++code) {
        if (code == WT_NONE) continue;
        EXPECT_NE(s.W(std::string("k").append(std::to_string(code))), nullptr)
            << "type " << (int)code;
    }
    Frame();
}

} // namespace
} // namespace wt
