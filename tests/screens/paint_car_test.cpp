// The paint shop's car file and texture exchange on the kit's player car: saved and read
// back with the paint intact, hostile chunks refused, a failed save leaving the old file,
// and the exchange picture taken through ImageMagick and back.
#include <gtest/gtest.h>
#include <cerrno>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "screens/paint/paint_local.h"
#include "world3d/w3d_record.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A chunk: id, word, size, then the bytes, little-endian words.
std::string chunk(const char* id, const std::string& body) {
    std::string c(id, 4);
    for (uint32_t v : {0u, uint32_t(body.size())})
        for (int i = 0; i < 4; ++i) c += char((v >> (8 * i)) & 255);
    return c + body;
}

int32_t g_answer = DLG_OK;
std::vector<std::string> g_boxes;

class PaintCar : public ::testing::Test {
protected:
    void SetUp() override {
        const char* kit = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(kit, nullptr);
        setenv("SORVIK_HOME", kit, 1);
        ASSERT_TRUE(fileBegin() && libfileBegin(nullptr));
        target = w3dtest::recordBind();
        g_rasterProcs.drawPixel = [](Bitmap* b, uint32_t c, int32_t x, int32_t y) {
            w3dtest::memoryFillRect(b, c, x, y, 1, 1);
        };
        view.Begin(target);
        ASSERT_TRUE(carsLoad());
        // A home of the test's own: the kit's pictures, a copy of the player's car.
        char tmpl[] = "/tmp/paint_homeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        fs::create_symlink(fs::path(kit) / "LAYOUT", home / "LAYOUT");
        fs::create_directory(home / "cars");
        fs::copy_file(fs::path(kit) / "cars" / "default1.car", home / "cars" / "paint.car");
        snprintf(homedir, sizeof homedir, "%s", home.c_str());
        g_paint = PaintSettings{};
        g_paintCarType = 2;
        g_paintAsk = [](const char*) { return g_answer; };
        g_paintErrorBox = [](const char* m) { g_boxes.push_back(m); };
        g_answer = DLG_OK;
        g_boxes.clear();
        ASSERT_TRUE(paletteAlloc(&palette));
        for (int32_t i = 0; i < 256; ++i)
            paletteSetEntry(palette, i, 0xFF000000u | uint32_t(i * 0x010101));
        g_paintPalette = palette;
        ASSERT_TRUE(ToCars());
        ASSERT_TRUE(paintCarLoad("paint.car", "sa_norm.3do"));
    }
    void TearDown() override {
        paintCarFree();
        if (palette) paletteFree(palette);
        g_paintPalette = nullptr;
        setenv("SORVIK_HOME", std::getenv("SORVIK_TEST_HOME"), 1);
        carsUnload();
        view.End();
        w3dtest::recordUnbind();
        libfileEnd();
        fileEnd();
        fs::remove_all(home);
    }
    bool ToCars() { return libfileChDir(homedir) && libfileChDir("cars"); }
    Bitmap* Texture() {
        Bitmap* b = nullptr;
        EXPECT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, mipWidth(g_car.mip), mipHeight(g_car.mip), false));
        EXPECT_TRUE(paintTextureToBitmap(b));
        return b;
    }
    std::vector<uint8_t> Pixels(Bitmap* b) {
        std::vector<uint8_t> v;
        for (int32_t y = 0; y < bitmapHeight(b); ++y)
            for (int32_t x = 0; x < bitmapWidth(b); ++x) v.push_back(uint8_t(readPixel(b, x, y)));
        return v;
    }
    fs::path home;
    Bitmap* target = nullptr;
    w3dtest::View view;
    Palette* palette = nullptr;
};

TEST_F(PaintCar, SavedPaintReadsBackWithThirtySixPairs) {
    EXPECT_EQ(g_car.pairCount, 16); // the kit's: the body, trim and ink, and the shaded parts
    EXPECT_EQ(g_car.model->remap->pairCount, PAINT_PAIRS);
    EXPECT_EQ(g_car.pairs[20][0], 20);
    EXPECT_EQ(g_car.pairs[20][1], 20);
    ASSERT_TRUE(g_car.info.present && g_car.plet.present && g_car.bmap.present);
    const std::vector<uint8_t> info = g_car.info.bytes, bmap = g_car.bmap.bytes;

    // Paint a stripe, change a pair and a remap entry, save under a new name.
    Bitmap* t = Texture();
    for (int32_t x = 0; x < bitmapWidth(t); ++x) drawPixel(t, 100, x, 40);
    ASSERT_TRUE(paintTextureFromBitmap(t));
    uint8_t pairs[PAINT_PAIRS][2];
    ASSERT_TRUE(paintPairsGet(pairs));
    pairs[0][1] = 150;
    ASSERT_TRUE(paintPairsSet(pairs));
    uint8_t remap[PAINT_REMAP];
    ASSERT_TRUE(paintRemapGet(remap));
    remap[200] = 77;
    ASSERT_TRUE(paintRemapSet(remap));
    ASSERT_TRUE(ToCars());
    ASSERT_TRUE(paintCarWrite("painted.car"));
    const std::vector<uint8_t> painted = Pixels(t);
    bitmapFree(t);

    ASSERT_TRUE(paintCarLoad("painted.car", "sa_norm.3do"));
    EXPECT_EQ(g_car.pairCount, PAINT_PAIRS);
    EXPECT_EQ(g_car.pairs[0][1], 150);
    EXPECT_EQ(g_car.remap[200], 77);
    EXPECT_EQ(g_car.info.bytes, info);
    EXPECT_EQ(g_car.bmap.bytes, bmap);
    t = Texture();
    EXPECT_EQ(Pixels(t), painted);
    bitmapFree(t);
}

