// The track's camera list "%s.cam": TV, track and fixed cameras.
#include "sim/data/data_local.h"

#include <cstdlib>

// Holds the camera tables of one track, read from a file that stores three pairs of count and
// table in the order TV, track, fixed. trackCamsRead empties the global first and fills it through
// readTable; any failure empties it again, so it holds either a complete set or nothing. The
// tables are malloc memory owned by this global and released by trackCamsFree.
TrackCameras g_trackCams;

namespace {

// Reads one count and its table; the count is checked against what the file holds before
// anything is allocated.
template <typename T>
bool readTable(file_tag* f, int32_t* count, T** table, const char* countName,
               const char* tableName) {
    if (!libfileReadInt32(f, count)) {
        _Error("can't read %s\n", countName);
        *count = 0;
        return false;
    }
    // An empty table is valid: the pointer stays null and the next count follows directly.
    if (*count == 0) return true;
    const int32_t at = libfileGetCurrentPosition(f), size = libfileSize(f);
    // The product is formed in 64 bits, so a huge count can't wrap round to a small size and pass.
    if (*count < 0 || at < 0 || size < at ||
        static_cast<int64_t>(*count) * static_cast<int64_t>(sizeof(T)) > size - at) {
        _Error("can't read %s\n", tableName);
        *count = 0;
        return false;
    }
    *table = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(*count)));
    if (!*table) {
        _Error("can't alloc %s\n", tableName);
        *count = 0;
        return false;
    }
    // On a short read the table stays allocated; trackCamsRead releases it through trackCamsFree.
    if (!libfileReadExact(f, *table, static_cast<uint32_t>(sizeof(T) * *count))) {
        _Error("can't read %s\n", tableName);
        return false;
    }
    return true;
}

} // namespace

void trackCamsFree(void) {
    std::free(g_trackCams.tv);
    std::free(g_trackCams.track);
    std::free(g_trackCams.fixed);
    // Resetting the pointers and counts makes a second call harmless, as free accepts null.
    g_trackCams = TrackCameras{};
}

bool trackCamsRead(const char* fileName) {
    trackCamsFree();
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        DebugPrintf("can't open track camera file\n");
        DebugPrintf("----- DATA ERROR: MISSING FILE \"%s\" -----\n", fileName);
        return false;
    }
    TrackCameras& c = g_trackCams;
    // The calls must keep the file's order, since each starts where the one before stopped; &&
    // ends the reading at the first failure.
    const bool ok = readTable(f, &c.tvCount, &c.tv, "numTVCams", "TV cams") &&
                    readTable(f, &c.trackCount, &c.track, "numTrackCams", "Track cams") &&
                    readTable(f, &c.fixedCount, &c.fixed, "numFixedCams", "Fixed cams");
    libfileClose(f);
    if (!ok) {
        trackCamsFree();
        return false;
    }
    if (c.tvCount == 0) DebugPrintf("Warning: numTVCams=0 in dataset\n");
    if (c.trackCount == 0) DebugPrintf("Warning: numTrackCams=0 in dataset\n");
    if (c.fixedCount == 0) DebugPrintf("Warning: numFixedCams=0 in dataset\n");
    return true;
}
