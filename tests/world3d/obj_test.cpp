// ".3do" models through the kit's writer and the loader: every primitive kind read back,
// damaged files refused without reading past what was read, the reference cache's counts,
// and the drawing order and state of the primitives.
#include <gtest/gtest.h>

#include "tests/world3d/w3d_files.h"
#include "tests/world3d/w3d_record.h"

#include <cstring>

namespace {

using dk3do::Model;
using dk3do::NONE;
using w3dtest::fx;
using w3dtest::recorder;

// Fixture that loads models from a folder of its own and draws them into a recording raster, so
// that a test can check which polygons came out and in what order. The raster is bound first
// because it supplies the bitmap the view is opened on, and TearDown undoes the two in reverse. A
// test releases the models it references itself.
class ObjTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = w3dtest::recordBind();
        view.Begin(target);
    }
    void TearDown() override {
        view.End();
        w3dtest::recordUnbind();
    }
    // Draws a model from an eye on the x axis, looking along it.
    void DrawFrom(Obj3d* o, Fixed16 x = 0) {
        // The push and pop are paired, so a test may draw several times from different eyes
        // without one position adding to the next.
        viewPushMatrix(x, 0, 0, 0, 0, 0);
        o->Draw(&view.clipper, 0);
        viewPopMatrix();
    }
    // The colours of the polygons drawn since the last call, in order.
    std::vector<uint32_t> Drawn() {
        std::vector<uint32_t> c;
        for (const w3dtest::Poly& p : recorder().polys) c.push_back(p.colour);
        recorder().polys.clear();
        return c;
    }
    Bitmap* target = nullptr;
    w3dtest::View view;
    w3dtest::Folder folder;
};

dk3do::Plane facingX() {
    return dk3do::planeThrough(1, 0, 0, 0, 0, 0); // front: x >= 0
}

