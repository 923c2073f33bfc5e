// A minimal PNG writer (stored deflate blocks) for dumping frames of failed tests.
#include "softgpu_fixture.h"

#include <cstdio>

namespace {

// Bitwise CRC-32, lowest bit first. The complement on entry undoes the one on exit, so an earlier
// result can be passed as crc to carry on over more bytes.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    // PNG stores integers with the highest byte first: 0x01020304 goes out as 01 02 03 04.
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // Exactly four characters of type are read. The checksum covers type and data but not the
    // length, hence the separate body.
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

} // namespace

bool writePng(const std::string& path, const Canvas& c) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < c.height(); ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < c.width(); ++x) {
            uint32_t p = c.color(x, y);
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // Adler-32 of the uncompressed bytes, which zlib expects after the last block.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes: a 640 x 480 frame has 480 * 1921 = 922080 and
    // takes 15 blocks. The off == 0 test lets empty data still produce its one final block.
    for (size_t off = 0; off < raw.size() || off == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - off);
        bool last = off + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its complement, both low byte first.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + off, raw.begin() + off + n);
        off += n;
        if (last) break;
    }
    put32(z, b << 16 | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(c.width()));
    put32(ihdr, static_cast<uint32_t>(c.height()));
    // 8 bits per channel, colour type 2 (RGB), standard compression and filtering, no interlace.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The file is closed even after a short write, and a failing close counts as failure because
    // buffered bytes may only be written then.
    return std::fclose(f) == 0 && ok;
}

uint64_t frameHash(const Canvas& c) {
    uint64_t h = 1469598103934665603ull;
    for (uint16_t p : c.pixels()) {
        // Taking the low byte first by arithmetic keeps the hash independent of the machine's byte
        // order.
        h = (h ^ (p & 0xFF)) * 1099511628211ull;
        h = (h ^ (p >> 8)) * 1099511628211ull;
    }
    return h;
}
