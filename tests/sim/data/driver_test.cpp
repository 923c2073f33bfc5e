// Driver records, ".car" files and entry lists.
#include "data_fixture.h"

#include "app/app.h"
#include "core/core_text.h"
#include "raster/api/raster.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Writes a car file of the record (a "CAR " container with INFO and PREP) into the current
// library folder.
void writeInfoOnlyCar(const CDriver& d, const char* name) {
    // CAR is opened before INFO and PREP and closed after them, so both lie inside it, the nesting
    // that the tests below step through. A failed ASSERT ends only this helper, and the calling
    // test runs on.
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileCreate(&f, name));
    viffChunk car;
    ASSERT_TRUE(viffStartChunk(f, &car, CHUNK_CAR, 0));
    ASSERT_TRUE(d.WriteInfoChunk(f));
    ASSERT_TRUE(d.WritePrepChunk(f));
    ASSERT_TRUE(viffEndChunk(f, &car));
    ASSERT_TRUE(libfileClose(f));
}

// Gives the fields values that differ from their neighbours, so a reader that swapped two of them
// is caught by the round trip. The rating pairs are in order and inside 1 to 999, so the setters
// store them unchanged.
CDriver fullRecord() {
    CDriver d;
    d.Clear();
    d.SetFileName("ACE.car");
    d.SetName("Bobby Lee Smith Jr");
    d.SetShortName("Smitty");
    d.SetOwner("Owner Name");
    // The texts of 63, 767 and 511 characters exercise long strings. The round trip compares them
    // whole, so a reader that cut them shorter than the record holds would be caught.
    d.SetCarName(std::string(63, 'C').c_str());
    d.SetHometown("Hometown");
    d.SetExtraText("Extra");
    d.SetBirthdate("1/2/1960");
    d.SetBio(std::string(767, 'b').c_str());
    d.SetBio2("Second biography");
    d.SetStatistics(std::string(511, 's').c_str());
    d.SetInfoFlags(3);
    d.SetCarNumber(88);
    // Written raw and before the make. Make 2 goes with chassis 2 or 3, so SetCarMake finds a
    // matching chassis and leaves the 2 in place.
    d.m_chassis = 2;
    d.SetCarMake(2);
    d.m_infoByte3 = 9;
    d.SetHubSelect(7);
    d.SetPowerRange(101, 201);
    d.SetShortRange(102, 202);
    d.SetDragRange(103, 203);
    d.SetAggRange(104, 204);
    d.SetRoadRange(105, 205);
    d.SetSpeedRange(106, 206);
    d.SetTracRange(107, 207);
    d.SetQualRange(108, 208);
    // The values run from 5 to 155, so each still fits the single byte it takes in the PREP chunk.
    for (int i = 0; i < 16; ++i) d.SetPrepValue(i, 10 * i + 5);
    return d;
}

class Drivers : public DataHome {
protected:
    void SetUp() override {
        // The base comes first, because it makes the home folder and starts the file library that
        // enter() needs.
        DataHome::SetUp();
        enter("cars");
    }
};