TEST_F(ObjTest, EveryKindReadsBackAsWritten) {
    // The files that the model names have to be in the folder before it is referenced, because
    // loading the model loads its texture, colormap, sprite and external model too.
    ASSERT_TRUE(folder.WriteMip("tex.mip", 64, 32));
    ASSERT_TRUE(folder.WriteColormap("cmap.cmp"));
    ASSERT_TRUE(folder.WriteSprite("puff.srb", {100, 200, 3, 4, 7, 8}, 16, 16));
    Model child;
    child.SetRoot(child.List({}));
    ASSERT_TRUE(folder.WriteModel("child.3do", child));

    Model m;
    // The writer hands out indexes, which the records below store; the loader turns them into
    // pointers into the model's arrays, as the checks on p->vertices and p->normals show. The
    // coordinates all differ, so a swapped component would be seen.
    const int32_t v0 = m.Vertex(1, 2, 3), v1 = m.Vertex(4, 5, 6), v2 = m.Vertex(7, 8, 9);
    const int32_t n0 = m.Normal(0, 0, 0x10000);
    const uint8_t hand[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m.Handle(hand);
    // The flags 1, 2 and 4 go with the three optional lists: texels, colours and normals. The line
    // below has no normals and so takes 1 | 2.
    const int32_t poly = m.Poly(1 | 2 | 4, 9, {v0, v1, v2}, {1, 2, 3}, {4, 5, 6}, {n0, n0, n0});
    const int32_t line = m.Line(1 | 2, 7, {v0, v1}, {8, 9}, {10, 11});
    const int32_t patch = m.Patchmap(v2, "puff", 0x80000010u);
    // Four different numbers, one of them negative, so that the checks on lateralFrom (the second)
    // and distanceTo (the third) catch fields read in the wrong order or without their sign.
    const int32_t flush = m.Flush(10, -20, 30, 40);
    const int32_t data = m.Data({5, 6, 7});
    dk3do::Plane pl = dk3do::planeThrough(0, 1, 0, 0, 3, 0);
    // Needs more than 32 bits: the words are 0xFFFFFFFE and 0xDCBA9877, so dropping or swapping a
    // half gives another number. The normal from planeThrough stays, and ny is checked as 0x10000.
    pl.d = -0x123456789LL;
    const int32_t face = m.Facing(dk3do::T_FACE, pl, {poly});
    const int32_t face2 = m.Facing(dk3do::T_FACE2, pl, {poly, line});
    const int32_t bsp2 = m.Facing(dk3do::T_BSP2, pl, {poly, line, flush, data});
    // NONE stands where the face goes, to show that an absent child becomes the null primitive and
    // not a null pointer.
    const int32_t bspf = m.Facing(dk3do::T_BSPF, pl, {poly, NONE, data});
    const int32_t bspa = m.Facing(dk3do::T_BSPA, pl, {line, poly, data});
    const int32_t bspn = m.Facing(dk3do::T_BSPN, pl, {poly, line});
    const int32_t ext = m.Extern("child.3do");
    // Three coordinates, then three angles; the last of each three is checked below as z and a3.
    const int32_t pose[6] = {11, 12, 13, 0x1000, 0x2000, 0x3000};
    const int32_t dyn = m.Dynamic(dk3do::T_DYNAMIC, pose, 0x20000, poly);
    const int32_t trn = m.Dynamic(dk3do::T_TRANSFORM, pose, 0x10000, line);
    // Kind 0 switches on the distance of a vertex, kind 4 on a named variable. The last child has
    // no bound of its own: it is what remains beyond the bounds 100 and 200.
    const int32_t opd = m.Operation(0, v0, 1, {{100, poly}, {200, line}, {0, data}});
    const int32_t opv = m.Operation(4, m.Name("which_flag"), 3, {{0, poly}, {0, line}});
    const int32_t all = m.List({poly, line, patch, flush, data, face, face2, bsp2, bspf, bspa, bspn,
                                ext, dyn, trn, opd, opv});
    dk3do::Material mat;
    mat.child = all;
    mat.pairs = {{3, 7}, {4, 8}, {5, 9}};
    // The texture here and the sprite above are named without an extension, the colormap and the
    // external model with theirs.
    mat.texture = "tex";
    mat.colormap = "cmap.cmp";
    mat.hasClass = true;
    mat.renderClass = 12;
    mat.hasSlot8 = mat.hasSlot16 = true;
    mat.slot8 = 88;
    mat.slot16 = 1616;
    const int32_t material = m.Mat(mat);
    // The group's first argument is its selected item, which is also the first of its three items.
    // The checks below reach the rest of the model through it.
    m.SetRoot(m.Group(material, {material, face, NONE}));
    ASSERT_TRUE(folder.WriteModel("all.3do", m));

    Obj3d* o = w3dtest::reference("all.3do");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->vertexCount, 3);
    EXPECT_EQ(o->vertices[1].y, 5);
    EXPECT_EQ(o->normalCount, 1);
    EXPECT_EQ(o->normals[0].nz, 0x10000);
    ASSERT_EQ(o->handleCount, 1);
    EXPECT_EQ(o->handles[7], 8);
    ASSERT_EQ(o->Root()->Type(), OBJ_GROUP);
    ObjGROUP* g = static_cast<ObjGROUP*>(o->Root());
    ASSERT_EQ(g->count, 3);
    EXPECT_EQ(g->items[2], objNull()) << "-1 is the null primitive";
    ObjMATERIAL* mt = static_cast<ObjMATERIAL*>(g->selected);
    ASSERT_EQ(mt->Type(), OBJ_MATERIAL);
    // 41 bytes: 13 for the type, a byte, the child and the flags, 8 for the three remap pairs, and
    // five words for the texture, colormap, class and two slots. A field added to the record
    // changes this sum.
    EXPECT_EQ(mt->Size(), 13 + 2 * 4 + 4 * 5);
    EXPECT_EQ(mt->pairCount, 3);
    uint8_t from = 0, to = 0;
    mt->GetRemapPair(2, &from, &to);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 9);
    EXPECT_NE(mt->GetMip(), nullptr);
    EXPECT_NE(mt->GetColormap(), nullptr);
    EXPECT_EQ(mt->renderClass, 12);
    EXPECT_EQ(mt->slot8, 88);
    EXPECT_EQ(mt->slot16, 1616);
    ObjLIST* l = static_cast<ObjLIST*>(mt->child);
    ASSERT_EQ(l->Type(), OBJ_LIST);
    ASSERT_EQ(l->count, 16);
    const int32_t types[16] = {OBJ_POLY,    OBJ_LINE,      OBJ_PATCHMAP,  OBJ_FLUSH,
                               OBJ_DATA,    OBJ_FACE,      OBJ_FACE2,     OBJ_BSP2,
                               OBJ_BSPF,    OBJ_BSPA,      OBJ_BSPN,      OBJ_EXTERN,
                               OBJ_DYNAMIC, OBJ_TRANSFORM, OBJ_OPERATION, OBJ_OPERATION};
    // The casts below pick children by their position in the list written as "all", which this
    // table repeats. A kind inserted in the middle shifts the indexes used from here on.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(l->children[i]->Type(), types[i]) << i;
    ObjPOLY* p = static_cast<ObjPOLY*>(l->children[0]);
    // 17 bytes for the type, the flags byte and three words, then four lists (vertices, texels,
    // colours, normals) of three 4-byte entries: 65 in all.
    EXPECT_EQ(p->Size(), 17 + 4 * 3 * 4);
    EXPECT_EQ(p->colour, 9u);
    EXPECT_EQ(p->vertices[2], &o->vertices[2]);
    EXPECT_EQ(p->texels[1], 2u);
    EXPECT_EQ(p->colours[2], 6u);
    EXPECT_EQ(p->normals[0], &o->normals[0]);
    ObjLINE* ln = static_cast<ObjLINE*>(l->children[1]);
    EXPECT_EQ(ln->texels[1], 9u);
    EXPECT_EQ(ln->colours[0], 10u);
    ObjPATCHMAP* pm = static_cast<ObjPATCHMAP*>(l->children[2]);
    ASSERT_NE(pm->sprite, nullptr);
    EXPECT_EQ(pm->sizeWord, 0x80000010u);
    EXPECT_EQ(pm->sprite->w, 100);
    EXPECT_EQ(pm->sprite->ex, 7);
    ObjFLUSH* fl = static_cast<ObjFLUSH*>(l->children[3]);
    EXPECT_EQ(fl->lateralFrom, -20);
    EXPECT_EQ(fl->distanceTo, 30);
    EXPECT_EQ(static_cast<ObjDATA*>(l->children[4])->values[2], 7);
    ObjBSP2* b2 = static_cast<ObjBSP2*>(l->children[7]);
    EXPECT_EQ(b2->d, -0x123456789LL) << "the plane's 64-bit offset, high word first";
    EXPECT_EQ(b2->ny, 0x10000);
    // The data record is a child of the list, of three planes and of a switch. Comparing addresses
    // shows that a record named from several places is one object in memory, not a copy for each
    // parent.
    EXPECT_EQ(b2->backTree, l->children[4]);
    EXPECT_EQ(static_cast<ObjBSPF*>(l->children[8])->face, objNull());
    EXPECT_NE(static_cast<ObjEXTERN*>(l->children[11])->model, nullptr);
    ObjDYNAMIC* dy = static_cast<ObjDYNAMIC*>(l->children[12]);
    EXPECT_EQ(dy->z, 13);
    EXPECT_EQ(dy->a3, 0x3000u);
    EXPECT_EQ(dy->scale, 0x20000);
    ObjOperation* sw = static_cast<ObjOperation*>(l->children[14]);
    EXPECT_EQ(sw->vertex, &o->vertices[0]);
    EXPECT_EQ(sw->thresholds[1], 200);
    EXPECT_EQ(sw->children[2], l->children[4]);
    EXPECT_STREQ(static_cast<ObjOperation*>(l->children[15])->variable, "which_flag");
    // The resources the fix-ups referenced go with the model.
    Mip* tex = mt->GetMip();
    // The texture's address is fetched before the release because the material that gives it goes
    // with the model. Afterwards it serves just as the key to ask the cache about.
    EXPECT_EQ(ObjReference::Count(OBJREF_MIP, tex), 1);
    ObjReference::Release(OBJREF_MODEL, o);
    EXPECT_EQ(ObjReference::Count(OBJREF_MIP, tex), 0);
}

