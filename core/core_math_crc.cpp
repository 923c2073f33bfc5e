// CRC-32 with the reflected table of polynomial 0xEDB88320. The caller owns the running value
// and any inversion: ~crc32Update(data, n, ~0u) is the usual CRC-32 of the data.
#include "core/core_math.h"

namespace {

struct CrcTable {
    uint32_t v[256];
};

constexpr CrcTable makeCrcTable() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}

constexpr CrcTable kCrc = makeCrcTable();

} // namespace

uint32_t crc32Update(const void* data, uint32_t length, uint32_t crc) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) crc = kCrc.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