TEST_F(PaintCar, HostileChunksAreRefused) {
    const std::string car = readAll(home / "cars" / "paint.car");
    // The kit's file with one chunk added at the end of its container.
    auto withChunk = [&](const std::string& extra) {
        std::string c = car;
        const uint32_t size = uint32_t(c.size() - 12 + extra.size());
        for (int i = 0; i < 4; ++i) c[8 + size_t(i)] = char((size >> (8 * i)) & 255);
        return c + extra;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a remap table past 256 entries", withChunk(chunk("PREP", std::string(300, 'a')))},
        {"forty colour pairs", withChunk(chunk("COBJ", chunk("CREP", std::string(80, '\x05'))))},
        {"not a car file", chunk("JUNK", std::string(16, 0))},
        {"a truncated file", car.substr(0, car.size() / 2)},
    };
    for (const auto& c : cases) {
        writeAll(home / "cars" / "bad.car", c.bytes);
        ASSERT_TRUE(ToCars());
        EXPECT_FALSE(paintCarLoad("bad.car", "sa_norm.3do")) << c.what;
        EXPECT_EQ(g_car.model, nullptr) << c.what;
    }
    // A short remap table is read for the entries it has.
    writeAll(home / "cars" / "short.car", withChunk(chunk("PREP", std::string(4, '\x09'))));
    ASSERT_TRUE(ToCars());
    ASSERT_TRUE(paintCarLoad("short.car", "sa_norm.3do"));
    EXPECT_EQ(g_car.remap[3], 9);
}

TEST_F(PaintCar, AFailedSaveLeavesTheOldFile) {
    const std::string before = readAll(home / "cars" / "paint.car");
    Mip* mip = g_car.model->texture->GetMip();
    g_car.model->texture->SetMip(nullptr); // the texture writer fails half way
    ASSERT_TRUE(ToCars());
    EXPECT_FALSE(paintCarWrite("paint.car"));
    g_car.model->texture->SetMip(mip);
    EXPECT_EQ(readAll(home / "cars" / "paint.car"), before);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(home / "cars")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(paintCarWrite("../escape.car"));
}

bool run(const std::string& command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(PaintCar, ExportedPictureRoundTripsThroughImageMagick) {
    Bitmap* original = Texture();
    ASSERT_TRUE(paintExportPcx("paint.car"));
    const fs::path picture = home / "Xpaint.PCX";
    ASSERT_TRUE(fs::exists(picture));
    // Another program reads what the export wrote.
    ASSERT_TRUE(run("identify -format '%w %h' " + picture.string()));
    // Rewritten by ImageMagick, it still imports with its data rows.
    ASSERT_TRUE(run("convert " + picture.string() + " -compress RLE " + picture.string()));
    uint8_t pairs[PAINT_PAIRS][2];
    ASSERT_TRUE(paintPairsGet(pairs));
    const uint8_t exported = pairs[1][1];
    pairs[1][1] = uint8_t(exported + 1); // changed after the export: the import puts it back
    ASSERT_TRUE(paintPairsSet(pairs));
    ASSERT_TRUE(paintImportPcx("paint.car"));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_car.pairs[1][1], exported);

    // Every paintable texture pixel the drawing shows comes back, also under the data rows
    // (which lie over a side panel at this screen width); the rest is 0.
    Bitmap* back = Texture();
    std::vector<bool> underRows(size_t(bitmapWidth(back)) * bitmapHeight(back));
    const int32_t dataRow = paintDataRow(g_paint.wide);
    paintWalk(g_paintCarType, 360, 232, [&](int32_t tx, int32_t ty, int32_t dx, int32_t dy) {
        if (dy >= dataRow && dy < dataRow + 3 && dx <= 256 && tx < bitmapWidth(back) &&
            ty < bitmapHeight(back))
            underRows[size_t(ty) * bitmapWidth(back) + tx] = true;
    });
    int32_t kept = 0, changed = 0, keptUnderRows = 0;
    for (int32_t y = 0; y < bitmapHeight(back); ++y)
        for (int32_t x = 0; x < bitmapWidth(back); ++x) {
            const uint32_t now = readPixel(back, x, y) & 255, was = readPixel(original, x, y) & 255;
            if (!paintIsPaintable(was)) continue;
            const bool under = underRows[size_t(y) * bitmapWidth(back) + x];
            if (now == 0 && !under) continue;
            ++kept;
            keptUnderRows += under && now == was;
            changed += now != was;
        }
    EXPECT_GT(keptUnderRows, 300);
    EXPECT_GT(kept, 1000);
    EXPECT_EQ(changed, 0);
    bitmapFree(back);
    bitmapFree(original);

    // Answering no takes the drawing only.
    pairs[1][1] = uint8_t(exported + 1);
    ASSERT_TRUE(paintPairsSet(pairs));
    g_answer = DLG_NO;
    ASSERT_TRUE(paintImportPcx("paint.car"));
    EXPECT_EQ(g_car.pairs[1][1], uint8_t(exported + 1));
}