TEST_F(Drivers, InfoChunkRoundTripKeepsEveryField) {
    const CDriver w = fullRecord();
    writeInfoOnlyCar(w, "ACE.car");
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileOpenRead(&f, "ACE.car"));
    int32_t size;
    // The first header read is the CAR container's and the second is INFO's. Both write to size,
    // so what remains for ReadInfoChunk is the size of INFO.
    ASSERT_TRUE(viffReadChunkHeader(nullptr, nullptr, &size, f));
    ASSERT_TRUE(viffReadChunkHeader(nullptr, nullptr, &size, f));
    CDriver r;
    r.Clear();
    ASSERT_TRUE(r.ReadInfoChunk(f, size));
    libfileClose(f);
    EXPECT_STREQ(r.GetName(), w.GetName());
    EXPECT_STREQ(r.GetShortName(), "Smitty");
    EXPECT_STREQ(r.GetOwner(), w.GetOwner());
    EXPECT_STREQ(r.GetCarName(), w.GetCarName());
    EXPECT_STREQ(r.GetHometown(), "Hometown");
    EXPECT_STREQ(r.GetExtraText(), "Extra");
    EXPECT_STREQ(r.GetBirthdate(), "1/2/1960");
    EXPECT_STREQ(r.GetBio(), w.GetBio());
    EXPECT_STREQ(r.GetBio2(), "Second biography");
    EXPECT_STREQ(r.GetStatistics(), w.GetStatistics());
    EXPECT_EQ(r.GetInfoFlags(), 3);
    EXPECT_TRUE(r.IsChampion() && r.IsCustom());
    EXPECT_EQ(r.GetCarNumber(), 88);
    EXPECT_EQ(r.GetCarChassis(), 2);
    EXPECT_EQ(r.GetCarMake(), 2);
    EXPECT_EQ(r.GetInfoByte3(), 9);
    EXPECT_EQ(r.GetHubSelect(), 7);
    // The sixteen bounds are gathered in low, high order so that one loop can compare them, and a
    // failure prints the index of the wrong one.
    const int32_t got[16] = {r.GetPowerMin(), r.GetPowerMax(), r.GetShortMin(), r.GetShortMax(),
                             r.GetDragMin(),  r.GetDragMax(),  r.GetAggMin(),   r.GetAggMax(),
                             r.GetRoadMin(),  r.GetRoadMax(),  r.GetSpeedMin(), r.GetSpeedMax(),
                             r.GetTracMin(),  r.GetTracMax(),  r.GetQualMin(),  r.GetQualMax()};
    const int32_t want[16] = {101, 201, 102, 202, 103, 203, 104, 204,
                              105, 205, 106, 206, 107, 207, 108, 208};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], want[i]) << i;
    // PREP is read with the rest of the file; here its bytes are checked where they lie.
    const std::string bytes = get("cars/ACE.car");
    const size_t prep = bytes.find("PREP");
    ASSERT_NE(prep, std::string::npos);
    // The chunk header takes 12 bytes and value 15 is the last one, 10 * 15 + 5 = 155. The cast is
    // needed because a signed char would hold that byte as -101.
    EXPECT_EQ(uint8_t(bytes[prep + 12 + 15]), 155);
}

TEST_F(Drivers, DamagedInfoIsRefusedAndTheRecordKept) {
    struct Case {
        // A plain function pointer accepts only lambdas that capture nothing. They can still use
        // textAt, since it is a const integer with a constant initialiser.
        const char* what;
        void (*damage)(std::string&);
    };
    // INFO data: flags (4), three bytes, 18 + 17 words, then the texts.
    const size_t textAt = 12 + 12 + 4 + 3 + 35 * 4;
    // Two 12-byte headers, CAR and INFO, precede the data. The chassis is the second single byte,
    // at 12 + 12 + 5 = 29. The words start at 31, so hub and make, words 14 and 15, lie at 87 and
    // 91. textAt comes to 171, the low byte of the name's length, and textAt + 3 holds its sign
    // bit.
    const Case cases[] = {
        {"name of 32", [](std::string& b) { b[textAt] = 32; }},
        {"negative length", [](std::string& b) { b[textAt + 3] = char(0x80); }},
        {"chassis 4", [](std::string& b) { b[12 + 12 + 5] = 4; }},
        {"make 7", [](std::string& b) { b[12 + 12 + 7 + 15 * 4] = 7; }},
        {"hub 10", [](std::string& b) { b[12 + 12 + 7 + 14 * 4] = 10; }},
        {"chunk too small", [](std::string& b) { b[12 + 8] = 100; }},
    };
    CDriver w = fullRecord();
    w.SetName("Good Name");
    writeInfoOnlyCar(w, "good.car");
    const std::string good = get("cars/good.car");
    for (const Case& c : cases) {
        // Each case damages its own copy of the good file, so one refusal can't be owed to the
        // damage of an earlier case.
        std::string bad = good;
        c.damage(bad);
        put("cars/bad.car", bad);
        CDriver r;
        r.Clear();
        // These marks must outlive the refused read. A reader that stored fields while still
        // checking later ones would overwrite the name or the number before it failed.
        r.SetName("Unchanged");
        r.SetCarNumber(5);
        r.SetFileName("bad");
        EXPECT_FALSE(r.ReadDriverInfo()) << c.what;
        EXPECT_STREQ(r.GetName(), "Unchanged") << c.what;
        EXPECT_EQ(r.GetCarNumber(), 5) << c.what;
    }
    // The undamaged file is read last to show that the refusals came from the damage and not from
    // the way the fixture builds its files.
    CDriver r;
    r.Clear();
    r.SetFileName("good");
    ASSERT_TRUE(r.ReadDriverInfo());
    EXPECT_STREQ(r.GetName(), "Good Name");
}

