// The car files and driver information screens on the data kit's layouts: an entry list's
// cars moved, added, removed, sorted and saved, a failed save keeping the list unsaved, and
// a driver's texts and rating ranges edited, saved and read back.
#include "tests/screens/screens_fixture.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "screens/files/files_local.h"

namespace fs = std::filesystem;

namespace {

// Drives the car file window and the driver window through their actions, then checks the entry
// list, the unsaved marks and the files on disk. The two screens share one list: a driver is
// opened from a row of the car window's m_entries, so that window has to be opened first. Actions
// run between gameLockEnter and gameLockLeave. Saves are made to fail by moving the real file
// aside as ".kept" and standing a folder in its place, and the file is put back afterwards.
class CarFiles : public ScreensTest {
protected:
    CCarFileWindow* w = carFilesWindow();
    void Act(int32_t which, int32_t value = 0, Widget* widget = nullptr) {
        gameLockEnter();
        w->Action(which, widget, value);
        gameLockLeave();
    }
    void SelectEntry(int32_t row) {
        gameLockEnter();
        w->Select(true, row);
        gameLockLeave();
    }
    // Copies the names into strings, so an order taken before an action stays as it was while the
    // shared entry list changes.
    static std::vector<std::string> Order() {
        std::vector<std::string> files;
        for (int i = 0; i < entryListCount(); ++i) files.push_back(entryListEntry(i)->fileName);
        return files;
    }
    // A name in a folder, whatever its spelling there.
    static fs::path Spelled(const fs::path& folder, const std::string& name) {
        // With an error code a folder that can't be opened gives an empty loop instead of an
        // exception, and the plain joined path is returned.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (strcasecmp(e.path().filename().string().c_str(), name.c_str()) == 0)
                return e.path();
        return folder / name;
    }
    static fs::path CarFile(const std::string& name) {
        // The folder is looked up first and the file within what was found, since on a
        // case-sensitive file system either may be spelled differently.
        return Spelled(Spelled(s_home, "CARS"), name);
    }
};

TEST_F(CarFiles, MovedSortedAndSavedLists) {
    ASSERT_NE(Open(w), nullptr);
    ASSERT_GE(entryListCount(), 3);
    const std::vector<std::string> before = Order();
    SelectEntry(1);
    Act(CF_MOVE_UP);
    std::vector<std::string> moved = before;
    // Moving row 1 up swaps rows 0 and 1. The selection is then row 0, so the move down needs no
    // new selection to undo it.
    std::swap(moved[0], moved[1]);
    EXPECT_EQ(Order(), moved);
    EXPECT_EQ(w->m_entrySel, 0) << "the selection moves with the car";
    EXPECT_TRUE(w->m_fUnsaved);
    Act(CF_MOVE_DOWN);
    EXPECT_EQ(Order(), before);

    // Sorting by number asks first; cancel leaves the order.
    answers = {DLG_CANCEL};
    Act(CF_SORT_NUMBER);
    EXPECT_EQ(Order(), before);
    answers = {DLG_OK};
    Act(CF_SORT_NUMBER);
    // Neighbours may be equal, so cars sharing a number pass in either order.
    for (int i = 1; i < entryListCount(); ++i)
        EXPECT_LE(int32_t(entryListEntry(i - 1)->carNumber), int32_t(entryListEntry(i)->carNumber))
            << i;
    const std::vector<std::string> sorted = Order();

    // Removing a car moves it to the other table; adding takes it back at the end.
    SelectEntry(entryListCount() - 1);
    const std::string last = sorted.back();
    Act(CF_REMOVE);
    EXPECT_EQ(entryListCount(), (int)sorted.size() - 1);
    EXPECT_NE(std::find_if(w->m_all.begin(), w->m_all.end(),
                           [&](const EntryListEntry& e) { return last == e.fileName; }),
              w->m_all.end());

    Act(CF_SAVE);
    EXPECT_FALSE(w->m_fUnsaved);
    const std::vector<std::string> saved = Order();
    // Reads the list again from its file, so the comparison is with what was written and not with
    // what was still in memory.
    ASSERT_TRUE(entryListRead(seasonListCurrentIndex()));
    EXPECT_EQ(Order(), saved);
}

TEST_F(CarFiles, AFailedSaveKeepsTheListUnsaved) {
    ASSERT_NE(Open(w), nullptr);
    SelectEntry(1);
    Act(CF_MOVE_UP);
    // Without a pending change the failed save below would prove nothing.
    ASSERT_TRUE(w->m_fUnsaved);
    // A folder where the list's file stands: the rename over it fails.
    const fs::path file = CarFile(entryListCurrentFile());
    const fs::path kept = file.string() + ".kept";
    std::error_code ec;
    fs::rename(file, kept, ec);
    ASSERT_FALSE(ec) << file;
    fs::create_directory(file);
    // With something inside, the folder can't be cleared by a plain remove either, only by
    // remove_all.
    fs::create_directory(file / "inside");
    Act(CF_SAVE);
    EXPECT_TRUE(w->m_fUnsaved);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::string("Couldn't save ") + entryListCurrentFile() + ".");
    // Leaving asks, and a save that fails keeps the player on the screen.
    answers = {DLG_OK};
    gameLockEnter();
    // The folder still stands, so agreeing to save fails a second time and the answer is false:
    // don't leave.
    const bool leave = w->AskToSave();
    gameLockLeave();
    EXPECT_FALSE(leave) << asked.back();
    // The folder has to go before the rename, as a file can't replace a folder. The save after it
    // shows that a failure leaves the list ready to be saved again.
    fs::remove_all(file, ec);
    fs::rename(kept, file, ec);
    Act(CF_SAVE);
    EXPECT_FALSE(w->m_fUnsaved);
}

