// The qualifying table: each car's best qualifying time and an order sorted on demand.
#include "sim/race/rules_local.h"

#include "core/core_session.h"
#include "sim/data/data.h"

#include <algorithm>

namespace {

// Holds one entry per car slot and an order made of pointers into those entries, so a plain copy
// of the table would still point into this one. Writers list a car once and mark the table dirty;
// lookups by place or slot sort first if it is. qualTableEngage empties the order, and a mode
// calls it when it is set.
QualTable s_table;

bool inTable(int32_t slot) {
    return slot >= 0 && slot < RACE_CAR_SLOTS;
}

void append(QualEntry& e) {
    if (e.inOrder || s_table.orderCount >= RACE_CAR_SLOTS) return;
    e.inOrder = 1;
    s_table.order[s_table.orderCount++] = &e;
}

void sortIfDirty(void) {
    if (!s_table.dirty) return;
    s_table.dirty = 0;
    // The dedicated host's own car only idles: it is listed after every racer.
    const bool idleHost = sessionIsDedicatedHost();
    std::stable_sort(s_table.order, s_table.order + s_table.orderCount,
                     [idleHost](const QualEntry* a, const QualEntry* b) {
                         if (idleHost && (a->slot == 1) != (b->slot == 1)) return b->slot == 1;
                         // Equal times, such as those of several cars without one, fall back to
                         // the slot number, which settles their order.
                         if (a->time != b->time) return a->time < b->time;
                         return a->slot < b->slot;
                     });
}

const QualEntry* at(int32_t place) {
    sortIfDirty();
    return place >= 0 && place < s_table.orderCount ? s_table.order[place] : nullptr;
}

} // namespace

QualTable* qualTable(void) {
    return &s_table;
}

void qualTableEngage(void) {
    s_table.carCount = rosterCarCount();
    if (s_table.carCount > RACE_CAR_SLOTS) s_table.carCount = RACE_CAR_SLOTS;
    for (int32_t i = 0; i < RACE_CAR_SLOTS; ++i) {
        QualEntry& e = s_table.entries[i];
        if (i < s_table.carCount) {
            e.slot = i;
            e.time = RACE_NO_TIME;
            e.inOrder = e.placeholder = 0;
        }
    }
    s_table.orderCount = 0;
    s_table.dirty = 0;
}

void qualTableSetTime(int32_t slot, int32_t time) {
    if (!inTable(slot)) return;
    QualEntry& e = s_table.entries[slot];
    const int32_t laps = qualLaps();
    // Judged before the placeholder is cleared below. With two laps, a car first listed without a
    // time loses the placeholder on its first improved time and is complete at the next call; with
    // one lap, its first call completes it.
    if ((!e.placeholder && laps == 2) || (e.placeholder && laps == 1)) e.runComplete = 1;
    if (time < e.time) {
        e.time = time;
        e.placeholder = 0;
    }
    append(e);
    s_table.dirty = 1;
}

void qualTableAddWithoutTime(int32_t slot) {
    if (!inTable(slot)) return;
    QualEntry& e = s_table.entries[slot];
    if (e.time > RACE_NO_TIME) e.time = RACE_NO_TIME;
    if (!e.inOrder) {
        // A car already in the order keeps its time and is not turned back into a placeholder.
        e.placeholder = 1;
        append(e);
    }
    s_table.dirty = 1;
}

int32_t qualTableIndexOf(int32_t slot) {
    sortIfDirty();
    for (int32_t p = 0; p < s_table.orderCount; ++p)
        if (s_table.order[p]->slot == slot) return p;
    return -1;
}

int32_t qualTableSlotAt(int32_t place) {
    const QualEntry* e = at(place);
    return e ? e->slot : 0;
}

int32_t qualTableTimeAt(int32_t place) {
    const QualEntry* e = at(place);
    return e ? e->time : RACE_NO_TIME;
}

// Gives RACE_NO_TIME both for an unlisted car and for one listed without a time; qualTableIndexOf
// tells them apart.
int32_t qualTableTimeOf(int32_t slot) {
    sortIfDirty();
    if (!inTable(slot) || !s_table.entries[slot].inOrder) return RACE_NO_TIME;
    return s_table.entries[slot].time;
}

int32_t qualTableCount(void) {
    // One place of the field is not counted: a field of 10 with 12 cars listed gives 9 and none
    // missing, while 6 listed leaves 3 missing.
    return std::min(s_table.orderCount, std::max(rosterFieldSize() - 1, 0));
}

int32_t qualTableMissing(void) {
    return rosterFieldSize() - 1 - qualTableCount();
}

bool qualTableRunCounts(int32_t slot) {
    if (!inTable(slot)) return false;
    const QualEntry& e = s_table.entries[slot];
    return e.inOrder && !e.placeholder && e.runComplete;
}
