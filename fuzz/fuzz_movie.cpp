// The title movie: the movie file reader (pictures and sound track), then every frame decoded
// and copied, in each pixel format, into a buffer smaller than the picture and at an offset.
#include "fuzz/fuzz.h"

#include "platform/video/video.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {
uint32_t s_now;
uint32_t fakeClock() {
    return s_now;
}

// Seeds: small movies in the player's own format, of a few sizes and rates.
void writeSeeds() {
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 7);
    const struct {
        uint32_t w, h, frames;
        uint16_t num, den;
    } kinds[] = {{16, 8, 4, 30, 1}, {40, 30, 6, 15, 1}, {7, 3, 2, 10, 1}};
    for (const auto& k : kinds) {
        std::vector<std::vector<uint8_t>> codes;
        std::vector<uint8_t> before(k.w * k.h, 0), picture(k.w * k.h);
        for (uint32_t f = 0; f < k.frames; ++f) {
            for (uint32_t p = 0; p < picture.size(); ++p)
                picture[p] = uint8_t((p / 5 + f * 3) % 4 == 0 ? f * 40 + p : before[p]);
            codes.push_back(videoEncodeFrame(f ? before.data() : nullptr, picture.data(),
                                             uint32_t(picture.size())));
            before = picture;
        }
        // One of them with a short sound track.
        std::vector<int16_t> sound;
        if (k.w == 40)
            for (int i = 0; i < 800; ++i) sound.push_back(int16_t(i * 97));
        const std::vector<uint8_t> file =
            videoBuildFile(k.w, k.h, k.num, k.den, palette, codes, sound, 8000);
        fuzz::put("seed", file.data(), file.size());
        fuzz::keepSeed("seed", "movie" + std::to_string(k.w) + ".bik");
    }
    std::exit(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    videoSetClock(fakeClock);
    if (fuzz::seedFolder()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("m.bik", data, size);
    fuzz::enter();
    VideoMovie* m = videoOpen("m.bik", VIDEO_OPEN_PRELOAD);
    if (!m) return 0;
    const int32_t w = 320, h = 200;
    std::vector<uint32_t> buffer(static_cast<size_t>(w) * h);
    const uint32_t formats[] = {VIDEO_COPY_XRGB8888, VIDEO_COPY_RGB555 | VIDEO_COPY_ALL,
                                VIDEO_COPY_RGB565};
    // At most 64 frames of a long movie, to keep one input quick.
    for (uint32_t i = 0; i < m->frames && i < 64; ++i) {
        s_now += 1000;
        videoWait(m);
        if (videoDoFrame(m)) {
            const uint32_t format = formats[i % 3];
            const int32_t pitch =
                (format & VIDEO_COPY_FORMAT_MASK) == VIDEO_COPY_XRGB8888 ? w * 4 : w * 2;
            videoCopyToBuffer(m, buffer.data(), pitch, h, static_cast<int32_t>(i % 7) - 3,
                              static_cast<int32_t>(i % 5) - 2, format);
        }
        videoNextFrame(m);
    }
    videoClose(m);
    return 0;
}