// EXPORT tells the player where the picture went (the home folder, by the car file's name),
// or that the disk refused it and why; a refused export leaves no picture.
TEST_F(PaintCar, TheExportSaysWhereThePictureWent) {
    const std::string where = (home / "Xpaint.PCX").string();
    const struct {
        bool diskFull;
        std::string box;
    } cases[] = {
        {true, "The car's picture could not be exported to " + where + ": the disk is full."},
        {false, "The car's picture was exported to " + where + "."},
    };
    for (const auto& c : cases) {
        g_boxes.clear();
        if (c.diskFull) vxFaultSet(VX_FAULT_WRITE, "Xpaint.PCX", ENOSPC, -1);
        EXPECT_EQ(paintExportTold("paint.car"), !c.diskFull);
        vxFaultClear();
        EXPECT_EQ(g_boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(fs::exists(where), !c.diskFull);
    }
}

// Pictures an image editor writes after an edit are refused with the refusal's own words,
// then what is wrong with the picture and what IMPORT takes; the car is left as it was.
TEST_F(PaintCar, ForeignAndDamagedPicturesAreRefusedWithTheReason) {
    ASSERT_TRUE(paintExportPcx("paint.car"));
    const fs::path picture = home / "Xpaint.PCX";
    const std::string exported = readAll(picture);
    ASSERT_GT(exported.size(), 128u);
    const int32_t width = (uint8_t(exported[8]) | uint8_t(exported[9]) << 8) + 1;
    const int32_t height = (uint8_t(exported[10]) | uint8_t(exported[11]) << 8) + 1;
    const std::string takes = " IMPORT takes the picture as EXPORT writes it: a 256-colour (8-bit) "
                              "PCX of " +
                              std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, its palette kept in the exported order.";
    Bitmap* before = Texture();
    const std::vector<uint8_t> pixels = Pixels(before);
    bitmapFree(before);
    // The exported picture changed here and written again with the palette given (the
    // shop's, or one with two colours swapped and the picture's pixels with them).
    auto rewrite = [&](bool swapColours) {
        writeAll(picture, exported);
        file_tag* f = nullptr;
        Bitmap* b = nullptr;
        if (!libfileChDir(homedir) || !libfileOpenRead(&f, "Xpaint.PCX")) return false;
        const bool loaded = rasterBitmapLoad(&b, f);
        libfileClose(f);
        if (!loaded) return false;
        Palette* written = palette;
        Palette* swapped = nullptr;
        if (swapColours) {
            // The colour of the first data row's check byte and its neighbour: the pixels
            // move with their colours, so the picture looks the same.
            const uint32_t c = readPixel(b, 256, paintDataRow(g_paint.wide)) & 255, d = c ^ 1;
            if (!paletteAlloc(&swapped)) return false;
            for (uint32_t i = 0; i < 256; ++i)
                paletteSetEntry(swapped, int32_t(i),
                                paletteGetEntry(palette, int32_t(i == c   ? d
                                                                 : i == d ? c
                                                                          : i)));
            for (int32_t y = 0; y < bitmapHeight(b); ++y)
                for (int32_t x = 0; x < bitmapWidth(b); ++x) {
                    const uint32_t v = readPixel(b, x, y) & 255;
                    if (v == c || v == d) drawPixel(b, v == c ? d : c, x, y);
                }
            written = swapped;
        } else {
            // The data rows at the foot painted over.
            for (int32_t x = 0; x < 300; ++x) drawPixel(b, 7, x, paintDataRow(g_paint.wide) + 1);
        }
        const bool ok = fileSetDrive(homedrivenum) && fileChDir(homedir) &&
                        fileCreate(&f, "Xpaint.PCX") && bitmapWritePcx(f, b, written);
        if (f) fileClose(f);
        if (swapped) paletteFree(swapped);
        bitmapUnload(b);
        return ok;
    };
    const std::string p = picture.string();
    const std::string rows = std::to_string(paintDataRow(g_paint.wide)) + " to " +
                             std::to_string(paintDataRow(g_paint.wide) + 2);
    const struct {
        const char* what;
        std::function<bool()> make;
        const char* box;
        std::string why;
    } cases[] = {
        {"a dot painted and saved in true colour",
         [&] { return run("convert " + p + " -fill red -draw 'point 5,5' -type TrueColor " + p); },
         "File is not a valid PCX file", "It is a 24-bit (true colour) picture."},
        {"saved with transparency",
         [&] { return run("convert " + p + " -alpha set -type TrueColorAlpha " + p); },
         "File is not a valid PCX file", "It is a 32-bit (true colour with transparency) picture."},
        {"not a picture", [&] { return run("sh -c 'echo hello > " + p + "'"); },
         "File is not a valid PCX file", "It is not a PCX picture."},
        {"a small picture", [&] { return run("convert -size 40x30 xc:red -type Palette " + p); },
         "File has a corrupted palette", "It is 40 x 30 pixels."},
        {"two colours swapped in the palette", [&] { return rewrite(true); },
         "File has a corrupted palette",
         "Its palette holds the exported colours in another order (an editor sorted or "
         "optimised it)."},
        {"a dot in a new colour, the palette made again by the editor",
         [&] { return run("convert " + p + " -fill red -draw 'point 5,5' -type Palette " + p); },
         "File has a corrupted palette",
         "Its palette is not the exported one (an editor reduced, sorted or optimised it)."},
        {"the data rows painted over", [&] { return rewrite(false); },
         "File has a corrupted palette",
         "The three rows of colour data at the foot of the picture (rows " + rows +
             ") were painted over or changed."},
    };
    for (const auto& c : cases) {
        writeAll(picture, exported);
        ASSERT_TRUE(c.make()) << c.what;
        g_boxes.clear();
        EXPECT_FALSE(paintImportPcx("paint.car")) << c.what;
        ASSERT_EQ(g_boxes.size(), 1u) << c.what;
        EXPECT_EQ(g_boxes[0], std::string(c.box) + "\n\n" + c.why + takes) << c.what;
        Bitmap* t = Texture();
        EXPECT_EQ(Pixels(t), pixels) << c.what;
        bitmapFree(t);
    }
    // Written back as exported, it imports.
    writeAll(picture, exported);
    g_boxes.clear();
    EXPECT_TRUE(paintImportPcx("paint.car"));
    EXPECT_TRUE(g_boxes.empty());
    fs::remove(picture);
    g_boxes.clear();
    EXPECT_FALSE(paintImportPcx("paint.car"));
    ASSERT_EQ(g_boxes.size(), 1u);
    // The box names the folder it looked in.
    EXPECT_EQ(g_boxes[0], "Can't open file \"" + picture.string() + "\"");
}

// The export draws into a copy of the layout's picture: the shop's canvas shows that picture
// (loaded pictures are shared by name), and its data rows would show along the canvas.
TEST_F(PaintCar, TheExportLeavesTheCanvasPictureAsItWas) {
    Bitmap* canvas = nullptr;
    file_tag* f = nullptr;
    ASSERT_TRUE(paintToLayout() && libfileOpenRead(&f, "DA_SUPER.PCX"));
    ASSERT_TRUE(rasterBitmapLoad(&canvas, f));
    libfileClose(f);
    const std::vector<uint8_t> before = Pixels(canvas);
    ASSERT_TRUE(paintExportPcx("paint.car"));
    EXPECT_TRUE(Pixels(canvas) == before);
    bitmapUnload(canvas);
}

} // namespace