// A model file from its chunks, in the file's framing.
std::string chunked(const std::vector<std::pair<std::string, std::string>>& chunks,
                    const char* container = "3DO3") {
    // A chunk is its four-letter id, a zero word, the length of its data as a word with the low
    // byte first, and the data. The container is framed the same way, its length covering the
    // headers of the chunks inside.
    auto chunk = [](const std::string& id, const std::string& data) {
        std::string out = id;
        for (uint32_t v : {0u, uint32_t(data.size())})
            for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
        return out + data;
    };
    std::string body;
    for (auto& c : chunks) body += chunk(c.first, c.second);
    return chunk(container, body);
}

std::string words(std::initializer_list<int32_t> v) {
    std::string out;
    // The cast to unsigned keeps the shifts well defined for negative numbers: -1 becomes four
    // bytes of 0xFF, and -2 becomes FE FF FF FF.
    for (int32_t w : v)
        for (int i = 0; i < 4; ++i) out.push_back(char((uint32_t(w) >> (8 * i)) & 0xFF));
    return out;
}

TEST_F(ObjTest, DamagedModelsAreRefusedWithoutReadingPastWhatWasRead) {
    // One whole vertex record of 16 bytes. The case that appends "ab" makes the chunk 18 bytes
    // long, which is no multiple of that.
    const std::string vertex = words({0, 1, 2, 3});
    // A list record: type 4, flags, count, children.
    auto list = [](std::initializer_list<int32_t> children) {
        // The type word and the single byte after it take 5 bytes, which is why substr(0, 5) below
        // keeps just these and puts another count behind them. With its count a list takes 9
        // bytes, plus 4 for each child.
        std::string r = words({4});
        r.push_back(0);
        r += words({int32_t(children.size())});
        for (int32_t c : children) r += words({c});
        return r;
    };
    // A polygon of one vertex index.
    auto poly = [](int32_t index) {
        std::string r = words({2});
        r.push_back(0);
        return r + words({0, 5, 1, index});
    };
    // The PRIM block opens with the offset of the root, counted from the block's start, so the
    // first record lies at 4. The polygon takes 21 bytes, the block 25, and the file 12 + (12 +
    // 16) + (12 + 25) = 77. Offset 6 thus falls inside the record and 400 past the block. In the
    // loop of two lists the first has 13 bytes from 4 on, so the second lies at 17 and points back
    // to 4.
    const std::string good = chunked({{"PREP", vertex}, {"PRIM", words({4}) + poly(0)}});
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"not a model", chunked({{"PREP", vertex}}, "MIP ")},
        {"truncated", good.substr(0, good.size() - 3)},
        {"vertex chunk of no whole records",
         chunked({{"PREP", vertex + "ab"}, {"PRIM", words({4}) + poly(0)}})},
        {"two vertex chunks",
         chunked({{"PREP", vertex}, {"PREP", vertex}, {"PRIM", words({4}) + poly(0)}})},
        {"vertex index out of range", chunked({{"PREP", vertex}, {"PRIM", words({4}) + poly(1)}})},
        {"negative vertex index", chunked({{"PREP", vertex}, {"PRIM", words({4}) + poly(-2)}})},
        {"root inside a record", chunked({{"PREP", vertex}, {"PRIM", words({6}) + poly(0)}})},
        {"root past the block", chunked({{"PREP", vertex}, {"PRIM", words({400}) + poly(0)}})},
        {"child inside a record", chunked({{"PREP", vertex}, {"PRIM", words({4}) + list({8})}})},
        {"a list that holds itself", chunked({{"PREP", vertex}, {"PRIM", words({4}) + list({4})}})},
        {"a loop of two lists",
         chunked({{"PREP", vertex}, {"PRIM", words({4}) + list({17}) + list({4})}})},
        {"a count past the block",
         chunked(
             {{"PREP", vertex}, {"PRIM", words({4}) + list({4}).substr(0, 5) + words({1000000})}})},
        {"a negative count",
         chunked({{"PREP", vertex}, {"PRIM", words({4}) + list({}).substr(0, 5) + words({-1})}})},
        {"a record cut short",
         chunked({{"PREP", vertex}, {"PRIM", words({4}) + poly(0).substr(0, 12)}})},
        {"an unknown kind",
         chunked({{"PREP", vertex},
                  {"PRIM", words({4}) + std::string(1, char(18)) + std::string(20, '\0')}})},
        {"a null record",
         chunked({{"PREP", vertex},
                  {"PRIM", words({4}) + std::string(1, char(1)) + std::string(4, '\0')}})},
        {"a name past the strings", chunked({{"PREP", vertex},
                                             {"STRN", "ab"},
                                             {"PRIM", words({4}) +
                                                          [] {
                                                              // An external model's record: type 14, the byte,
                                                              // then the offset of its name. Offset 7 lies beyond
                                                              // the two bytes of the STRN chunk.
                                                              std::string r = words({14});
                                                              r.push_back(0);
                                                              return r + words({7, 0});
                                                          }()}})},
        {"a texture name longer than its buffer",
         chunked({{"PREP", vertex},
                  {"STRN", std::string(60, 't') + '\0'},
                  {"PRIM", words({4}) +
                               [] {
                                   // A material with the null primitive as its child and just the
                                   // texture flag set, so the 60-character name at offset 0 is
                                   // what there is to refuse. The flag word is built with an
                                   // explicit length because its zero bytes would otherwise end
                                   // the string after the first.
                                   std::string r = words({5});
                                   r.push_back(0);
                                   return r + words({-1}) + std::string("\x01\0\0\0", 4) +
                                          words({0});
                               }()}})},
        {"a name that is no plain file name", chunked({{"PREP", vertex},
                                                       {"STRN", std::string("../up.3do") + '\0'},
                                                       {"PRIM", words({4}) +
                                                                    [] {
                                                                        // The same record as for the name past the strings,
                                                                        // but here offset 0 is a valid place in the chunk:
                                                                        // the name itself is refused, since it leads out of
                                                                        // the folder.
                                                                        std::string r = words({14});
                                                                        r.push_back(0);
                                                                        return r + words({0, 0});
                                                                    }()}})},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A file name of its own for each case, because the cache goes by name and a result must
        // not come from an earlier case.
        const std::string name = "bad" + std::to_string(i++) + ".3do";
        ASSERT_TRUE(folder.Write(name, c.file));
        EXPECT_EQ(w3dtest::reference(name.c_str()), nullptr) << c.name;
    }
    // Without this check, a mistake in chunked, words or poly would make the loader refuse the
    // cases above for the wrong reason, and they would still pass.
    ASSERT_TRUE(folder.Write("good.3do", good));
    Obj3d* o = w3dtest::reference("good.3do");
    ASSERT_NE(o, nullptr) << "the undamaged file loads";
    ObjReference::Release(OBJREF_MODEL, o);
}