TEST(CarFileCells, TwoDigitNumbersShowTheirZero) {
    // A hundred in front marks a leading zero: 105 shows as #05 and 100 as #00, while 110 keeps
    // its three digits.
    const struct {
        int32_t number;
        const char* text;
    } cases[] = {{7, "#7"}, {43, "#43"}, {100, "#00"}, {105, "#05"}, {110, "#110"}};
    for (const auto& c : cases) {
        EntryListEntry e{};
        e.carNumber = c.number;
        std::snprintf(e.driverName, sizeof e.driverName, "%s", "A Driver");
        char out[32];
        carFileCellText(&e, 0, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.number;
    }
    // The way back from text to number: "07" gives 107 and "7" gives 7. Text that is no number
    // returns the second argument, here 12.
    EXPECT_EQ(driverTypedNumber("07", 12), 107);
    EXPECT_EQ(driverTypedNumber("7", 12), 7);
    EXPECT_EQ(driverTypedNumber("x", 12), 12);
}

// ---- the driver information ----

class DriverInfo : public CarFiles {
protected:
    CDriverSimWindow* d = driverWindow();
    // Returns void because the ASSERT macros leave the function without a value. OpenInfo sets the
    // list and row before the driver window opens.
    void OpenDriver(int32_t row) {
        ASSERT_NE(Open(w), nullptr);
        gameLockEnter();
        w->OpenInfo(&w->m_entries, row);
        gameLockLeave();
        ASSERT_NE(Open(d), nullptr);
    }
    // A car file is read whole with its 3D model; without the model reader nothing shows.
    bool CarsReadable() {
        CDriver probe{};
        probe.Clear();
        probe.SetFileName(w->m_entries.empty() ? "" : w->m_entries[0].fileName);
        const bool ok = probe.ReadCarFile();
        probe.SetCarObject(nullptr, false);
        probe.SetPicture(nullptr);
        // The palette is unloaded while the probe still points to it; the pointer is cleared only
        // afterwards.
        if (Palette* p = probe.GetPicturePalette()) paletteUnload(p);
        probe.SetPicturePalette(nullptr);
        return ok;
    }
    void DAct(int32_t which, Widget* widget = nullptr) {
        gameLockEnter();
        d->Action(which, widget, 0);
        gameLockLeave();
    }
    // Text and action go under one lock, with the field passed as the action's widget. Setting
    // text without the action is what the rating test does for its first pass.
    void Type(const char* field, const char* text, int32_t which) {
        Widget* f = Find(d, field);
        ASSERT_NE(f, nullptr) << field;
        gameLockEnter();
        f->SetText(text);
        d->Action(which, f, 0);
        gameLockLeave();
    }
};

TEST_F(DriverInfo, SteppingThroughTheList) {
    OpenDriver(1);
    const bool readable = CarsReadable();
    EXPECT_EQ(d->GetCurrentIndex(), 1);
    // Names are compared only when car files can be read; the index has to step correctly either
    // way.
    if (readable) {
        EXPECT_EQ(Text(d, "valName"), w->m_entries[1].driverName);
    }
    DAct(DI_RIGHT);
    EXPECT_EQ(d->GetCurrentIndex(), 2);
    if (readable) {
        EXPECT_EQ(Text(d, "valName"), w->m_entries[2].driverName);
    }
    // From row 2, two steps left reach row 0.
    DAct(DI_LEFT);
    DAct(DI_LEFT);
    EXPECT_EQ(d->GetCurrentIndex(), 0);
    // Past either end the list wraps round.
    DAct(DI_LEFT);
    EXPECT_EQ(d->GetCurrentIndex(), (int32_t)w->m_entries.size() - 1);
    DAct(DI_RIGHT);
    EXPECT_EQ(d->GetCurrentIndex(), 0);
}

TEST_F(DriverInfo, EachRatingFieldSetsItsOwnRange) {
    OpenDriver(1);
    const char* const fields[] = {"NumAggMin",   "NumAggMax",   "NumDragMin", "NumDragMax",
                                  "NumPowerMin", "NumPowerMax", "NumTracMin", "NumTracMax",
                                  "NumShortMin", "NumShortMax", "NumRoadMin", "NumRoadMax",
                                  "NumSpeedMin", "NumSpeedMax", "NumQualMin", "NumQualMax"};
    // Every field gets its own number, 20 to 35, so a value landing in a neighbour's rating shows.
    // Even places are minimums, each one below its maximum.
    for (int i = 0; i < RATING_FIELDS; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", 20 + i);
        Widget* f = Find(d, fields[i]);
        ASSERT_NE(f, nullptr) << fields[i];
        gameLockEnter();
        f->SetText(text);
        gameLockLeave();
    }
    // One action from the last field has to take over all the fields. Its text is 35 again, which
    // is 20 + 15, so the loop below holds for it too.
    Type("NumQualMax", "35", DI_RATING_DONE);
    const CDriver& r = d->m_driver;
    // Must keep the order of the field names, as both are read with the same index.
    const int32_t got[RATING_FIELDS] = {
        r.GetAggMin(),   r.GetAggMax(),   r.GetDragMin(), r.GetDragMax(),
        r.GetPowerMin(), r.GetPowerMax(), r.GetTracMin(), r.GetTracMax(),
        r.GetShortMin(), r.GetShortMax(), r.GetRoadMin(), r.GetRoadMax(),
        r.GetSpeedMin(), r.GetSpeedMax(), r.GetQualMin(), r.GetQualMax()};
    for (int i = 0; i < RATING_FIELDS; ++i) EXPECT_EQ(got[i], 20 + i) << fields[i];
}

TEST_F(DriverInfo, AFailedSaveKeepsTheEditsUnsaved) {
    OpenDriver(2);
    Type("valHometown", "Lakeview", DI_CHANGED);
    ASSERT_TRUE(d->m_fChanged);
    if (!CarsReadable()) {
        // Without its model the record cannot be written: the edits stay marked.
        DAct(DI_SAVE);
        EXPECT_TRUE(d->m_fChanged);
        ASSERT_FALSE(asked.empty());
        // rfind from position 0 finds the text only at the very start, so this checks the prefix
        // and leaves the file name open.
        EXPECT_EQ(asked.back().rfind("Couldn't save ", 0), 0u) << asked.back();
        return;
    }
    // A folder where the car file stands: the rename over it fails.
    const fs::path file = CarFile(std::string(d->m_driver.GetFileName()) + ".car");
    std::error_code ec;
    fs::rename(file, file.string() + ".kept", ec);
    ASSERT_FALSE(ec) << file;
    fs::create_directories(file / "inside");
    DAct(DI_SAVE);
    EXPECT_TRUE(d->m_fChanged);
    // Puts the car file back for the tests that read it later.
    fs::remove_all(file, ec);
    fs::rename(file.string() + ".kept", file, ec);
}

TEST_F(DriverInfo, AnEditIsSavedAndReadBack) {
    OpenDriver(2);
    if (!CarsReadable()) GTEST_SKIP() << "car files are read with their 3D models";
    // Taken before the save and reload, to show that neither changes which file the driver belongs
    // to.
    const std::string file = d->m_driver.GetFileName();
    Type("valHometown", "Lakeview", DI_CHANGED);
    Type("NumQualMin", "41", DI_RATING_DONE);
    Type("NumQualMax", "47", DI_RATING_DONE);
    EXPECT_TRUE(d->m_fChanged);
    DAct(DI_SAVE);
    EXPECT_FALSE(d->m_fChanged);
    // The file as the screen reads it again.
    DAct(DI_RELOAD);
    EXPECT_EQ(Text(d, "valHometown"), "Lakeview");
    EXPECT_EQ(d->m_driver.GetQualMin(), 41);
    EXPECT_EQ(d->m_driver.GetQualMax(), 47);
    EXPECT_EQ(d->m_driver.GetFileName(), file);
}

TEST_F(DriverInfo, TheCarViewShowsTheDriversCar) {
    OpenDriver(1);
    if (!CarsReadable()) GTEST_SKIP() << "car files are read with their 3D models";
    ASSERT_NE(d->m_driver.GetCarObject(), nullptr);
    // The whole car fills its frame: not nothing, nor a part cut off by an edge.
    const Coverage c = ViewCoverage(d, "gfxCar");
    // Share alone would accept a large patch in one corner; the centre and the two extents rule
    // that out.
    EXPECT_GT(c.share, 0.25);
    EXPECT_TRUE(c.HoldsCentre());
    EXPECT_GT(c.y1 - c.y0, 0.6) << "from " << c.y0 << " to " << c.y1;
    EXPECT_GT(c.x1 - c.x0, 0.8) << "from " << c.x0 << " to " << c.x1;
}

} // namespace