namespace {

// The sample liveries are painted in the shop's colours on its regions: a trip through the
// shop's drawing and back changes no texel, and a fill of the drawing reaches the car.
TEST_F(PaintCar, SampleLiveriesSurviveTheShopAndTakeItsPaint) {
    const char* kit = std::getenv("SORVIK_TEST_HOME");
    const struct {
        const char* car;
        int32_t type;
    } cases[] = {{"default1.car", 2}, {"jessup.car", 2}, {"varga.car", 3}, {"fenwick.car", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.car);
        fs::copy_file(fs::path(kit) / "cars" / c.car, home / "cars" / c.car,
                      fs::copy_options::overwrite_existing);
        g_paintCarType = c.type;
        ASSERT_TRUE(ToCars());
        ASSERT_TRUE(paintCarLoad(c.car, c.type == 3 ? "ta_norm.3do" : "sa_norm.3do"));
        Bitmap* t = Texture();
        const std::vector<uint8_t> before = Pixels(t);
        bitmapFree(t);
        int32_t unpaintable = 0;
        for (uint8_t v : before) unpaintable += v != 0 && !paintIsPaintable(v);
        EXPECT_EQ(unpaintable, 0);

        ASSERT_TRUE(libfileChDir(homedir) && libfileChDir("LAYOUT"));
        file_tag* f = nullptr;
        ASSERT_TRUE(libfileOpenRead(&f, c.type == 3 ? "DA_TORIN.PCX" : "DA_SUPER.PCX"));
        Bitmap* drawing = nullptr;
        ASSERT_TRUE(bitmapLoad(&drawing, f, false));
        libfileClose(f);
        ASSERT_TRUE(paintTextureToPicture(drawing));
        ASSERT_TRUE(paintPictureToTexture(drawing));
        t = Texture();
        EXPECT_EQ(Pixels(t), before);
        bitmapFree(t);

        // Every paintable drawing pixel filled: the texels the car shows take the colour.
        const uint32_t paint = PAINT_FIRST + 7;
        for (int32_t y = 0; y < bitmapHeight(drawing); ++y)
            for (int32_t x = 0; x < bitmapWidth(drawing); ++x)
                if (paintIsPaintable(readPixel(drawing, x, y) & 255))
                    drawPixel(drawing, paint, x, y);
        ASSERT_TRUE(paintPictureToTexture(drawing));
        t = Texture();
        const std::vector<uint8_t> after = Pixels(t);
        bitmapFree(t);
        bitmapUnload(drawing);
        int32_t painted = 0, kept = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            painted += after[i] == paint;
            kept += before[i] != 0 && after[i] != paint;
        }
        EXPECT_EQ(kept, 0);
        EXPECT_GT(painted, 256 * 200);
        paintCarFree();
    }
}