TEST_F(ObjTest, ModelsThatReferenceEachOtherAreRefused) {
    Model a, b;
    a.SetRoot(a.Extern("b.3do"));
    b.SetRoot(b.Extern("a.3do"));
    ASSERT_TRUE(folder.WriteModel("a.3do", a));
    ASSERT_TRUE(folder.WriteModel("b.3do", b));
    // Loading a asks for b, which asks for a again while a is still being loaded. The refusal of
    // the inner reference has to carry outward, so that the first caller gets null as well.
    EXPECT_EQ(w3dtest::reference("a.3do"), nullptr);
    // Two models naming one external model share one loaded copy of it.
    Model leaf, c, d;
    leaf.SetRoot(leaf.List({}));
    c.SetRoot(c.Extern("leaf.3do"));
    d.SetRoot(d.Extern("leaf.3do"));
    ASSERT_TRUE(folder.WriteModel("leaf.3do", leaf) && folder.WriteModel("c.3do", c) &&
                folder.WriteModel("d.3do", d));
    Obj3d* oc = w3dtest::reference("c.3do");
    Obj3d* od = w3dtest::reference("d.3do");
    ASSERT_TRUE(oc && od);
    Obj3d* shared = static_cast<ObjEXTERN*>(oc->Root())->model;
    EXPECT_EQ(static_cast<ObjEXTERN*>(od->Root())->model, shared);
    // The two references belong to the two EXTERN primitives; the test holds c and d but not the
    // leaf. Releasing c and then d therefore takes the count from 2 to 1 to 0.
    EXPECT_EQ(ObjReference::Count(OBJREF_MODEL, shared), 2);
    ObjReference::Release(OBJREF_MODEL, oc);
    EXPECT_EQ(ObjReference::Count(OBJREF_MODEL, shared), 1);
    ObjReference::Release(OBJREF_MODEL, od);
    EXPECT_EQ(ObjReference::Count(OBJREF_MODEL, shared), 0);
}