TEST_F(Drivers, NamesFromFilesBecomePathsOnlyAsPlainNames) {
    CDriver r;
    r.Clear();
    // The field is written directly, because the test wants the path characters to reach
    // ReadDriverInfo without passing through SetFileName.
    std::strcpy(r.m_fileName, "../x");
    EXPECT_FALSE(r.ReadDriverInfo());
    std::strcpy(r.m_fileName, "a/b");
    EXPECT_FALSE(r.ReadDriverInfo());
    EXPECT_NE(log().find("Could not read .car file"), std::string::npos);
    r.SetFileName("ACE.car");
    EXPECT_STREQ(r.GetFileName(), "ACE");
    // The net name loses its extension and is cut to eight characters. The field itself is
    // compared, as the getter answers with an empty text here.
    r.SetNetFileName("LONGERNAME.car");
    EXPECT_STREQ(r.m_netFileName, "LONGERNA");
    EXPECT_STREQ(r.GetNetFileName(), ""); // not in a network session
}

TEST_F(Drivers, AFailedSaveKeepsTheOldFile) {
    // The old content need not be a valid car, since it is only compared byte for byte after the
    // save has failed.
    put("cars/ACE.car", "the old file");
    CDriver w = fullRecord();
    EXPECT_FALSE(w.WriteCarFile()); // no car object until the 3D world loads one
    EXPECT_NE(log().find("writeCarObject failed."), std::string::npos);
    EXPECT_EQ(get("cars/ACE.car"), "the old file");
    EXPECT_FALSE(exists("cars/ACE.car.tmp"));
}

TEST(DriverRecord, RatingRangesAreClampedOrderedAndWidened) {
    struct Case {
        int32_t low, high, wantLow, wantHigh;
    };
    // Both ends are first held to 1 to 999 and put in order. If they are then equal, the low end
    // drops by one, as 500, 500 becomes 499, 500. At 1 it can't drop, so 0, 0 becomes 1, 1 and
    // then 1, 2.
    const Case cases[] = {{0, 0, 1, 2},         {500, 500, 499, 500}, {999, 1200, 998, 999},
                          {700, 300, 300, 700}, {-5, 2000, 1, 999},   {1, 1, 1, 2}};
    CDriver d;
    d.Clear();
    for (const Case& c : cases) {
        d.SetAggRange(c.low, c.high);
        EXPECT_EQ(d.GetAggMin(), c.wantLow) << c.low << " " << c.high;
        EXPECT_EQ(d.GetAggMax(), c.wantHigh) << c.low << " " << c.high;
        d.SetQualRange(c.low, c.high);
        EXPECT_EQ(d.GetQualMax(), c.wantHigh);
    }
    // The bounds belong to no single record, so other tests may have moved them. After the reset
    // they only widen: 300 to 600 followed by 250 to 400 leaves 250 as the lowest low and 600 as
    // the highest high.
    driverRatingBoundsReset();
    d.SetShortRange(300, 600);
    d.SetShortRange(250, 400);
    EXPECT_EQ(driverShortLowBound(), 250);
    EXPECT_EQ(driverShortHighBound(), 600);
}

