// WAV samples: a fixed 44-byte header (rate at 24, bits at 34, data length at 40) and the
// data right after it.
#include "sound/sound_local.h"

#include "platform/vexcore/vexcore.h"

#include <cstdlib>

namespace {

constexpr uint32_t kHeaderBytes = 44;

int32_t nextIdentifier = 0;

uint32_t readLe(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct WavHeader {
    int32_t rate;
    int32_t bits;
    uint32_t length;
};

// Reads the header; the data length may not reach past the end of the file.
bool readHeader(file_tag* f, WavHeader* h) {
    uint8_t raw[kHeaderBytes];
    if (!libfileReadExact(f, raw, kHeaderBytes)) {
        _Error("Unable to read header of wav file\n");
        return false;
    }
    h->rate = static_cast<int32_t>(readLe(raw + 24, 4));
    h->bits = static_cast<int32_t>(readLe(raw + 34, 2));
    h->length = readLe(raw + 40, 4);
    return true;
}

bool lengthFits(file_tag* f, uint32_t length) {
    int32_t size = libfileSize(f);
    if (size >= 0 && length <= static_cast<uint32_t>(size) - kHeaderBytes) return true;
    _Error("Unable to read sample data from wav file\n");
    return false;
}

// Allocates and reads the data after the header; null (with nothing allocated) on failure.
void* readData(file_tag* f, uint32_t length) {
    void* data = std::malloc(length ? length : 1);
    if (!data) {
        _Error("Unable to alloc memory for wav file sound data\n");
        return nullptr;
    }
    if (!libfileReadExact(f, data, length)) {
        _Error("Unable to read sample data from wav file\n");
        std::free(data);
        return nullptr;
    }
    return data;
}

} // namespace

bool wavLoadSample(SoundSample** out, const char* fileName) {
    *out = nullptr;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) {
        _Error("Unable to open wav file\n");
        return false;
    }
    WavHeader h{};
    SoundSample* sample = nullptr;
    void* data = nullptr;
    bool ok = readHeader(f, &h) && lengthFits(f, h.length);
    if (ok && !sosSampleCreate(&sample, nextIdentifier++, nullptr, h.length, h.rate, h.bits, 0)) {
        _Error("Unable to sampleCreate for wav file\n");
        ok = false;
    }
    if (ok) data = readData(f, h.length);
    libfileClose(f);
    if (!data) {
        sosSampleFree(sample);
        return false;
    }
    sosSampleSetData(sample, data);
    *out = sample;
    return true;
}

void wavFreeSample(SoundSample* sample) {
    if (!sample) return;
    std::free(sosSampleGetData(sample));
    sosSampleFree(sample);
}

bool wavLoadData(SpccClip* clip, uint32_t* outLength, const char* fileName) {
    clip->data = nullptr;
    clip->length = 0;
    file_tag* f = nullptr;
    // A missing clip is no error: the caller falls back to another file.
    if (!libfileOpenRead(&f, fileName)) return false;
    WavHeader h{};
    void* data = readHeader(f, &h) && lengthFits(f, h.length) ? readData(f, h.length) : nullptr;
    libfileClose(f);
    // Nothing stays allocated, and the entry does not point at freed data.
    if (!data) return false;
    clip->data = data;
    clip->length = h.length;
    if (outLength) *outLength = h.length;
    return true;
}

void wavFreeClip(void* data) {
    std::free(data);
}