// What accelerated() answers to the raster table. It outlives the test, so the cache test sets it
// back to false once the part that needs it is done.
bool g_accelerated = false;
bool accelerated() {
    return g_accelerated;
}

TEST_F(ObjTest, TheCacheCountsReferencesByTypeAndKey) {
    ASSERT_TRUE(folder.WriteMip("sky.mip", 8, 8));
    ASSERT_TRUE(folder.WriteMip("cloudy.mip", 16, 16));
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_TRUE(ObjReference::ReferenceByName(&a, OBJREF_MIP, "sky.mip", nullptr));
    ASSERT_TRUE(ObjReference::ReferenceByName(&b, OBJREF_MIP, "SKY.MIP", nullptr));
    EXPECT_EQ(a, b) << "keys compare without regard to case";
    EXPECT_EQ(ObjReference::Count(OBJREF_MIP, a), 2);
    ObjReference::Release(OBJREF_MIP, a);
    EXPECT_EQ(ObjReference::Count(OBJREF_MIP, a), 1);
    // An object not in the cache, a null pointer and the wrong type change nothing.
    int other = 0;
    ObjReference::Release(OBJREF_MIP, &other);
    ObjReference::Release(OBJREF_MIP, nullptr);
    // The type is part of what identifies an entry: the right address under OBJREF_MODEL must
    // leave the count of the mip alone.
    ObjReference::Release(OBJREF_MODEL, a);
    EXPECT_EQ(ObjReference::Count(OBJREF_MIP, a), 1);
    ObjReference::Release(OBJREF_MIP, a);
    EXPECT_EQ(ObjReference::Count(OBJREF_MIP, a), 0);
    // A file loaded under another key: later references of the key get it.
    void* c = nullptr;
    void* d = nullptr;
    // The file is cloudy.mip and the key page03.mip. No page03.mip exists in the folder, so the
    // next reference can succeed only through the cache, and the width of 16 tells that it got
    // cloudy's picture.
    ASSERT_TRUE(ObjReference::Reference(&c, OBJREF_MIP, "cloudy.mip", "page03.mip", nullptr));
    ASSERT_TRUE(ObjReference::ReferenceByName(&d, OBJREF_MIP, "page03.mip", nullptr));
    EXPECT_EQ(c, d);
    EXPECT_EQ(mipWidth(static_cast<Mip*>(d)), 16);
    ObjReference::Release(OBJREF_MIP, c);
    ObjReference::Release(OBJREF_MIP, d);
    // Names beyond 31 characters are kept whole: two that differ after that are two.
    const std::string stem(40, 'n');
    ASSERT_TRUE(folder.WriteMip(stem + "1.mip", 8, 8));
    ASSERT_TRUE(folder.WriteMip(stem + "2.mip", 16, 16));
    void* e = nullptr;
    void* f = nullptr;
    ASSERT_TRUE(ObjReference::ReferenceByName(&e, OBJREF_MIP, (stem + "1.mip").c_str(), nullptr));
    ASSERT_TRUE(ObjReference::ReferenceByName(&f, OBJREF_MIP, (stem + "2.mip").c_str(), nullptr));
    EXPECT_NE(e, f);
    ObjReference::Release(OBJREF_MIP, e);
    ObjReference::Release(OBJREF_MIP, f);
    // An accelerated rasteriser takes the ".m16" twin when there is one, and the plain file
    // without a word when there is none.
    g_rasterProcs.screenIsAccelerated = accelerated;
    g_accelerated = true;
    // The twin is 32 wide and the plain file 8, so the width tells which was loaded. The caller
    // still asks for "fast.mip", and a second request under that name gets the same object. For
    // sky.mip there is no twin, and its 8 shows the plain file.
    ASSERT_TRUE(folder.WriteMip("fast.m16", 32, 32));
    ASSERT_TRUE(folder.WriteMip("fast.mip", 8, 8));
    void* g = nullptr;
    void* h = nullptr;
    void* i = nullptr;
    ASSERT_TRUE(ObjReference::ReferenceByName(&g, OBJREF_MIP, "fast.mip", nullptr));
    EXPECT_EQ(mipWidth(static_cast<Mip*>(g)), 32);
    ASSERT_TRUE(ObjReference::ReferenceByName(&h, OBJREF_MIP, "fast.mip", nullptr));
    EXPECT_EQ(g, h);
    ASSERT_TRUE(ObjReference::ReferenceByName(&i, OBJREF_MIP, "sky.mip", nullptr));
    EXPECT_EQ(mipWidth(static_cast<Mip*>(i)), 8);
    g_accelerated = false;
    for (void* x : {g, h, i}) ObjReference::Release(OBJREF_MIP, x);
    EXPECT_FALSE(ObjReference::ReferenceByName(&a, OBJREF_MIP, "missing.mip", nullptr));
}