TEST(DriverRecord, RandomRangeDrawsFromTheWholeRange) {
    randomSeed(12345);
    // Takes the raw draw, then seeds again so that randomRange consumes the same one. The expected
    // value can then be worked out: drop the low 7 bits, keep 24, take the remainder by 300 and
    // add 1000, which gives 1000 to 1299.
    const uint32_t r = randomNext();
    randomSeed(12345);
    EXPECT_EQ(randomRange(1000, 1300), 1000 + static_cast<int32_t>(((r >> 7) & 0xFFFFFF) % 300));
    EXPECT_EQ(randomRange(100, 100), 100) << "an empty range gives its low end";
    EXPECT_EQ(randomRange(7, 3), 7);
    for (int i = 0; i < 100; ++i) {
        // The span is 2^32 - 1, too wide for a signed 32-bit integer. A draw has 24 bits, so the
        // result stays below the low end plus 2^24.
        const int32_t v = randomRange(INT32_MIN, INT32_MAX); // wider than half the integers
        EXPECT_GE(v, INT32_MIN);
        EXPECT_LT(v, INT32_MIN + (1 << 24));
    }
}

// The roster's draws take the slot's rating ranges: every value inside, not the low end.
TEST(DriverRecord, RosterDrawsSpreadOverTheRatingRanges) {
    // This is a slot of the shared roster and not a copy, which is why the test clears it at the
    // end.
    CDriver* d = rosterDriver(5);
    ASSERT_NE(d, nullptr);
    d->SetDragRange(100, 200);
    d->SetQualRange(400, 450);
    d->SetShortRange(700, 710);
    randomSeed(99);
    std::set<int32_t> drag, qual, shortDraws;
    for (int i = 0; i < 200; ++i) {
        const int32_t a = rosterRollDrag(5), b = rosterRollQual(5), c = rosterRollShort(5);
        EXPECT_TRUE(a >= 100 && a < 200) << a;
        EXPECT_TRUE(b >= 400 && b < 450) << b;
        EXPECT_TRUE(c >= 700 && c < 710) << c;
        drag.insert(a), qual.insert(b), shortDraws.insert(c);
    }
    // Of 200 even draws, about 87 of 100 values and 49 of 50 should turn up, so the limits of 50
    // and 25 leave ample room. With only 10 values, every one is expected, and the seed keeps the
    // outcome repeatable.
    EXPECT_GT(drag.size(), 50u);
    EXPECT_GT(qual.size(), 25u);
    EXPECT_EQ(shortDraws.size(), 10u);
    d->Clear();
}

TEST(DriverRecord, NumbersNamesChassisAndMakes) {
    CDriver d;
    d.Clear();
    d.SetCarNumber(200);
    EXPECT_EQ(d.GetCarNumber(), 150);
    char out[32];
    struct Name {
        const char *name, *abbreviated, *shortName;
    };
    // The abbreviated form cuts every word before the surname to its initial and keeps a suffix
    // such as Jr or II. The short name is the surname without the suffix, and a single word serves
    // as both.
    const Name names[] = {{"Bobby Lee Smith Jr", "B L Smith Jr", "Smith"},
                          {"Anna Marie Lopez", "A M Lopez", "Lopez"},
                          {"Carl Weston II", "C Weston II", "Weston"},
                          {"Cher", "Cher", "Cher"}};
    for (const Name& n : names) {
        d.SetName(n.name);
        EXPECT_STREQ(d.GetAbbreviatedName(out), n.abbreviated);
        EXPECT_STREQ(d.MakeShortName(out), n.shortName);
    }
    // Both fields are set raw, to start from a known pair without either setter adjusting the
    // other.
    d.m_chassis = 1;
    d.m_make = 0;
    // Chassis 1 has its low bit set, so moving to the pair 2 and 3 gives 3.
    d.SetCarMake(1); // makes 1 and 2 take chassis 2 or 3, keeping the low bit
    EXPECT_EQ(d.GetCarChassis(), 3);
    d.SetCarChassis(0); // chassis 0 and 1 take makes 0 and 3
    EXPECT_EQ(d.GetCarMake(), 0);
    // The low bit picks the chassis for the track length: false turns chassis 0 into 1 and stays
    // within the pair, so the make need not change.
    d.SetChassisForTrackLength(false);
    EXPECT_EQ(d.GetCarChassis(), 1);
    EXPECT_FALSE(d.HasLongTrackChassis());
    // Values outside 0 to 3 are ignored, both here for the make and below for the chassis, and the
    // earlier values stay.
    d.SetCarMake(7);
    EXPECT_EQ(d.GetCarMake(), 0);
    d.SetCarChassis(4);
    EXPECT_EQ(d.GetCarChassis(), 1);
    // With 6000 units to the foot, 31680000 is 5280 feet, one mile. Exactly a mile doesn't count
    // as long, while a foot and one unit more does.
    EXPECT_TRUE(trackIsLong(31680001 + 6000));
    EXPECT_FALSE(trackIsLong(31680000));
}

