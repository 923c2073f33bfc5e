// The entry list: the car files of a race or season field, the ".lst" files that hold them,
// and the race field built from the list.
#include "sim/data/data_local.h"

#include "core/core_options.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

// The entries in use are 0 to s_count - 1 without gaps; what lies beyond is left over and must not
// be read.
EntryListEntry s_entries[ENTRY_LIST_SLOTS];
int s_count;
int s_capacity; // 0 until the lists are first scanned
// List names without ".lst", whereas s_currentFile keeps the extension and is empty when no list
// is chosen.
char s_listNames[SEASON_LISTS_MAX][16];
int s_listCount;
char s_currentFile[16];

// Names in a list longer than a file name could be are skipped without losing the place.
constexpr int32_t LIST_NAME_MAX = static_cast<int32_t>(sizeof(EntryListEntry::fileName)) - 1;

void cutAtDot(char* s) {
    if (char* dot = std::strchr(s, '.')) *dot = 0;
}

bool writeList(file_tag* f, void*) {
    int64_t expected = 0;
    // Each entry takes a 4-byte length and its text without a terminator, so "smith.car" counts 4
    // + 9 = 13 bytes.
    for (int i = 0; i < s_count; ++i) expected += 4 + std::strlen(s_entries[i].fileName);
    CarFileStream s{0, f};
    entryListSerialize(&s);
    // The stream only reports write failures; the file's length tells whether all went out.
    return libfileGetCurrentPosition(f) == expected;
}

// Reads the current list file from the cars folder and copies the list name into the
// season header.
void readCurrentList(void) {
    file_tag* f = nullptr;
    if (!carsChDir() || !s_currentFile[0] || !libfileOpenRead(&f, s_currentFile)) {
        _Error("Can't open entry list for read.\n");
    } else {
        CarFileStream s{1, f};
        entryListSerialize(&s);
        libfileClose(f);
    }
    // This also runs after a failed open, so the header follows the chosen list, or goes empty
    // when there is none.
    seasonSetListName(g_raceOptions.seasonName);
}

void setCurrentList(const char* name) {
    char* season = g_raceOptions.seasonName;
    if (name && *name) {
        // The callers pass scanned names of at most 8 characters, so the text with ".lst" is at
        // most 12 and fits.
        std::snprintf(s_currentFile, sizeof s_currentFile, "%s.lst", name);
        dataCopyText(season, 9, name);
    } else {
        s_currentFile[0] = 0;
        season[0] = 0;
    }
}

} // namespace

// The first nonzero capacity stays for good. Later calls only empty the list, and seasonListsScan
// supplies a default if none was set by then.
void entryListSetCapacity(int n) {
    s_count = 0;
    if (s_capacity == 0) s_capacity = n < 0 ? 0 : n > ENTRY_LIST_SLOTS ? ENTRY_LIST_SLOTS : n;
}

int entryListCount(void) {
    return s_count;
}

int entryListCapacity(void) {
    return s_capacity;
}

// The pointer leads into the live array: after a swap, removal, sort or reread the same pointer
// may show another entry. Out of range gives null.
EntryListEntry* entryListEntry(int i) {
    return i >= 0 && i < s_count ? &s_entries[i] : nullptr;
}

// Letter case is ignored, so "Smith.car" and "SMITH.CAR" count as the same file and entryListAdd
// refuses the second.
int entryListFind(const char* fileName) {
    if (!fileName) return -1;
    for (int i = 0; i < s_count; ++i)
        if (!strcasecmp(s_entries[i].fileName, fileName)) return i;
    return -1;
}

bool entryListSwap(int i, int direction) {
    // A negative direction swaps with the entry before, zero or above with the one after. At
    // either end nothing moves and the result is false.
    const int j = direction < 0 ? i - 1 : i + 1;
    if (i < 0 || i >= s_count || j < 0 || j >= s_count) return false;
    std::swap(s_entries[i], s_entries[j]);
    return true;
}

bool entryListRemove(int i) {
    if (i < 0 || i >= s_count) return false;
    // Later entries move down one place, which keeps the order and leaves no gap.
    for (int j = i; j + 1 < s_count; ++j) s_entries[j] = s_entries[j + 1];
    --s_count;
    return true;
}

void entryListSortEntries(EntryListEntry* entries, int count, bool byName) {
    if (!entries || count <= 0) return;
    // The sort is stable, so equal keys keep their earlier order: sorting by name and then by
    // number leaves cars with the same number in name order. Names compare by character code, so
    // capitals come before small letters.
    std::stable_sort(entries, entries + count,
                     [byName](const EntryListEntry& a, const EntryListEntry& b) {
                         if (byName) return std::strcmp(a.driverName, b.driverName) < 0;
                         return a.carNumber < b.carNumber;
                     });
}