TEST_F(ObjTest, MaterialsSetTheirStateForWhatTheyHoldAndPutItBack) {
    Model m;
    // A triangle ten units ahead of the eye at the origin. The polygons share it, since colour
    // alone tells them apart in the record.
    const int32_t v0 = m.Vertex(fx(10), 0, 0), v1 = m.Vertex(fx(10), fx(1), 0),
                  v2 = m.Vertex(fx(10), 0, fx(1));
    const int32_t p3 = m.Poly(0, 3, {v0, v1, v2}), p4 = m.Poly(0, 4, {v0, v1, v2});
    const int32_t rgb = m.Poly(8, 0xFF102030u, {v0, v1, v2});
    dk3do::Material remap;
    remap.child = m.List({p3, p4, rgb});
    remap.pairs = {{3, 7}, {3, 9}, {4, 5}};
    const int32_t rm = m.Mat(remap);
    dk3do::Material hidden;
    hidden.child = m.List({p3});
    hidden.hasClass = true;
    hidden.renderClass = 5;
    dk3do::Material always = hidden;
    // The class mask has 32 bits, so class 40 has no bit in it and cannot be hidden by it. Class 5
    // has one, which the mask 0xFFFFFFDF below clears.
    always.renderClass = 40;
    const int32_t h = m.Mat(hidden), a = m.Mat(always);
    m.SetRoot(m.List({rm, p3, h, a}));
    ASSERT_TRUE(folder.WriteModel("m.3do", m));
    Obj3d* o = w3dtest::reference("m.3do");
    ASSERT_NE(o, nullptr);
    viewPushMatrix(0, 0, 0, 0, 0, 0);
    renderClassMask = ~(1u << 5);
    o->Draw(&view.clipper, 0);
    viewPopMatrix();
    renderClassMask = 0xFFFFFFFFu;
    // Colour 3 drawn as 9 (the later pair), 4 as 5, the packed colour skipped by software;
    // after the material 3 is 3 again; class 5 hidden by the mask, class 40 drawn.
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{9, 5, 3, 3}));
    ObjReference::Release(OBJREF_MODEL, o);
}

TEST_F(ObjTest, PlanesDrawTheEyesSideLast) {
    Model m;
    const int32_t v0 = m.Vertex(fx(10), 0, 0), v1 = m.Vertex(fx(10), fx(1), 0),
                  v2 = m.Vertex(fx(10), 0, fx(1));
    auto poly = [&](uint32_t c) { return m.Poly(0, c, {v0, v1, v2}); };
    const dk3do::Plane x = facingX();
    const int32_t face = m.Facing(dk3do::T_FACE, x, {poly(1)});
    const int32_t face2 = m.Facing(dk3do::T_FACE2, x, {poly(2), poly(3)});
    // The children are the front tree, the front face, the back face and the back tree. From the
    // front it draws 13, 11, 10 and from behind 10, 12, 13: the far tree, the face turned to the
    // eye, then the near tree, so that nearer polygons paint over farther ones.
    const int32_t bsp2 = m.Facing(dk3do::T_BSP2, x, {poly(10), poly(11), poly(12), poly(13)});
    // One face between the two trees, seen from the front alone: 22, 21, 20 from the front, but
    // 20, 22 from behind.
    const int32_t bspf = m.Facing(dk3do::T_BSPF, x, {poly(20), poly(21), poly(22)});
    // Here the middle child is drawn from both sides: 32, 31, 30 from the front and 30, 31, 32
    // from behind. BSPN below has just the two trees, and the plane only orders them.
    const int32_t bspa = m.Facing(dk3do::T_BSPA, x, {poly(30), poly(31), poly(32)});
    const int32_t bspn = m.Facing(dk3do::T_BSPN, x, {poly(40), poly(41)});
    m.SetRoot(m.List({face, face2, bsp2, bspf, bspa, bspn}));
    ASSERT_TRUE(folder.WriteModel("bsp.3do", m));
    Obj3d* o = w3dtest::reference("bsp.3do");
    ASSERT_NE(o, nullptr);
    // The eye in front (x = 0 counts as in front), then behind.
    DrawFrom(o);
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{1, 2, 13, 11, 10, 22, 21, 20, 32, 31, 30, 41, 40}));
    DrawFrom(o, -fx(5));
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{3, 10, 12, 13, 20, 22, 30, 31, 32, 40, 41}));
    ObjReference::Release(OBJREF_MODEL, o);
}