// ---- the sample cars ----

class SampleCars : public DataHome {
protected:
    void SetUp() override {
        DataHome::SetUp();
        // Without the sample home the test fails here instead of being skipped. The cars are then
        // copied into the fresh home, so that what a test writes doesn't touch the kit.
        ASSERT_FALSE(sampleHome().empty());
        std::filesystem::copy(sampleHome() / "cars", home / "cars");
        rasterImageFillProcs(&g_rasterProcs);
        enter("cars");
    }
};

// The context handed through the nested chunk parsers as a void pointer. The test that starts the
// parse owns the loaded mip and has to free it.
struct CobjCheck {
    Mip* mip = nullptr;
    int32_t pairs = 0;
};

bool checkMip(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    return mipLoad(&static_cast<CobjCheck*>(c)->mip, f, false);
}
// Only the chunk's size is judged: a pair takes two bytes, so 6 bytes make 3 pairs, and an empty
// or odd-sized chunk fails the parse.
bool checkCrep(void* c, uint32_t, uint32_t, int32_t size, file_tag*) {
    static_cast<CobjCheck*>(c)->pairs = size / 2;
    return size > 0 && size % 2 == 0;
}
// Passes the same context on to the inner chunks, so that the results of both end up in one
// CobjCheck. The count 2 has to match the length of the list.
bool checkCobj(void* c, uint32_t, uint32_t, int32_t, file_tag* f) {
    const viffParseEntry list[] = {{VIFF_ID('M', 'I', 'P', ' '), checkMip},
                                   {VIFF_ID('C', 'R', 'E', 'P'), checkCrep}};
    return viffParseContainer(c, list, 2, f);
}

TEST_F(SampleCars, EveryCarFileReadsBackWithItsTextureAndPicture) {
    std::set<std::string> names;
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(home / "cars")) {
        if (e.path().extension() != ".car") continue;
        ++count;
        const std::string base = e.path().stem().string();
        CDriver* d = new CDriver;
        d->Clear();
        d->SetFileName(base.c_str());
        ASSERT_TRUE(d->ReadDriverInfo()) << base;
        EXPECT_GT(std::strlen(d->GetName()), 3u) << base;
        names.insert(d->GetName());
        EXPECT_GE(d->GetCarNumber(), 1);
        ASSERT_TRUE(d->ReadDriverPicture()) << base;
        EXPECT_EQ(bitmapWidth(d->GetDriverPicture()), 64);
        EXPECT_NE(d->GetPicturePalette(), nullptr);
        // The car object: a texture and colour remap pairs.
        file_tag* f = nullptr;
        ASSERT_TRUE(d->OpenReadViff(&f));
        CobjCheck c;
        const viffParseEntry list[] = {{CHUNK_COBJ, checkCobj}};
        EXPECT_TRUE(viffParseContainer(&c, list, 1, f)) << base;
        libfileClose(f);
        ASSERT_NE(c.mip, nullptr) << base;
        EXPECT_EQ(mipWidth(c.mip), 256); // the livery, two sides and the deck
        EXPECT_GT(c.pairs, 0);
        mipFree(c.mip);
        // The picture and palette are reached through the record, so they are unloaded before it
        // is deleted.
        bitmapUnload(d->GetDriverPicture());
        paletteUnload(d->GetPicturePalette());
        delete d;
    }
    EXPECT_GE(count, 52);
    // A set keeps one copy of equal names, so two cars with the same driver would make it smaller
    // than the count.
    EXPECT_EQ(names.size(), size_t(count)); // every driver named apart
    EXPECT_TRUE(names.count("Player One"));
}

