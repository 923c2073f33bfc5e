// Building a layout's widgets, taking them down again, and relative placement.
#include "ui/ui_local.h"

#include <cstdlib>
#include <cstring>

// Turns an array of layout records into widgets held by a workspace, and takes them down again.
// The array has no stored length here: the functions walk it to its end record. layoutBuild
// creates widgets record by record, hands them to the workspace, then binds actions and runs
// layoutPlaceRelative, which needs the widgets to exist. layoutUnbuild reverses this, and
// layoutFree also releases the array. The integer accessors assemble little-endian values byte by
// byte, so a field may sit at an odd offset.
void LayoutRecord::SetText(int32_t offset, const char* text, size_t size) {
    uiCopyText((char*)bytes + offset, size, text);
}

int32_t LayoutRecord::I32(int32_t offset) const {
    const uint8_t* p = bytes + offset;
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

void LayoutRecord::SetI32(int32_t offset, int32_t value) {
    uint8_t* p = bytes + offset;
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)((uint32_t)value >> (8 * i));
}

// The two bytes form an unsigned 16-bit pattern that the cast makes signed: FE FF becomes 0xFFFE,
// which is -2.
int16_t LayoutRecord::I16(int32_t offset) const {
    return (int16_t)(bytes[offset] | bytes[offset + 1] << 8);
}

void LayoutRecord::SetI16(int32_t offset, int16_t value) {
    bytes[offset] = (uint8_t)value;
    bytes[offset + 1] = (uint8_t)((uint16_t)value >> 8);
}

int32_t layoutCountRecords(const LayoutRecord* records) {
    int32_t n = 0;
    if (records)
        while (!records[n].IsEnd()) ++n;
    return n;
}

LayoutRecord* layoutFindRecord(LayoutRecord* records, const char* name) {
    if (!records || !name) return nullptr;
    for (LayoutRecord* r = records; !r->IsEnd(); ++r)
        if (uiNameEquals(r->Name(), name)) return r;
    return nullptr;
}

// A record that fails makes the result false but does not stop the build: later widgets, actions
// and placement are still done, so the caller has a partial layout to unbuild.
bool layoutBuild(Workspace* ws, LayoutRecord* records, const ActionEntry* actions) {
    if (!ws || !records) return false;
    const int32_t count = layoutCountRecords(records);
    LayoutCursor cursor{records, count, 0};
    int32_t firstNotAdded = 0;
    bool ok = true;
    // Adds the widgets not yet handed over, up to and including record last. firstNotAdded moves
    // past them, so no record is added twice.
    auto addUpTo = [&](int32_t last) {
        for (int32_t i = firstNotAdded; i <= last && i < count; ++i) {
            Widget* w = records[i].widget;
            if (!w) continue;
            ws->AddWidget(w);
            w->Attach();
        }
        firstNotAdded = last + 1;
    };
    for (cursor.index = 0; cursor.index < count; ++cursor.index) {
        const int32_t start = cursor.index;
        // Creating a group may move the cursor over its members. A group at record 3 that ends on
        // record 5 has records 3 to 5 added together, and the loop goes on at 6.
        Widget* w = widgetCreate(&cursor);
        // A group leaves the cursor on its last member, never before its own record.
        if (cursor.index < start) cursor.index = start;
        if (cursor.index >= count) cursor.index = count - 1;
        if (w) {
            addUpTo(cursor.index);
        } else {
            uiError("Can't create Widget");
            ok = false;
        }
    }
    // Members a failed group built still belong to the workspace, which deletes them.
    addUpTo(count - 1);
    // The action table ends at the first entry with a null name.
    for (const ActionEntry* a = actions; a && a->name; ++a) actionBind(records, a);
    layoutPlaceRelative(records, ws);
    return ok;
}

void layoutUnbuild(Workspace* ws, LayoutRecord* records) {
    if (!records) return;
    // Goes backwards, so the members of a group are taken down before the group record that
    // precedes them.
    for (int32_t i = layoutCountRecords(records) - 1; i >= 0; --i) {
        LayoutRecord& r = records[i];
        actionFreeTree(r.actions);
        r.actions = nullptr;
        if (Widget* w = r.widget) {
            // The widget is deleted exactly once: by the workspace if it accepts it, otherwise
            // here.
            if (!ws || !ws->DeleteWidget(w)) delete w;
        }
        r.widget = nullptr;
    }
}

void layoutFree(Workspace* ws, LayoutRecords* recs) {
    if (!recs) return;
    layoutUnbuild(ws, recs->records);
    std::free(recs->records);
    recs->records = nullptr;
    recs->count = 0;
}

// Records are placed in array order, so a reference to an earlier record sees its final position,
// while a later one is still where its creation left it.
void layoutPlaceRelative(LayoutRecord* records, Workspace* ws) {
    if (!records || !ws) return;
    const int32_t count = layoutCountRecords(records);
    for (int32_t i = 0; i < count; ++i) {
        LayoutRecord& r = records[i];
        const int16_t origin = r.RelOrigin();
        if (origin == REL_NONE) continue;
        const int16_t ref = r.RelRef();
        Rect rr;
        // A negative reference means the workspace itself. In one 640 wide, a right-hand origin
        // with X of -100 gives 540.
        if (ref < 0) {
            int32_t w = 0, h = 0;
            ws->GetSize(&w, &h);
            rr.Set(0, 0, w, h);
        } else if (ref >= count) {
            _Error("Relative to a record that does not exist (%d \"%s\") (%d)\n", i, r.Name(), ref);
            continue;
        } else if (Widget* target = records[ref].widget) {
            if (target->sprite)
                rr = target->sprite->GetRect();
            else
                rr.Set(target->x, target->y, target->x + records[ref].Width(),
                       target->y + records[ref].Height());
        } else {
            _Error("Relative to unconstructed widget. Very bad. (%d \"%s\") (%d \"%s\") \n", i,
                   r.Name(), ref, records[ref].Name());
        }
        UiPoint corner;
        switch (origin) {
        case REL_LEFT_TOP: corner = {rr.x0, rr.y0}; break;
        case REL_RIGHT_TOP: corner = {rr.x1, rr.y0}; break;
        case REL_LEFT_BOTTOM: corner = {rr.x0, rr.y1}; break;
        case REL_RIGHT_BOTTOM: corner = {rr.x1, rr.y1}; break;
        // This continue belongs to the for loop, so the widget keeps its position.
        default: uiError("Unknown Relative position origin!"); continue;
        }
        Widget* w = r.widget;
        if (!w) continue;
        w->x = corner.x + r.X();
        w->y = corner.y + r.Y();
        if (w->sprite) w->sprite->Place(w->x, w->y);
    }
}