TEST_F(ObjTest, SwitchesChooseByValueDistanceAndVariable) {
    Model m;
    const int32_t v0 = m.Vertex(fx(10), 0, 0), v1 = m.Vertex(fx(10), fx(1), 0),
                  v2 = m.Vertex(fx(10), 0, fx(1));
    auto poly = [&](uint32_t c) { return m.Poly(0, c, {v0, v1, v2}); };
    // With the bounds 100 and 200, the values 50, 150 and 250 set below choose colours 1, 2 and 3.
    // The variable has to be set after the model is referenced, because loading the switch resets
    // it.
    const int32_t flag =
        m.Operation(4, m.Name("which_flag"), 1, {{100, poly(1)}, {200, poly(2)}, {0, poly(3)}});
    const int32_t far = m.Operation(0, v0, 1, {{fx(4), poly(4)}, {0, poly(5)}});
    // A switch with a single child has no bound to compare with, so its 6 appears in each draw
    // whatever the variable holds.
    const int32_t one = m.Operation(4, m.Name("flaganim_frame"), 7, {{0, poly(6)}});
    m.SetRoot(m.List({flag, far, one}));
    ASSERT_TRUE(folder.WriteModel("sw.3do", m));
    Obj3d* o = w3dtest::reference("sw.3do");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(which_flag, 0) << "a variable switch resets the variables";
    EXPECT_EQ(flaganim_frame, 3);
    viewPushMatrix(0, 0, 0, 0, 0, 0);
    for (int32_t v : {50, 150, 250}) {
        which_flag = v;
        o->Draw(&view.clipper, 0);
    }
    // The base frame is the identity: a distance of 10 at 640 pixels is 7.5, beyond 4.
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{1, 5, 6, 2, 5, 6, 3, 5, 6}));
    // The same apparent size at another width chooses the same child; a detail factor of 0
    // makes every distance 0.
    projectionScale.zoom = 0;
    o->Draw(&view.clipper, 0);
    projectionScale.zoom = 0x10000;
    // which_flag is still 250, so this draw gives 3, 4, 6, and index 1 is the distance switch: its
    // distance of 0 is within 4, and it takes the near child where it took 5 before.
    EXPECT_EQ(Drawn()[1], 4u);
    viewPopMatrix();
    which_flag = 0;
    ObjReference::Release(OBJREF_MODEL, o);
}

TEST_F(ObjTest, ADistanceSwitchOverAZeroProjectionTakesTheNearestChild) {
    Model m;
    const int32_t v0 = m.Vertex(fx(100), 0, 0), v1 = m.Vertex(fx(100), fx(1), 0),
                  v2 = m.Vertex(fx(100), 0, fx(1));
    m.SetRoot(m.Operation(0, v0, 1,
                          {{fx(4), m.Poly(0, 4, {v0, v1, v2})}, {0, m.Poly(0, 5, {v0, v1, v2})}}));
    ASSERT_TRUE(folder.WriteModel("z.3do", m));
    Obj3d* o = w3dtest::reference("z.3do");
    ASSERT_NE(o, nullptr);
    const FixMat saved = view.base->matrix;
    // viewSetCurrent follows the change here and the restoring below, so that the view in use
    // takes up the edited matrix. At 100 units the far child, 5, would be the ordinary choice; the
    // 4 expected below comes from the zero alone.
    view.base->matrix.m[8] = 0;
    viewSetCurrent(view.base);
    DrawFrom(o);
    view.base->matrix = saved;
    viewSetCurrent(view.base);
    EXPECT_EQ(Drawn(), std::vector<uint32_t>{4});
    ObjReference::Release(OBJREF_MODEL, o);
}

TEST_F(ObjTest, SpriteHeadersAndTheirExtents) {
    // Four values make the short header: width, height and anchor. The extents are missing and
    // come from the image, one less than its size: 63 and 31 for 64 x 32.
    ASSERT_TRUE(folder.WriteSprite("small.srb", {10, 20, 3, 4}, 64, 32));
    // The float form has another order than the integer one: width, height, the two extents, then
    // the anchor. In the integer form the anchor comes before the extents.
    float fl[6] = {6.9f, 7.5f, 15.2f, 31.9f, 2.5f, -1.5f};
    std::vector<uint32_t> floats;
    for (float f : fl) {
        uint32_t u;
        // Copies the bits of the float; an assignment would convert 6.9 to the integer 6 and the
        // header would no longer be in the float form.
        std::memcpy(&u, &f, 4);
        floats.push_back(u);
    }
    floats[2] = 0x44FA0000u; // 2000.0: the third value outside 0..1999 marks the float form
    ASSERT_TRUE(folder.WriteSprite("float.srb", floats, 8, 8, true));
    // The extents are present here but zero, so they are not filled in from the image, which would
    // give 7; they are raised to 1 instead.
    ASSERT_TRUE(folder.WriteSprite("dot.srb", {10, 20, 0, 0, 0, 0}, 8, 8));
    // The third value, 5000, calls for the float form, which has six values, but four make a
    // header of just 16 bytes.
    ASSERT_TRUE(folder.WriteSprite("short.srb", {10, 20, 5000, 0}, 8, 8));
    void* s = nullptr;
    ASSERT_TRUE(ObjReference::ReferenceByName(&s, OBJREF_SPRITE, "small.srb", nullptr));
    Srb* a = static_cast<Srb*>(s);
    EXPECT_EQ(a->ex, 63);
    EXPECT_EQ(a->ey, 31);
    EXPECT_EQ(a->ax, 3);
    ObjReference::Release(OBJREF_SPRITE, s);
    ASSERT_TRUE(ObjReference::ReferenceByName(&s, OBJREF_SPRITE, "float.srb", nullptr));
    Srb* b = static_cast<Srb*>(s);
    EXPECT_EQ(b->w, 6);
    EXPECT_EQ(b->h, 7);
    EXPECT_EQ(b->ex, 2000);
    EXPECT_EQ(b->ey, 31);
    EXPECT_EQ(b->ax, 2);
    EXPECT_EQ(b->ay, -1) << "truncated toward zero";
    ObjReference::Release(OBJREF_SPRITE, s);
    // Zero extents count as one pixel, so that nothing divides by them.
    ASSERT_TRUE(ObjReference::ReferenceByName(&s, OBJREF_SPRITE, "dot.srb", nullptr));
    EXPECT_EQ(static_cast<Srb*>(s)->ex, 1);
    EXPECT_EQ(static_cast<Srb*>(s)->ey, 1);
    ObjReference::Release(OBJREF_SPRITE, s);
    EXPECT_FALSE(ObjReference::ReferenceByName(&s, OBJREF_SPRITE, "short.srb", nullptr))
        << "the float form needs the 24-byte header";
}