TEST_F(PaintCar, SavingAndLeavingKeepUnsavedPaint) {
    ASSERT_TRUE(paintCarSelect("paint", 2));
    EXPECT_STREQ(g_paintCarName, "paint.car");
    EXPECT_FALSE(paintCarSelect("../paint", 2));
    EXPECT_FALSE(paintCarSelect("missing", 2));
    ASSERT_TRUE(paintCarSelect("paint.car", 2));

    // Leaving with nothing changed asks nothing.
    g_answer = 12345;
    EXPECT_TRUE(paintShopMayLeave());
    g_paint.modified = true;
    const struct {
        int32_t answer;
        bool leaves, saved;
    } cases[] = {{DLG_CANCEL, false, false},
                 {DLG_NO, true, false},
                 {DLG_OK, true, true},
                 {12345, false, false}};
    for (const auto& c : cases) {
        g_paint.modified = true;
        g_answer = c.answer;
        EXPECT_EQ(paintShopMayLeave(), c.leaves) << c.answer;
        EXPECT_EQ(g_paint.modified, !c.saved) << c.answer;
    }

    // A save that fails is shown, keeps the paint marked unsaved and stays in the shop.
    g_paint.modified = true;
    Mip* mip = g_car.model->texture->GetMip();
    g_car.model->texture->SetMip(nullptr);
    g_boxes.clear();
    g_answer = DLG_OK;
    EXPECT_FALSE(paintShopMayLeave());
    EXPECT_TRUE(g_paint.modified);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "An error occurred while saving the car file.");
    g_car.model->texture->SetMip(mip);
    EXPECT_TRUE(paintCarSave());
    EXPECT_FALSE(g_paint.modified);
}

} // namespace

namespace {

// The kit's own stamp lists, blend table and pictures are what the shop can read.
TEST_F(PaintCar, TheKitsPaintShopFilesRead) {
    ASSERT_TRUE(paintBlendLoad());
    EXPECT_EQ(g_paint.blend.size(), size_t(PAINT_BLEND_BYTES));
    for (uint32_t a = PAINT_FIRST; a <= PAINT_LAST; a += 7)
        for (uint32_t b = PAINT_FIRST; b <= PAINT_LAST; b += 5)
            EXPECT_TRUE(paintIsPaintable(g_paint.blend[a + 256 * b])) << a << " " << b;
    paintBlendFree();

    const std::string fonts = readAll(home / "LAYOUT" / "pkfonts.lst");
    std::vector<PkFontSet> sets(PK_FONT_SETS);
    int32_t n = 0;
    ASSERT_TRUE(pkFontsParse(fonts.data(), fonts.size(), sets.data(), &n));
    EXPECT_GE(n, 1);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < sets[size_t(i)].count; ++k) {
            const std::string file = std::string(std::getenv("SORVIK_TEST_HOME")) + "/FONT/" +
                                     sets[size_t(i)].fonts[k].font + ".fnt";
            EXPECT_TRUE(fs::exists(file)) << file;
        }

    const std::string decals = readAll(home / "LAYOUT" / "pkdecals.lst");
    auto set = std::make_unique<PkDecalSet>();
    ASSERT_TRUE(pkDecalsParse(decals.data(), decals.size(), set.get()));
    ASSERT_TRUE(libfileChDir(homedir) && libfileChDir("LAYOUT"));
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileOpenRead(&f, set->picture));
    Bitmap* sheet = nullptr;
    ASSERT_TRUE(bitmapLoad(&sheet, f, false));
    libfileClose(f);
    for (int32_t i = 0; i < set->count; ++i) {
        EXPECT_LE(set->rects[i][2], bitmapWidth(sheet));
        EXPECT_LE(set->rects[i][3], bitmapHeight(sheet));
        Bitmap* brush = nullptr;
        ASSERT_TRUE(pkDecalBrush(sheet, set->rects[i], &brush));
        int32_t inked = 0;
        for (int32_t y = 0; y < bitmapHeight(brush); ++y)
            for (int32_t x = 0; x < bitmapWidth(brush); ++x) inked += readPixel(brush, x, y) != 0;
        EXPECT_GT(inked, 20) << i;
        bitmapFree(brush);
    }
    bitmapUnload(sheet);

    // The game starts with "sunny.pcx" of LAYOUT as the palette car textures are drawn in:
    // it is the tracks' world palette, the one the shop shows the car in.
    const auto paletteOf = [](const fs::path& p) {
        const std::string bytes = readAll(p);
        return bytes.size() > 769 ? bytes.substr(bytes.size() - 768) : std::string();
    };
    const std::string world = paletteOf(home / "LAYOUT" / "sunny.pcx");
    ASSERT_EQ(world.size(), 768u);
    EXPECT_EQ(world, paletteOf(home / "LAYOUT" / "detail.pcx"));
    EXPECT_EQ(world, paletteOf(home / "LAYOUT" / "ubody.pcx"));
    int32_t tracks = 0;
    for (const auto& e :
         fs::directory_iterator(fs::path(std::getenv("SORVIK_TEST_HOME")) / "TRACKS"))
        if (fs::exists(e.path() / "sunny.pcx")) {
            EXPECT_EQ(world, paletteOf(e.path() / "sunny.pcx")) << e.path();
            ++tracks;
        }
    EXPECT_GT(tracks, 0);
}