// A stand-in for the 3D world's car objects: what the race data asks of them, in order.
std::vector<std::string> g_modelCalls;
// Only the address matters: it gives the handle an identity to compare, with no real car object
// behind it.
int g_modelToken;
CarModel* const kModel = reinterpret_cast<CarModel*>(&g_modelToken); // never looked into

// Peeks at the next chunk and records whether the file stands at COBJ, along with the chassis
// asked for. Nothing of the object itself is loaded.
bool fakeLoad(CarModel** out, file_tag* f, int32_t chassis) {
    uint32_t id = 0;
    const bool atCobj = viffPeekChunkHeader(&id, nullptr, nullptr, f) && id == CHUNK_COBJ;
    g_modelCalls.push_back((atCobj ? "load " : "load elsewhere ") + std::to_string(chassis));
    *out = kModel;
    return true;
}
// Returning false makes WriteCarFile fail, which the test expects, while the entry in the list
// still shows that the hook was asked.
bool fakeWrite(file_tag*, CarModel* m) {
    g_modelCalls.push_back(m == kModel ? "write" : "write another");
    return false;
}
void fakeSetBody(CarModel*, int32_t chassis) {
    g_modelCalls.push_back("body " + std::to_string(chassis));
}
void fakeFree(CarModel* m) {
    g_modelCalls.push_back(m == kModel ? "free" : "free another");
}

// The race data holds a car object only as a handle: it is built, rebodied, written and
// freed through the hooks installed, and without them no car file is read whole.
TEST_F(SampleCars, TheCarObjectIsReachedOnlyThroughTheHooks) {
    // The hooks outlive a test, so a destructor takes them out again even when a failed ASSERT
    // leaves the body early.
    struct Uninstall {
        ~Uninstall() { carModelSetHooks(CarModelHooks{}); }
    } uninstall;
    CDriver* d = new CDriver;
    d->Clear();
    d->SetFileName("jessup");
    carModelSetHooks(CarModelHooks{});
    EXPECT_FALSE(d->ReadCarFile());
    EXPECT_STREQ(d->GetName(), "") << "the record is left as it was";
    EXPECT_EQ(d->GetCarObject(), nullptr);

    carModelSetHooks(CarModelHooks{fakeLoad, fakeWrite, fakeSetBody, fakeFree});
    ASSERT_TRUE(d->ReadCarFile());
    EXPECT_GT(std::strlen(d->GetName()), 3u);
    ASSERT_EQ(d->GetCarObject(), kModel);
    ASSERT_FALSE(g_modelCalls.empty());
    EXPECT_EQ(g_modelCalls[0].rfind("load ", 0), 0u) << g_modelCalls[0];
    // The object ends over the body of the chassis the file's INFO names.
    const std::string& last = g_modelCalls.back();
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), std::to_string(d->GetCarChassis())) << last;

    // Flipping the low bit gives the other chassis of the same pair, 2 to 3 for example, so the
    // make still goes with it.
    const int other = d->GetCarChassis() ^ 1;
    g_modelCalls.clear();
    d->SetCarChassis(other);
    EXPECT_FALSE(d->WriteCarFile()) << "the object's content is the hook's to write";
    d->SetCarObject(nullptr, false);
    EXPECT_EQ(g_modelCalls,
              (std::vector<std::string>{"body " + std::to_string(other), "write", "free"}));

    // A borrowed object is neither rebodied nor freed by the record.
    g_modelCalls.clear();
    // The second argument marks the object as borrowed. The chassis then really changes back, so a
    // record that took itself for the owner would leave a body call in the list.
    d->SetCarObject(kModel, true);
    d->SetCarChassis(other ^ 1);
    d->SetCarObject(nullptr, false);
    // The macro evaluates the streamed text only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(g_modelCalls.empty()) << g_modelCalls.front();
    delete d;
}