TEST_F(ObjTest, ABillboardStandsOnItsAnchor) {
    // Anchor x 0, anchor y at the top of a 64 x 64 image: the picture hangs to the right of
    // and below its anchor; with the size word's orientation bits set it is not mirrored.
    ASSERT_TRUE(
        folder.WriteSprite("board.srb", {uint32_t(fx(2)), uint32_t(fx(1)), 0, 0, 63, 63}, 64, 64));
    Model m;
    const int32_t a = m.Vertex(fx(10), 0, 0);
    m.SetRoot(m.Patchmap(a, "board", 0xFFFFFFFFu));
    ASSERT_TRUE(folder.WriteModel("board.3do", m));
    Obj3d* o = w3dtest::reference("board.3do");
    ASSERT_NE(o, nullptr);
    DrawFrom(o);
    ASSERT_EQ(recorder().polys.size(), 1u);
    // Refers into the recorder's list, so it must not be used once the list is cleared further
    // down.
    const w3dtest::Poly& p = recorder().polys[0];
    EXPECT_EQ(p.flags, 4u) << "textured with the sprite's image";
    ASSERT_EQ(p.vertices.size(), 4u);
    // The anchor lies on the axis of view and so lands on the clipper's centre, which makes the
    // centre the corner that the picture hangs from. The comparisons allow a slack of 2.
    const Fixed16 cx = view.clipper.centreX, cy = view.clipper.centreY;
    for (const PolyVertex& v : p.vertices) {
        EXPECT_GE(v.x, cx - 2) << "nothing to the anchor's left";
        EXPECT_GE(v.y, cy - 2) << "nothing above it";
    }
    // The first corner (top left) is emitted last, by the closing edge.
    EXPECT_LT(p.vertices[3].u, 0x100);
    EXPECT_LT(p.vertices[3].v, 0x100) << "the picture's first pixel at its top left";
    // With the first corner emitted last, the second comes out at index 0 and the third, the
    // bottom right, at index 1.
    EXPECT_GT(p.vertices[1].u, 0xFE00);
    EXPECT_GT(p.vertices[1].v, 0xFE00) << "its last at the bottom right";
    // A class whose render-flags bit is clear hides its sprites.
    recorder().polys.clear();
    renderFlags = 0;
    DrawFrom(o);
    renderFlags = 0xFFFFFFFFu;
    EXPECT_EQ(recorder().polys.size(), 1u) << "no class: drawn whatever the flags";
    ObjReference::Release(OBJREF_MODEL, o);
}

TEST_F(ObjTest, RunTimeMaterialsOwnTheirColormap) {
    ObjMATERIAL* m = nullptr;
    ASSERT_TRUE(ObjMATERIAL::Create(&m, 2, true, true, true));
    EXPECT_EQ(m->child, objNull());
    // One flag for each of the three options asked for; the two remap pairs set none here.
    EXPECT_EQ(m->materialFlags, 1 | 2 | 4);
    EXPECT_NE(m->GetColormap(), nullptr);
    m->SetRemapPair(1, 3, 4);
    uint8_t from, to;
    m->GetRemapPair(1, &from, &to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 4);
    ObjMATERIAL::Free(m);
    // A pair maps one byte to another, so there are 256 different colours to map from, and a
    // request for 257 pairs is refused.
    EXPECT_FALSE(ObjMATERIAL::Create(&m, 257, false, false, false));
    ObjDYNAMIC* d = nullptr;
    ASSERT_TRUE(ObjDYNAMIC::Create(&d));
    // 0x10000 is 1.0 in 16.16 fixed point, so a fresh DYNAMIC leaves sizes alone, and its child is
    // the null primitive until one is set.
    EXPECT_EQ(d->scale, 0x10000);
    EXPECT_EQ(d->child, objNull());
    delete d;
}

} // namespace
