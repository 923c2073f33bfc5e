// The flagman: his flag material put under the first class-26 material drawn, its colormap
// by flag kind, and everything put back when the track ends.
#include <gtest/gtest.h>

#include "sim/data/data.h"
#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"
#include "world3d/world3d_local.h"

#include <filesystem>

namespace {

class FlagTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = w3dtest::recordBind();
        view.Begin(target);
        const std::string dir = folder.path() + "/TRACKS/FLAGTEST";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(folder.Write("TRACKS/FLAGTEST/FLAGTEST.DAT", "test track\r\n"));
        ASSERT_TRUE(folder.Write("TRACKS/FLAGTEST/FLAGTEST.txt", "TNAME Flag Test\r\n"));
        ASSERT_TRUE(trackListBuild());
        trackSetCurrent(trackFindByName("FLAGTEST"));
    }
    void TearDown() override {
        flaggerEnd();
        view.End();
        w3dtest::recordUnbind();
    }
    // A flagman whose root and a second material both have class 26.
    void WriteFlagger() {
        dk3do::Model m;
        const int32_t v0 = m.Vertex(0, 0, 0), v1 = m.Vertex(0, 1, 0), v2 = m.Vertex(0, 0, 1);
        dk3do::Material inner;
        inner.child = m.Poly(0, 2, {v0, v1, v2});
        inner.hasClass = true;
        inner.renderClass = 26;
        dk3do::Material root = inner;
        root.child = m.List({m.Poly(0, 1, {v0, v1, v2}), m.Mat(inner)});
        m.SetRoot(m.Mat(root));
        ASSERT_TRUE(folder.WriteModel("TRACKS/FLAGTEST/flagger.3do", m));
    }
    Bitmap* target = nullptr;
    w3dtest::View view;
    w3dtest::Folder folder;
};

TEST_F(FlagTest, TheFlagMaterialGoesUnderTheFirstClass26MaterialDrawn) {
    WriteFlagger();
    ASSERT_TRUE(flaggerBegin());
    Obj3d* model = w3dtest::reference("flagger.3do");
    ASSERT_NE(model, nullptr);
    ObjMATERIAL* root = static_cast<ObjMATERIAL*>(model->Root());
    ObjPrimitive* original = root->child;
    viewPushMatrix(-0x10000, 0, 0, 0, 0, 0);
    model->Draw(&view.clipper, 0);
    viewPopMatrix();
    ObjMATERIAL* flag = static_cast<ObjMATERIAL*>(root->child);
    ASSERT_NE(root->child, original);
    EXPECT_EQ(flag->child, original) << "the flag material holds the flagman";
    ObjMATERIAL* inner = static_cast<ObjMATERIAL*>(static_cast<ObjLIST*>(original)->children[1]);
    EXPECT_EQ(inner->child->Type(), OBJ_POLY) << "only the first class-26 material gets it";
    // The colormap by flag kind: 4 and 5 both black.
    const struct {
        int32_t kind;
        uint32_t first;
    } kinds[] = {{1, 176}, {3, 188}, {4, 57}, {5, 57}, {6, 49}, {2, 110}, {0, 110}};
    for (const auto& k : kinds) {
        flaggerShowFlag(k.kind);
        EXPECT_EQ(colormapGetEntry(flag->GetColormap(), 1), k.first) << k.kind;
        EXPECT_EQ(colormapGetEntry(flag->GetColormap(), 5), 141u) << "his own colours stay";
    }
    // The end of the track gives the material its child back.
    flaggerEnd();
    EXPECT_EQ(root->child, original);
    ObjReference::Release(OBJREF_MODEL, model);
}

TEST_F(FlagTest, WithoutAFlagmanTheFlagCallsDoNothing) {
    EXPECT_FALSE(flaggerBegin());
    flaggerShowFlag(1);
    flaggerEnd();
    // A second track ends the first flagman before beginning its own.
    WriteFlagger();
    ASSERT_TRUE(flaggerBegin());
    ASSERT_TRUE(flaggerBegin());
    Obj3d* model = w3dtest::reference("flagger.3do");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(ObjReference::Count(OBJREF_MODEL, model), 2) << "one reference per begun flagman";
    ObjReference::Release(OBJREF_MODEL, model);
}

} // namespace