// ---- entry lists ----

class EntryLists : public Drivers {
protected:
    void car(const std::string& base, const std::string& name, int number) {
        CDriver d;
        d.Clear();
        d.SetName(name.c_str());
        d.SetCarNumber(number);
        writeInfoOnlyCar(d, (base + ".car").c_str());
    }
    // Lays out a list file as a 32-bit length followed by the name with no terminator: "a.car"
    // becomes 05 00 00 00 and five characters.
    std::string list(std::initializer_list<std::string> names) {
        Bytes b;
        for (const std::string& n : names) b.i32(int32_t(n.size())).text(n);
        return b.s;
    }
    int read(const std::string& bytes) {
        put("cars/t.lst", bytes);
        file_tag* f = nullptr;
        // EXPECT is used because ASSERT returns without a value and can't stand in a function that
        // returns int.
        EXPECT_TRUE(libfileOpenRead(&f, "t.lst"));
        CarFileStream s{1, f};
        entryListSerialize(&s);
        libfileClose(f);
        return entryListCount();
    }
};

TEST_F(EntryLists, ListFilesParse) {
    car("a", "Alice Able", 7);
    car("b", "Bob Baker", 3);
    car("DEFAULT1", "Capital Default", 9);
    entryListSetCapacity(ENTRY_LIST_CAPACITY);
    EXPECT_EQ(read(list({"a.car", "b.car"})), 2);
    EXPECT_STREQ(entryListEntry(1)->driverName, "Bob Baker");
    // The unary plus yields a temporary, so the macro binds its reference to that and not to the
    // field.
    EXPECT_EQ(+entryListEntry(0)->carNumber, 7);
    // A length of zero ends the list, so the name after it is not read.
    EXPECT_EQ(read(Bytes().i32(0).s + list({"a.car"})), 0);
    // A refused name is skipped; the next is still read in its place.
    EXPECT_EQ(read(list({"missing.car", "A.CAR", "b.car", "a.car"})), 2);
    std::string huge = Bytes().i32(500).s + std::string(500, 'x');
    // An oversized length is logged and its 500 bytes are passed over, so b.car is still found. A
    // negative length, or a name cut off by the end of the file, stops the reading but keeps the
    // entries before it.
    EXPECT_EQ(read(huge + list({"b.car"})), 1);
    EXPECT_EQ(read(list({"a.car"}) + Bytes().i32(-4).s + list({"b.car"})), 1);
    EXPECT_EQ(read(list({"a.car"}) + Bytes().i32(12).text("b.c").s), 1);
    EXPECT_EQ(read(list({"default1.car", "DEFAULT1.CAR"})), 1);
    EXPECT_STREQ(entryListEntry(0)->driverName, "Capital Default");
    EXPECT_NE(log().find("Bad name length 500 in entry list"), std::string::npos);
    EXPECT_NE(log().find("Bad name length -4 in entry list"), std::string::npos);

    char text[64];
    EXPECT_TRUE(entryListFieldText(entryListEntry(0), text, 0));
    EXPECT_STREQ(text, "#9");
    EXPECT_FALSE(entryListFieldText(entryListEntry(0), text, 3));
}