// The dialogs' layouts hold every widget their actions name, the drawing's tool windows hold
// the flat drawings at twice their size, and the palette column holds every palette cell.
TEST_F(PaintCar, TheShopsLayoutsHoldWhatTheShopsUse) {
    struct Dialog {
        const char* lyt;
        const ActionEntry* actions;
        std::vector<std::pair<const char*, uint8_t>> named;
    } dialogs[] = {
        {"detail.lyt",
         paintDetailActions(),
         {{"palette", WT_TOOL_WINDOW}, {"area_sup", WT_TOOL_WINDOW}, {"area_tor", WT_TOOL_WINDOW}}},
        {"pkdecals.lyt",
         paintDecalActions(),
         {{"area", WT_TOOL_WINDOW}, {"ok", WT_BITMAP_BUTTON}, {"cancel", WT_BITMAP_BUTTON}}},
        {"ubod_sup.lyt",
         paintUnderbodyActions(),
         {{"area", WT_TOOL_WINDOW}, {"palette", WT_TOOL_WINDOW}}},
        {"ubod_tor.lyt",
         paintUnderbodyActions(),
         {{"area", WT_TOOL_WINDOW}, {"palette", WT_TOOL_WINDOW}}},
        {"pitcrew.lyt",
         paintPitcrewActions(),
         {{"area", WT_TOOL_WINDOW}, {"palette", WT_TOOL_WINDOW}}},
    };
    for (const Dialog& d : dialogs) {
        const std::string image = readAll(home / "LAYOUT" / d.lyt);
        LayoutRecords records{};
        ASSERT_TRUE(layoutParseImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                                     &records))
            << d.lyt;
        const std::string lyt = d.lyt;
        const int32_t carType = lyt == "ubod_sup.lyt" ? 2 : lyt == "ubod_tor.lyt" ? 3 : 0;
        for (const ActionEntry* a = d.actions; a->name; ++a) {
            // The decal sheet fits its area, so the decal dialog needs no scroll bar; a
            // chassis layout has one shading button for each region with parts, under its
            // first name, and none for an empty region.
            const std::string n = a->name;
            if (n == "scroll_bar") continue;
            if (carType && n.rfind("as_region", 0) == 0) {
                if (n.size() != 10) continue;
                bool parts = false;
                for (const auto& group : underbodyRegion(carType, n[9] - '0'))
                    parts = parts || !group.empty();
                EXPECT_EQ(layoutFindRecord(records.records, a->name) != nullptr, parts)
                    << d.lyt << " " << a->name;
                continue;
            }
            EXPECT_NE(layoutFindRecord(records.records, a->name), nullptr)
                << d.lyt << " " << a->name;
        }
        for (const auto& [name, type] : d.named) {
            const LayoutRecord* r = layoutFindRecord(records.records, name);
            ASSERT_NE(r, nullptr) << d.lyt << " " << name;
            EXPECT_EQ(r->Type(), type) << name;
        }
        if (std::string(d.lyt) == "detail.lyt") {
            for (const char* area : {"area_sup", "area_tor"}) {
                const LayoutRecord* r = layoutFindRecord(records.records, area);
                EXPECT_EQ(r->I32(LR_VALUE326), 2) << area;
                EXPECT_LE(r->X() + 2 * r->Width(), 800) << area;
                EXPECT_LE(r->Y() + 2 * r->Height(), 600) << area;
            }
            // Each menu's pictures cover its grid in one place, above the buttons; the
            // buttons of one choice share their place.
            for (const PaintMenu* m : {&kPaintSizeMenu, &kPaintBlendMenu, &kPaintShapeMenu}) {
                const LayoutRecord* base = layoutFindRecord(records.records, m->base);
                ASSERT_NE(base, nullptr) << m->base;
                for (int32_t i = -1; i < m->columns * m->rows; ++i) {
                    const char* name = i < 0 ? m->base : m->variants[i];
                    const LayoutRecord* r = layoutFindRecord(records.records, name);
                    ASSERT_NE(r, nullptr) << name;
                    EXPECT_EQ(r->Type(), WT_STAMP_ART) << name;
                    EXPECT_EQ(r->X(), base->X()) << name;
                    EXPECT_EQ(r->Y(), base->Y()) << name;
                    EXPECT_EQ(r->Width(), m->columns * PAINT_MENU_CELL) << name;
                    EXPECT_EQ(r->Height(), m->rows * PAINT_MENU_CELL) << name;
                }
            }
            for (std::vector<const char*> set :
                 {std::vector<const char*>{"drip_thin", "drip_medium", "drip_thick"},
                  {"blend_paint", "blend_alpha", "blend_smooth"},
                  {"rect", "ellipse", "filled_rect", "filled_ellipse"}}) {
                const LayoutRecord* first = layoutFindRecord(records.records, set[0]);
                for (const char* name : set) {
                    const LayoutRecord* r = layoutFindRecord(records.records, name);
                    EXPECT_EQ(r->X(), first->X()) << name;
                    EXPECT_EQ(r->Y(), first->Y()) << name;
                }
            }
            const LayoutRecord* p = layoutFindRecord(records.records, "palette");
            for (int32_t i = PAINT_FIRST; i <= int32_t(PAINT_LAST); ++i) {
                PaletteCell c;
                ASSERT_TRUE(paletteCellOf(i, true, &c)) << i;
                EXPECT_LE(c.x + c.w, p->Width()) << i;
                EXPECT_LE(c.y + c.h, p->Height()) << i;
            }
        }
        free(records.records);
    }
}