void entryListSort(bool byName) {
    entryListSortEntries(s_entries, s_count, byName);
}

// No length limit is applied, so out must have room for the longest driver or file name with its
// terminator. A null entry or unknown column leaves out untouched.
bool entryListFieldText(const EntryListEntry* e, char* out, int column) {
    if (!e) return false;
    switch (column) {
    case 0: std::sprintf(out, "#%d", e->carNumber); return true;
    case 1: std::strcpy(out, e->driverName); return true;
    case 2: std::strcpy(out, e->fileName); return true;
    default: return false;
    }
}

bool entryListMakeEntry(const char* fileName, EntryListEntry* out) {
    if (!fileName || !*fileName) return false;
    // Folder scans and list files both build their entries here, so these three names cannot enter
    // the field by either route.
    if (!std::strcmp(fileName, "default1.car") || !std::strcmp(fileName, "default2.car") ||
        !std::strcmp(fileName, "default1.trk"))
        return false;
    // A longer name is refused because the entry could not hold all of it, and a cut name would no
    // longer match its file.
    if (std::strlen(fileName) > static_cast<size_t>(LIST_NAME_MAX)) return false;
    // The file is read into a temporary record, so no roster slot changes. The entry is written
    // only after a successful read.
    CDriver* d = new CDriver;
    d->Clear();
    d->SetFileName(fileName);
    bool ok = d->ReadDriverInfo();
    if (ok) {
        *out = EntryListEntry{};
        dataCopyText(out->fileName, fileName);
        dataCopyText(out->driverName, d->GetName());
        out->carNumber = d->GetCarNumber();
    }
    delete d;
    return ok;
}

bool entryListAdd(const char* fileName) {
    // Refuses a name already listed and a full list. While the capacity is still 0, every add
    // fails here.
    if (!fileName || entryListFind(fileName) >= 0 || s_count >= s_capacity) return false;
    // The entry is built in the first free slot and counted only on success, so a failure leaves
    // the list as it was.
    if (!entryListMakeEntry(fileName, &s_entries[s_count])) return false;
    ++s_count;
    return true;
}

int carFilesScan(EntryListEntry* out, int capacity) {
    if (!out || capacity <= 0 || !carsChDir()) return 0;
    char name[VX_MAX_PATH];
    // Collect the names first: reading each car file uses the folder search too.
    static char names[ENTRY_LIST_SLOTS][VX_MAX_PATH];
    int n = 0;
    if (libfileFindFirst(name, "*.car")) {
        do {
            // In this do loop, continue goes on to the condition below and so still fetches the
            // next name.
            if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
            // The loop tests n before it asks for another file, so the index stays within names.
            dataCopyText(names[n++], VX_MAX_PATH, name);
        } while (n < ENTRY_LIST_SLOTS && libfileFindNext(name));
    }
    int count = 0;
    for (int i = 0; i < n && count < capacity; ++i) {
        bool seen = false;
        // Compared with accepted entries only; a file that failed to read holds no place and does
        // not use up capacity.
        for (int k = 0; k < count && !seen; ++k) seen = !strcasecmp(out[k].fileName, names[i]);
        if (!seen && entryListMakeEntry(names[i], &out[count])) ++count;
    }
    return count;
}

bool entryListScanCars(void) {
    s_count = 0;
    if (!carsChDir()) return false;
    s_count = carFilesScan(s_entries, s_capacity);
    return true;
}

void entryListSerialize(CarFileStream* s) {
    // Bit 0 of the mode means reading: readCurrentList passes 1 and writeList passes 0.
    if (!(s->mode & 1)) {
        for (int i = 0; i < s_count; ++i) {
            carStreamWriteInt32(s, static_cast<int32_t>(std::strlen(s_entries[i].fileName)));
            carStreamWriteText(s, s_entries[i].fileName);
        }
        return;
    }
    s_count = 0;
    for (;;) {
        int32_t length = 0;
        // No count is stored, so the list ends at the end of the file or at a zero length.
        if (!carStreamReadInt32(s, &length) || length == 0) break;
        if (length < 0) {
            _Error("Bad name length %d in entry list\n", length);
            break;
        }
        if (length > LIST_NAME_MAX) {
            _Error("Bad name length %d in entry list\n", length);
            // Stepping over the text brings the stream to the next length, so one oversized name
            // does not cost the rest of the list.
            if (!libfileSeekFromCurrent(s->file, length)) break;
            continue;
        }
        char name[LIST_NAME_MAX + 1];
        // The limit includes the terminator, hence the extra 1. A text shorter than its stated
        // length means the file was cut off, and reading stops.
        uint32_t got = carStreamReadLine(s, name, static_cast<uint32_t>(length) + 1);
        if (got < static_cast<uint32_t>(length)) break;
        // The result is ignored on purpose of the loop: a duplicate, an unreadable car or one
        // beyond the capacity is left out and the next name is read.
        entryListAdd(name);
    }
}