TEST_F(EntryLists, TheCapacityHoldsAndListsSaveAndReadBack) {
    for (int i = 0; i < 45; ++i)
        car(std::string("c").append(std::to_string(i)),
            std::string("Driver ").append(std::to_string(i)), i + 1);
    ASSERT_TRUE(entryListScanCars());
    EXPECT_EQ(entryListCount(), entryListCapacity());
    EXPECT_EQ(entryListCapacity(), ENTRY_LIST_CAPACITY);
    int unlisted = 0;
    // Looks for the first car the full list left out. The add after it then names a file that
    // exists and isn't listed yet, so only the capacity can be the reason for the refusal.
    while (entryListFind((std::string("c").append(std::to_string(unlisted)) + ".car").c_str()) >= 0)
        ++unlisted;
    EXPECT_FALSE(
        entryListAdd((std::string("c").append(std::to_string(unlisted)) + ".car").c_str()));
    entryListSort(false);
    EXPECT_EQ(+entryListEntry(0)->carNumber, 1);
    EXPECT_TRUE(entryListSwap(0, 1));
    EXPECT_EQ(+entryListEntry(1)->carNumber, 1);
    EXPECT_FALSE(entryListSwap(0, -1));
    ASSERT_TRUE(entryListSaveAs("MINE.LST"));
    // The name is matched without regard to case and then rewritten as the file spells it. The
    // scan also reads the list, which brings back the entries just saved.
    std::strcpy(g_raceOptions.seasonName, "mine");
    ASSERT_TRUE(seasonListsScan());
    EXPECT_EQ(entryListCount(), ENTRY_LIST_CAPACITY);
    EXPECT_STREQ(g_raceOptions.seasonName, "MINE");
    EXPECT_EQ(seasonListCurrentIndex(), seasonListFind("mine"));
    // A season with no file doesn't fail the scan, but the name is cleared and the entries are
    // emptied.
    std::strcpy(g_raceOptions.seasonName, "NOPE");
    ASSERT_TRUE(seasonListsScan());
    EXPECT_STREQ(g_raceOptions.seasonName, "");
    EXPECT_EQ(entryListCount(), 0);
    EXPECT_NE(log().find("Can't open entry list for read."), std::string::npos);
    // The options are shared by the tests of one process, so the season name is not left empty.
    std::strcpy(g_raceOptions.seasonName, "70SEASON");
}

TEST_F(EntryLists, FieldSizeFollowsEntriesOptionsAndTheTrack) {
    for (int i = 0; i < 30; ++i)
        car(std::string("f").append(std::to_string(i)),
            std::string("Driver ").append(std::to_string(i)), i + 1);
    ASSERT_TRUE(entryListScanCars());
    ASSERT_EQ(entryListCount(), 30);
    EXPECT_EQ(rosterCarCount(), 31);
    put("cars/t.txt", "CARS  43 43\r\n");
    ASSERT_TRUE(trackTextLoad("t.txt"));
    // The 50 asked for is above the track's 43, yet the 30 entries hold the field to 32. With 20
    // as the second number of the track's text, the track becomes the tighter limit.
    rosterSetFieldSize(50);
    EXPECT_EQ(rosterFieldSize(), 32);
    put("cars/t.txt", "CARS  43 20\r\n");
    ASSERT_TRUE(trackTextLoad("t.txt"));
    rosterSetFieldSize(50);
    EXPECT_EQ(rosterFieldSize(), 20);
}

TEST_F(SampleCars, SampleListsReadBack) {
    std::strcpy(g_raceOptions.seasonName, "70SEASON");
    ASSERT_TRUE(seasonListsScan());
    EXPECT_EQ(entryListCount(), 43);
    EXPECT_STREQ(entryListCurrentFile(), "70SEASON.lst");
    EXPECT_LT(entryListFind("default1.car"), 0);
    std::set<int> numbers;
    for (int i = 0; i < entryListCount(); ++i) numbers.insert(+entryListEntry(i)->carNumber);
    EXPECT_EQ(numbers.size(), 43u);
    // "MULTI.LST" holds every sample car; a field reads as many as the capacity takes.
    const std::string multi = get("cars/MULTI.LST");
    int names = 0;
    // Walks the raw file record by record, 4 bytes of length plus the name, so "a.car" advances 9.
    // Only the low byte of the length is used, which does for names under 256 characters.
    for (size_t at = 0; at + 4 <= multi.size(); ++names) at += 4 + uint8_t(multi[at]);
    EXPECT_GE(names, 44);
    ASSERT_TRUE(entryListRead(seasonListFind("MULTI")));
    EXPECT_EQ(entryListCount(), entryListCapacity());
    std::strcpy(g_raceOptions.seasonName, "70SEASON");
}

} // namespace