// The chassis shop recolours the model's numbered parts through the car's pairs, the crew
// shop the suits through the pit remap table; undo swaps back and forth, and the shading
// follows the paint colour's ramp.
TEST_F(PaintCar, ChassisAndCrewShopsRecolourTheCar) {
    uint8_t pairs[PAINT_PAIRS][2];
    ASSERT_TRUE(paintPairsGet(pairs));
    RecolourShop* body = underbodyShop();
    underbodyMapBuild(pairs, body->map);
    EXPECT_EQ(body->map[40], 40);
    // The first pair of a source gives its colour; the identity pairs filling the list
    // after the car's own do not undo them.
    bool seen[256] = {};
    for (int32_t i = 0; i < PAINT_PAIRS; ++i) {
        if (!seen[pairs[i][0]]) {
            EXPECT_EQ(body->map[pairs[i][0]], pairs[i][1]) << i;
        }
        seen[pairs[i][0]] = true;
    }
    auto replacementOf = [](uint8_t source) {
        for (int32_t i = 0; i < PAINT_PAIRS; ++i)
            if (g_car.pairs[i][0] == source) return int32_t(g_car.pairs[i][1]);
        return -1;
    };
    const int32_t ink = replacementOf(6);
    ASSERT_NE(replacementOf(2), -1);
    const int32_t before = replacementOf(2);
    g_paint.paintColour = 100;
    body->PaintNumber(2);
    EXPECT_EQ(replacementOf(2), 100);
    EXPECT_TRUE(g_paint.modified);
    body->Undo();
    EXPECT_EQ(replacementOf(2), before);
    body->Undo();
    EXPECT_EQ(replacementOf(2), 100);
    EXPECT_EQ(replacementOf(6), ink); // untouched parts keep their colours
    EXPECT_TRUE(body->Accepts(35));
    EXPECT_FALSE(body->Accepts(36));

    const struct {
        uint32_t colour;
        int32_t top, side, end;
    } shades[] = {
        {66, 64, 65, 66},     // the ramp's last colour: shifted back to end on it
        {102, 102, 103, 104}, // inside a ramp of one hue, 101..107
        // The world palette's hue changes inside a ramp of the picture: the shades stay
        // on the paint colour's side of it.
        {63, 63, 63, 63}, // 62..66 passes from black to green: two blacks are too few
        {79, 77, 78, 79}, // 77..87 passes from green to brown: ends on the last green
        {80, 80, 81, 82}, // and the browns start afresh
        {61, 61, 61, 61}, // a ramp of one: one colour for all
    };
    for (const auto& c : shades) {
        g_paint.paintColour = c.colour;
        body->Shade(underbodyRegion(2, 1), "Gradient is too small--single shading");
        EXPECT_EQ(replacementOf(1), c.top) << c.colour;
        EXPECT_EQ(replacementOf(2), c.side) << c.colour;
        EXPECT_EQ(replacementOf(3), c.end) << c.colour;
    }
    // A colour outside every ramp changes nothing.
    g_paint.paintColour = 10;
    body->Shade(underbodyRegion(2, 1), "Gradient is too small--single shading");
    EXPECT_EQ(replacementOf(1), 61);

    RecolourShop* crew = pitcrewShop();
    ASSERT_TRUE(paintRemapGet(crew->map));
    EXPECT_FALSE(crew->Accepts(0));
    g_paint.paintColour = 66;
    crew->Shade({{pitSuitNumber(5, 0)}, {pitSuitNumber(5, 1)}, {pitSuitNumber(5, 2)}},
                "Gradient is too small");
    g_paint.paintColour = 120;
    crew->PaintNumber(pitSuitNumber(2, 1)); // suit 2's colour b
    uint8_t remap[PAINT_REMAP];
    ASSERT_TRUE(paintRemapGet(remap));
    EXPECT_EQ(remap[15], 64);
    EXPECT_EQ(remap[14], 65);
    EXPECT_EQ(remap[13], 66);
    EXPECT_EQ(remap[5], 120);
    crew->Undo();
    ASSERT_TRUE(paintRemapGet(remap));
    EXPECT_NE(remap[5], 120);
    EXPECT_EQ(remap[15], 64);

    // The suit colours and the underbody's pairs are saved with the car.
    ASSERT_TRUE(ToCars());
    ASSERT_TRUE(paintCarWrite("paint.car"));
    ASSERT_TRUE(paintCarLoad("paint.car", "sa_norm.3do"));
    EXPECT_EQ(g_car.remap[13], 66);
    EXPECT_EQ(replacementOf(1), 61);
}

