// Helpers of the image half's tests: a scratch folder that vexcore's library and plain
// files both start in, small files, bitmaps of known pixels, and a fake device surface.
#ifndef TESTS_RASTER_IMAGE_IMAGE_TEST_UTIL_H
#define TESTS_RASTER_IMAGE_IMAGE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/image/image.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

// A fresh folder for one test, made current for library and plain files.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/sorvik-image-XXXXXX";
        path_ = mkdtemp(tmpl);
        EXPECT_TRUE(libfileChDir(path_.c_str()));
        EXPECT_TRUE(fileChDir(path_.c_str()));
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An open library file of the scratch folder; closed by the holder.
struct OpenFile {
    file_tag* f = nullptr;
    explicit OpenFile(const std::string& name, bool create = false) {
        if (create)
            EXPECT_TRUE(libfileCreate(&f, name.c_str())) << name;
        else
            EXPECT_TRUE(libfileOpenRead(&f, name.c_str())) << name;
    }
    ~OpenFile() {
        if (f) libfileClose(f);
    }
    operator file_tag*() const { return f; }
};

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}

// A chunk as vexcore writes it: the id's characters in reading order, word 0, size.
inline Bytes chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    put32(b, 0);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A bitmap of the type whose pixel (x, y) is value(x, y).
template <typename F> Bitmap* makeBitmap(PixelType type, int w, int h, F value) {
    Bitmap* b = nullptr;
    EXPECT_TRUE(bitmapAlloc(&b, type, w, h, type <= PIXEL_PAL8_KEY));
    if (!b) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b->pixels + y * b->stride;
            uint32_t v = value(x, y);
            if (type >= PIXEL_565)
                std::memcpy(p + 2 * x, &v, 2);
            else
                p[x] = uint8_t(v);
        }
    return b;
}

inline uint32_t pixel(const Bitmap* b, int x, int y) {
    const uint8_t* p = b->pixels + y * b->stride;
    if (b->pixelType >= PIXEL_565 && b->pixelType <= PIXEL_4444)
        return uint32_t(p[2 * x] | p[2 * x + 1] << 8);
    return p[x];
}

// A grey-free test palette: entry i is (i, 255 - i, i * 7) with alpha 0.
inline void fillPalette(Palette* p) {
    for (int i = 0; i < 256; ++i)
        p->entries[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 7) & 0xFF);
}

// Runs a shell command; true when it exits 0.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A memory surface standing in for a device surface or frame buffer, 16 bits a pixel.
struct FakeSurface {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    int locks = 0, unlocks = 0;
    FakeSurface(int w, int h) : width(w), height(h), pitch(w * 2 + 8), bytes(size_t(pitch) * h) {}
    uint16_t at(int x, int y) const {
        return uint16_t(bytes[y * pitch + 2 * x] | bytes[y * pitch + 2 * x + 1] << 8);
    }
    void set(int x, int y, uint16_t v) { std::memcpy(&bytes[y * pitch + 2 * x], &v, 2); }
};

// The device table over one fake surface, and a device (or screen) bitmap viewing it.
struct FakeDevice {
    static FakeSurface* surface;
    static int32_t lock(Bitmap*, SurfaceLock* out) {
        ++surface->locks;
        *out = {surface->bytes.data(), surface->pitch, surface->width, surface->height};
        return 0;
    }
    static void unlock(Bitmap*) { ++surface->unlocks; }

    Bitmap screen{};
    explicit FakeDevice(FakeSurface* s, PixelType type) {
        surface = s;
        ImageDevice d{};
        d.lockSurface = lock;
        d.unlockSurface = unlock;
        imageSetDevice(&d);
        screen.pixelType = type;
        screen.width = s->width;
        screen.height = s->height;
        screen.stride = s->pitch;
#if defined(RASTER_VARIANT_D3D)
        screen.flags = BITMAP_DEVICE;
        screen.deviceSurface = s;
        screen.clip[2] = s->width - 1;
        screen.clip[3] = s->height - 1;
#else
        screen.screen = 1;
#endif
    }
    ~FakeDevice() {
        imageSetDevice(nullptr);
    }
};
inline FakeSurface* FakeDevice::surface = nullptr;

} // namespace imgtest

#endif
