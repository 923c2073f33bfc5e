// Playing an open movie: pacing by the sound track or the clock, decoding, and copying into
// a locked buffer.
#include "platform/video/video_local.h"

#include <string.h>

#include "platform/os/os.h"

namespace {

uint32_t (*s_clock)(void) = osTickCount;

// A movie that fell this far behind (a minimised window, a long load) picks up from now
// instead of racing through the frames it missed.
enum : uint32_t { VIDEO_LATE_RESYNC_MS = 250 };

// When the current frame is due, in clock milliseconds after frame 1.
uint32_t dueAfterStart(const VideoState* s, uint32_t frameNum) {
    return (uint32_t)((uint64_t)(frameNum - 1) * 1000u * s->rateDen / s->rateNum);
}

uint32_t pixelOf(const uint8_t* rgb, uint32_t format) {
    const uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
    switch (format) {
    case VIDEO_COPY_XRGB8888: return 0xFF000000u | r << 16 | g << 8 | b;
    case VIDEO_COPY_RGB555: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    default: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    }
}

} // namespace

void videoSetClock(uint32_t (*now)(void)) {
    s_clock = now ? now : osTickCount;
}

int32_t videoWait(VideoMovie* movie) {
    if (!movie || !movie->state) return 0;
    VideoState* s = movie->state;
    const uint32_t now = s_clock();
    if (!s->started) {
        s->started = true;
        s->base = now;
        videoSoundStart(movie);
        return 0;
    }
    // While the track plays, the pictures keep to what has been heard of it.
    uint32_t heard = 0;
    if (videoSoundPlayedMs(movie, &heard)) s->base = now - heard;
    const uint32_t due = s->base + dueAfterStart(s, movie->frameNum);
    const int32_t early = (int32_t)(due - now);
    if (early > 0) return 1;
    if ((uint32_t)-early > VIDEO_LATE_RESYNC_MS) s->base += (uint32_t)-early;
    return 0;
}

int32_t videoDoFrame(VideoMovie* movie) {
    if (!movie || !movie->state) return 0;
    VideoState* s = movie->state;
    const size_t pixels = s->image.size();
    while (s->decoded < movie->frameNum) {
        const uint32_t i = s->decoded; // the next frame's index
        // Checked when the movie was opened; a failure here would be a player fault.
        if (!videoApplyFrame(s->file.data() + s->offset[i], s->size[i], s->image.data(), pixels,
                             (int32_t)movie->width, &s->dirtyTop, &s->dirtyBottom))
            return 0;
        ++s->decoded;
    }
    return 1;
}

int32_t videoCopyToBuffer(VideoMovie* movie, void* pixels, int32_t pitch, int32_t height, int32_t x,
                          int32_t y, uint32_t flags) {
    if (!movie || !movie->state || !pixels || pitch <= 0 || height <= 0) return 1;
    VideoState* s = movie->state;
    if (s->decoded == 0) return 1;
    const uint32_t format = flags & VIDEO_COPY_FORMAT_MASK;
    int32_t bytes;
    switch (format) {
    case VIDEO_COPY_XRGB8888: bytes = 4; break;
    case VIDEO_COPY_RGB555:
    case VIDEO_COPY_RGB565: bytes = 2; break;
    default: return 1;
    }
    uint32_t lookup[256];
    for (int i = 0; i < 256; ++i) lookup[i] = pixelOf(s->palette + 3 * i, format);

    int32_t top = 0, bottom = (int32_t)movie->height;
    if (!(flags & VIDEO_COPY_ALL)) {
        top = s->dirtyTop;
        bottom = s->dirtyBottom;
    }
    s->dirtyTop = s->dirtyBottom = 0;
    // Clip the frame's rectangle to the buffer.
    const int32_t bufferWidth = pitch / bytes;
    int32_t left = 0, right = (int32_t)movie->width;
    if (x < 0) left = -x;
    if (x + right > bufferWidth) right = bufferWidth - x;
    if (y + top < 0) top = -y;
    if (y + bottom > height) bottom = height - y;
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* src = s->image.data() + (size_t)row * movie->width;
        uint8_t* line = (uint8_t*)pixels + (ptrdiff_t)(y + row) * pitch;
        if (bytes == 4) {
            uint32_t* out = (uint32_t*)line;
            for (int32_t c = left; c < right; ++c) out[x + c] = lookup[src[c]];
        } else {
            uint16_t* out = (uint16_t*)line;
            for (int32_t c = left; c < right; ++c) out[x + c] = (uint16_t)lookup[src[c]];
        }
    }
    return 0;
}

void videoNextFrame(VideoMovie* movie) {
    if (movie && movie->frameNum < movie->frames) ++movie->frameNum;
}
