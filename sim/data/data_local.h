// Internals shared by the files of the race-data module.
#ifndef SIM_DATA_DATA_LOCAL_H
#define SIM_DATA_DATA_LOCAL_H

#include "sim/data/data.h"

#include <cstring>

// Copies at most size - 1 characters and terminates.
inline void dataCopyText(char* dest, size_t size, const char* src) {
    if (size == 0) return;
    if (!src) src = "";
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dest, src, n);
    dest[n] = 0;
}
template <size_t N> inline void dataCopyText(char (&dest)[N], const char* src) {
    dataCopyText(dest, N, src);
}

// Wraps a distance into 0..L-1 of the loaded track.
int32_t trackWrapDistance(int32_t distance);
// Fraction (Fixed30) of the way through section s at distance d.
Fixed30 trackSectionFraction(const TrackSection* s, int32_t distance);

// The section searches' starting points. Each thread keeps its own (the race steps on the
// tick thread while the main thread draws): shared, they were raced, and the drawing moved
// the race's starting point. A track load starts every thread's afresh.
struct TrackSearchHints {
    uint32_t load;
    int32_t cachedSection;   // DtoXYZ, trackSectionForDistance, trackSurfaceAt
    int32_t fromLastSection; // XYZtoDFromLast
};
TrackSearchHints& trackSearchHints(void);

// Changes the library folder to the home folder, then to each named sub-folder in turn;
// false at the first that fails.
bool dataChDirHome(void);
bool dataChDirHomeSub(const char* folder);

// A 32-bit little-endian value; false when the write failed.
bool dataWriteInt32(file_tag* f, int32_t value);

// Lines of a text file through the shared line reader; false at the end of the file.
bool dataReadLine(file_tag* f, const char** line);

// The track description reset to its built-in state (every read starts from it).
void trackTextResetDefaults(TrackDescription* d);
// The description as the weather and the received settings change it.
TrackDescription& trackDescWritable(void);

// A record's car object through the installed hooks: no object without them.
bool carObjectLoad(CarModel** out, file_tag* f, int32_t chassis);
bool carObjectWrite(file_tag* f, CarModel* model);
void carObjectSetBody(CarModel* model, int32_t chassis);
void carObjectFree(CarModel* model);

// The season header's list name (the race options image's season name).
void seasonSetListName(const char* name);

#endif
