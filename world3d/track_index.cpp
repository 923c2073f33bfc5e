// The track model's sections by distance: the checked layout, the section and sub-section
// lookups the drawing, the skid marks and the pit objects use.
#include "world3d/track_local.h"

#include "sim/data/data.h"

namespace trk {

namespace {

ObjPrimitive* s_root = nullptr;
// Holds the result for the root and length remembered below, including a failed one.
Layout s_layout;
ObjPrimitive* s_checkedRoot = nullptr;
int32_t s_checkedLength = -1;

// Tests everything the lookups later take for granted. The output is cleared at the start, so any
// early return leaves it invalid.
bool check(ObjPrimitive* root, int32_t length, Layout* out) {
    *out = Layout{};
    if (!root || root->Type() != OBJ_LIST) return false;
    ObjLIST* r = static_cast<ObjLIST*>(root);
    // The first child is the index table, the rest are sections.
    const int32_t n = r->count - 1;
    if (n < 1 || r->children[0]->Type() != OBJ_DATA) return false;
    ObjDATA* index = static_cast<ObjDATA*>(r->children[0]);
    // Every distance below the track length needs its entry: (length >> 18) + 1 of them.
    if (length <= 0 || index->count < (length >> 18) + 1) return false;
    // The entries are used as section subscripts without another test.
    for (int32_t j = 0; j < index->count; ++j)
        if (index->values[j] < 0 || index->values[j] >= n) return false;
    for (int32_t i = 1; i <= n; ++i) {
        ObjPrimitive* s = r->children[i];
        if (s->Type() != OBJ_LIST) return false;
        ObjLIST* l = static_cast<ObjLIST*>(s);
        // Every section must have children 0 to 7, so lookups may read those slots without
        // checking the count.
        if (l->count < 8 || !present(l->children[0]) || l->children[7]->Type() != OBJ_DATA ||
            static_cast<ObjDATA*>(l->children[7])->count < 4)
            return false;
    }
    out->valid = true;
    out->count = n;
    out->index = index->values;
    out->indexCount = index->count;
    // Starts past the index table, so section 0 is child 1. The cast depends on the loop above
    // having found every child to be a list.
    out->sections = reinterpret_cast<ObjLIST* const*>(r->children + 1);
    return true;
}

} // namespace

const Layout& layout(void) {
    // A failed check is remembered like a good one, so the message appears once per root and
    // length instead of at every lookup. No root at all is not reported.
    const int32_t length = trackLength();
    if (s_root != s_checkedRoot || length != s_checkedLength) {
        s_checkedRoot = s_root;
        s_checkedLength = length;
        if (!check(s_root, length, &s_layout) && s_root) DebugPrintf("Invalid TrackData\n");
    }
    return s_layout;
}

int32_t wrapDistance(int32_t d) {
    const int32_t L = trackLength();
    // Without a length there is nothing to divide by. Otherwise a negative remainder is lifted by
    // one lap: with L = 1000, -250 gives 750.
    if (L <= 0) return 0;
    d %= L;
    return d < 0 ? d + L : d;
}

void setRoot(ObjPrimitive* root) {
    // Checked again even for the same address: a model loaded where a freed one was is new.
    s_root = root;
    // Clearing the remembered pair forces the check at the next layout call.
    s_checkedRoot = nullptr;
    s_checkedLength = -1;
}

ObjPrimitive* root() {
    return s_root;
}

} // namespace trk

using namespace trk;

void trackSetRoot(ObjPrimitive* root) {
    setRoot(root);
}

ObjPrimitive* trackRoot(void) {
    return trk::root();
}

int32_t trackSectionCount(void) {
    const Layout& t = layout();
    return t.valid ? t.count : 0;
}

int32_t trackSectionIndex(int32_t d) {
    const Layout& t = layout();
    if (!t.valid) return 0;
    d = wrapDistance(d);
    // One index entry covers 2^18 = 262144 units: d = 600000 reads entry 2. That entry is only a
    // starting section, and the walk goes forward from it. The comparison is strict, so a distance
    // equal to the next section's start does not step on.
    int32_t j = d >> 18;
    if (j >= t.indexCount) j = t.indexCount - 1;
    int32_t i = t.index[j];
    // Forward while the next section starts before the distance, never past the last.
    while (i + 1 < t.count && subStart(t.sections[i + 1], 0) < d) ++i;
    return i;
}

int32_t trackSubSection(int32_t d, int32_t* start) {
    const Layout& t = layout();
    if (!t.valid) {
        if (start) *start = 0;
        return 0;
    }
    d = wrapDistance(d);
    const int32_t i = trackSectionIndex(d);
    ObjLIST* s = t.sections[i];
    // Searched from the last sub-section down, so the first one that starts at or before d is the
    // one containing it. Absent pieces are passed over, and k = 2 in section 5 answers 22.
    for (int32_t k = 3; k > 0; --k) {
        if (present(s->children[k]) && subStart(s, k) <= d) {
            if (start) *start = subStart(s, k);
            return 4 * i + k;
        }
    }
    if (start) *start = subStart(s, 0);
    return 4 * i;
}

// Finds the range of sub-sections touched by four distances; true means they are not all in the
// same one. Each output may be null. Across the start line lowest can be the larger number: 1 and
// 198 become lowest 198 and highest 1.
bool trackSubSectionSpan(const int32_t distances[4], int32_t* lowest, int32_t* highest,
                         int32_t* start) {
    int32_t lo = 0, hi = 0, loStart = 0;
    for (int32_t i = 0; i < 4; ++i) {
        int32_t st = 0;
        const int32_t k = trackSubSection(distances[i], &st);
        if (i == 0 || k < lo) lo = k, loStart = st;
        if (i == 0 || k > hi) hi = k;
    }
    // Far apart, the corners lie either side of the start line.
    if (lo < hi - 20) std::swap(lo, hi);
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
    if (start) *start = loStart;
    return lo != hi;
}

ObjPrimitive* trackSectionObject(int32_t d) {
    const Layout& t = layout();
    if (!t.valid) {
        DebugPrintf("Invalid TrackData\n");
        return nullptr;
    }
    return t.sections[trackSectionIndex(d)];
}

// Takes a section index, where trackSectionObject takes a distance.
ObjPrimitive* trackSectionByIndex(int32_t i) {
    const Layout& t = layout();
    return t.valid ? section(t, i) : nullptr;
}

// Walks nested lists to any depth and draws the leaves, leaving out polygons and lines of colours
// 5 to 7.
void trackSectionDrawFiltered(ObjPrimitive* list) {
    if (!list || list->Type() != OBJ_LIST || !activeClipper) return;
    ObjLIST* l = static_cast<ObjLIST*>(list);
    for (int32_t i = 0; i < l->count; ++i) {
        ObjPrimitive* c = l->children[i];
        const int32_t type = c->Type();
        if (type == OBJ_LIST) {
            trackSectionDrawFiltered(c);
            continue;
        }
        // Other types keep this value, which is outside the filtered range, so they are drawn
        // whatever their colour.
        uint32_t colour = 0xFFFFFFFFu;
        if (type == OBJ_POLY) colour = static_cast<ObjPOLY*>(c)->colour;
        if (type == OBJ_LINE) colour = static_cast<ObjLINE*>(c)->colour;
        if (colour >= 5 && colour <= 7) continue;
        c->Draw(activeClipper, 0);
    }
}