// Every shading region of a car type shades parts that are there: the kit's car carries a
// pair for each of the region's numbers, the chassis drawing shows each of them, and the
// shades go to the region's groups in order, shifted back to end on the ramp's last colour.
TEST_F(PaintCar, EveryRegionShadesItsOwnParts) {
    uint8_t pairs[PAINT_PAIRS][2];
    ASSERT_TRUE(paintPairsGet(pairs));
    auto replacementOf = [](uint8_t source) {
        for (int32_t i = 0; i < PAINT_PAIRS; ++i)
            if (g_car.pairs[i][0] == source) return int32_t(g_car.pairs[i][1]);
        return -1;
    };
    RecolourShop* body = underbodyShop();
    for (int32_t type : {2, 3}) {
        g_paintCarType = type;
        // The drawing's numbers, straight from its run-length coded rows.
        const std::string pcx =
            readAll(home / "LAYOUT" / (type == 2 ? "UB_SUPER.PCX" : "UB_TORIN.PCX"));
        ASSERT_GT(pcx.size(), 128u + 769u);
        const auto u16 = [&](size_t at) { return uint8_t(pcx[at]) | uint8_t(pcx[at + 1]) << 8; };
        const size_t width = u16(8) - u16(4) + 1, rowBytes = u16(66);
        const size_t total = rowBytes * (u16(10) - u16(6) + 1);
        bool drawn[256] = {};
        for (size_t at = 128, n = 0; n < total && at < pcx.size() - 769;) {
            size_t run = 1;
            uint8_t v = uint8_t(pcx[at++]);
            if (v >= 0xC0) run = v & 0x3F, v = uint8_t(pcx[at++]);
            for (; run > 0; --run, ++n)
                if (n % rowBytes < width) drawn[v] = true;
        }
        int32_t shaded = 0;
        for (int32_t region = 1; region <= 5; ++region) {
            const auto& groups = underbodyRegion(type, region);
            if (groups.size() == 1 && groups[0].empty()) continue;
            ++shaded;
            // 101..107 is one ramp of one hue: 102 starts the shades, 106 is too near its end.
            underbodyMapBuild(pairs, body->map);
            for (uint32_t colour : {102u, 106u}) {
                g_paint.paintColour = colour;
                body->Shade(groups, "Gradient is too small--single shading");
                const int32_t first = colour + groups.size() - 1 <= 107
                                          ? int32_t(colour)
                                          : 107 - int32_t(groups.size()) + 1;
                for (size_t g = 0; g < groups.size(); ++g)
                    for (uint8_t n : groups[g]) {
                        EXPECT_TRUE(drawn[n]) << type << " " << region << " " << int(n);
                        EXPECT_EQ(replacementOf(n), first + int32_t(g))
                            << type << " " << region << " " << int(n) << " " << colour;
                    }
            }
            // Undo goes back to the shades before the last.
            body->Undo();
            for (size_t g = 0; g < groups.size(); ++g)
                for (uint8_t n : groups[g])
                    EXPECT_EQ(replacementOf(n), 102 + int32_t(g)) << type << " " << region;
            // Shading one region leaves the parts of the others alone.
            for (int32_t other = 1; other <= 5; ++other)
                if (other != region)
                    for (const auto& group : underbodyRegion(type, other))
                        for (uint8_t n : group) {
                            int32_t before = -1;
                            for (int32_t i = 0; i < PAINT_PAIRS && before < 0; ++i)
                                if (pairs[i][0] == n) before = pairs[i][1];
                            EXPECT_EQ(replacementOf(n), before)
                                << type << " " << region << " " << int(n);
                        }
            paintPairsSet(pairs);
        }
        EXPECT_EQ(shaded, type == 2 ? 4 : 2);
    }
}

// The text stamp: the kit's fonts carry the stamp colormap, the text is centred on the
// preview with each glyph's body in the paint colour and its fringe in the background
// colour, letters are capitals unless the font keeps their case, and the picture's edges
// clip a text wider than it.
TEST_F(PaintCar, TextStampsRenderTheKitsFontsExactly) {
    fs::create_symlink(fs::path(std::getenv("SORVIK_TEST_HOME")) / "FONT", home / "FONT");
    ASSERT_TRUE(FontBegin());
    ASSERT_TRUE(fontLoad("CHAR1"));
    Font* font = fontFind("CHAR1");
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(fontSetColorOf(font, "Stamp"));
    g_paint.paintColour = 100;
    g_paint.backColour = 150;
    Bitmap* pic = nullptr;
    ASSERT_TRUE(bitmapAlloc(&pic, PIXEL_PAL8, 40, 24, false));

    ASSERT_TRUE(pkTextRender(pic, font, "H", 255));
    const FontGlyph& g = font->glyphs['H' - FONT_FIRST_CHAR];
    ASSERT_NE(g.bitmap, nullptr);
    const int32_t x0 = 40 / 2 - fontTextWidthOf(font, "H") / 2;
    const int32_t y0 = 24 / 2 - fontHeightOf(font) / 2;
    int32_t body = 0, fringe = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const int32_t gx = x - x0, gy = y - y0;
            int32_t level = 0;
            if (gx >= 0 && gy >= 0 && gx < g.width && gy < bitmapHeight(g.bitmap))
                level = int32_t(readPixel(g.bitmap, gx, gy) & 15);
            const uint32_t want = level >= 8 ? 100u : level > 0 ? 150u : 0u;
            ASSERT_EQ(readPixel(pic, x, y) & 255, want) << x << "," << y;
            body += want == 100, fringe += want == 150;
        }
    EXPECT_GT(body, 10);
    EXPECT_GT(fringe, 0);

    // AllCaps shows small letters as capitals; a font keeping their case does not.
    auto pixels = [&](const char* text, uint8_t charset) {
        pkTextRender(pic, font, text, charset);
        return Pixels(pic);
    };
    EXPECT_EQ(pixels("ab", 1), pixels("AB", 255));
    EXPECT_NE(pixels("ab", 3), pixels("AB", 255));

    // Wider than the picture: clipped at both edges, nothing written outside.
    ASSERT_TRUE(pkTextRender(pic, font, "WWWWWWWWWWWW", 255));
    bool left = false, right = false;
    for (int32_t y = 0; y < 24; ++y) {
        left |= (readPixel(pic, 0, y) & 255) != 0;
        right |= (readPixel(pic, 39, y) & 255) != 0;
    }
    EXPECT_TRUE(left && right);
    bitmapFree(pic);
    fontRemove("CHAR1");
    FontEnd();
}

} // namespace