bool entryListSaveAs(const char* fileName) {
    if (!vxIsPlainName(fileName) || !carsChDir() ||
        !libfileSave(fileName, writeList, nullptr, false)) {
        _Error("Can't open entry list for write.\n");
        return false;
    }
    return true;
}

bool entryListWrite(void) {
    if (!s_currentFile[0]) {
        _Error("Can't open entry list for write.\n");
        return false;
    }
    return entryListSaveAs(s_currentFile);
}

bool seasonListsScan(void) {
    s_count = 0;
    // Must be set before readCurrentList below, since entryListAdd accepts nothing at capacity 0.
    if (s_capacity == 0) s_capacity = ENTRY_LIST_CAPACITY;
    if (!carsChDir()) return false;
    s_listCount = 0;
    char name[VX_MAX_PATH];
    if (libfileFindFirst(name, "*.lst")) {
        do {
            if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
            cutAtDot(name);
            // A list name must fit the season name of the race options.
            if (!*name || std::strlen(name) > 8) continue;
            dataCopyText(s_listNames[s_listCount++], 16, name);
        } while (s_listCount < SEASON_LISTS_MAX && libfileFindNext(name));
    }
    // Works on a copy, so cutting the extension does not touch the option itself.
    char wanted[16];
    dataCopyText(wanted, g_raceOptions.seasonName);
    cutAtDot(wanted);
    const int found = seasonListFind(wanted);
    // A season name without a matching file clears the choice. readCurrentList then reports an
    // error and the list stays empty.
    setCurrentList(found >= 0 ? s_listNames[found] : nullptr);
    readCurrentList();
    return true;
}

int seasonListCount(void) {
    return s_listCount;
}

const char* seasonListName(int i) {
    return i >= 0 && i < s_listCount ? s_listNames[i] : nullptr;
}

int seasonListFind(const char* name) {
    if (!name || !*name) return -1;
    for (int i = 0; i < s_listCount; ++i)
        if (!strcasecmp(s_listNames[i], name)) return i;
    return -1;
}

int seasonListCurrentIndex(void) {
    char wanted[16];
    dataCopyText(wanted, g_raceOptions.seasonName);
    cutAtDot(wanted);
    return seasonListFind(wanted);
}

const char* entryListCurrentFile(void) {
    return s_currentFile;
}

bool entryListRead(int i) {
    // An index out of range selects no list and clears the season name; the function returns true
    // even so.
    setCurrentList(i >= 0 && i < s_listCount ? s_listNames[i] : nullptr);
    readCurrentList();
    return true;
}

namespace {

int fillField(void) {
    const bool longTrack = trackIsLong(g_track.length);
    // Slot 0 belongs to the pace car, so entry 0 goes to slot 1. Entries beyond the last roster
    // slot are not placed.
    for (int slot = 1; slot <= s_count && slot < ROSTER_SLOTS; ++slot) {
        CDriver* d = rosterDriver(slot);
        const EntryListEntry& e = s_entries[slot - 1];
        char base[9];
        dataCopyText(base, e.fileName);
        cutAtDot(base);
        // A slot that already holds this driver and its car is left as it is.
        if (!strcasecmp(d->GetFileName(), base) && d->GetCarObject()) continue;
        d->SetFileName(e.fileName);
        d->ReadCarFile();
        // Comes after the read, so nothing taken from the car file can override the choice for
        // this track.
        d->SetChassisForTrackLength(longTrack);
    }
    return rosterCarCount();
}

} // namespace

int raceFieldDropCarObjects(void) {
    // SetCarObject frees the objects a record owns and merely forgets borrowed ones. The loop
    // starts at 1, so the pace car keeps its own.
    for (int slot = 1; slot < ROSTER_SLOTS; ++slot)
        rosterDriver(slot)->SetCarObject(nullptr, false);
    return rosterCarCount();
}

int raceFieldLoad(void) {
    carsChDir();
    // Scanning also reads the chosen list, so it has to come before the roster is built from the
    // entries.
    seasonListsScan();
    raceFieldDropCarObjects();
    rosterFieldFromEntryList();
    return fillField();
}

// Skips the folder scan that raceFieldLoad does, so the field follows the entries in memory,
// including swaps and removals not yet saved.
int raceFieldReload(void) {
    raceFieldDropCarObjects();
    rosterFieldFromEntryList();
    return fillField();
}
