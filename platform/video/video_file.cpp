// Reading and checking a movie file: the header, the palette, the frame table, every frame's
// codes and the sound track, all before the movie is handed out.
#include "platform/video/video_local.h"

#include <string.h>

#include <new>

#include "platform/vexcore/vexcore.h"

namespace {

// Loads a whole movie file into memory, checks its layout and hands back a movie ready to play, or
// null. videoOpen reads the bytes and passes them to videoParse, which walks the file front to
// back with a running position that never passes its end. videoApplyFrame decodes one frame over
// the picture before it; the check here and later playback both use it, so they follow the same
// rules. videoClose takes apart a finished or half-built movie.
uint16_t u16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool refuse(const char* name, const char* why) {
    DebugPrintf("Movie %s refused: %s\n", name, why);
    return false;
}

} // namespace

// Pixels that no code writes keep their old colour, so an empty frame is valid and changes
// nothing. On false the image may already be partly overwritten, while top and bottom are
// untouched.
bool videoApplyFrame(const uint8_t* codes, size_t count, uint8_t* image, size_t pixels,
                     int32_t width, int32_t* top, int32_t* bottom) {
    size_t at = 0, pos = 0;
    size_t first = pixels, last = 0;
    while (at < count) {
        const uint8_t code = codes[at++];
        // 0x45 is a run of 5 + 1 = 6 pixels; 0xBF 0x10 0x00 starts a literal of 64 + 16 = 80.
        size_t length = (size_t)(code & 0x3F) + 1;
        if ((code & 0x3F) == 0x3F) {
            if (count - at < 2) return false;
            length = 64 + u16(codes + at);
            at += 2;
        }
        // pos never exceeds pixels, so the subtraction cannot wrap, and this one test bounds
        // skips, runs and literals alike.
        if (length > pixels - pos) return false;
        switch (code & 0xC0) {
        case VIDEO_OP_SKIP: break;
        case VIDEO_OP_RUN:
            if (at >= count) return false;
            memset(image + pos, codes[at++], length);
            break;
        case VIDEO_OP_LITERAL:
            if (count - at < length) return false;
            memcpy(image + pos, codes + at, length);
            at += length;
            break;
        default: return false;
        }
        if ((code & 0xC0) != VIDEO_OP_SKIP) {
            // pos only grows, so the first write sets the start and the latest one the end; skips
            // between writes fall inside the range.
            if (pos < first) first = pos;
            last = pos + length;
        }
        pos += length;
    }
    if (first < last && width > 0) {
        // With width 320 and pixels 700 to 999 written, t is 2 and b is 999 / 320 + 1 = 4, so rows
        // 2 and 3.
        const int32_t t = (int32_t)(first / (size_t)width);
        const int32_t b = (int32_t)((last - 1) / (size_t)width) + 1;
        // An empty range is replaced, since merging with 0..0 would drag the top to row 0;
        // otherwise it grows to cover all frames decoded since the last copy.
        if (*top >= *bottom) {
            *top = t, *bottom = b;
        } else {
            if (t < *top) *top = t;
            if (b > *bottom) *bottom = b;
        }
    }
    return true;
}

// movie->state must exist. The bytes are moved out of file only after every check has passed; on
// false the state may be partly filled, so the caller has to discard the movie.
bool videoParse(VideoMovie* movie, std::vector<uint8_t>&& file, const char* name) {
    VideoState* s = movie->state;
    const size_t n = file.size();
    if (n < VIDEO_HEADER_SIZE + VIDEO_PALETTE_SIZE) return refuse(name, "shorter than a header");
    const uint8_t* h = file.data();
    if (memcmp(h, "VXMV", 4) != 0) return refuse(name, "not a movie");
    // Version 1 has no sound track; version 2 may have one.
    const uint16_t version = u16(h + 4);
    if (version != 1 && version != 2) return refuse(name, "unknown version");
    if (u16(h + 6) != VIDEO_HEADER_SIZE) return refuse(name, "unknown header size");
    const uint32_t width = u16(h + 8), height = u16(h + 10), frames = u32(h + 12);
    const uint16_t rateNum = u16(h + 16), rateDen = u16(h + 18);
    if (width == 0 || height == 0 || width > VIDEO_MAX_WIDTH || height > VIDEO_MAX_HEIGHT)
        return refuse(name, "bad size");
    if (frames == 0 || frames > VIDEO_MAX_FRAMES) return refuse(name, "bad frame count");
    if (rateNum == 0 || rateDen == 0 || rateNum / rateDen > 100)
        return refuse(name, "bad frame rate");
    const uint32_t soundRate = version == 2 ? u32(h + 20) : 0;
    const uint32_t soundSamples = version == 2 ? u32(h + 24) : 0;
    // Rate 0 means no track and requires zero samples; a rate in range with zero samples is
    // accepted.
    if (soundRate == 0 ? soundSamples != 0
                       : soundRate < VIDEO_SOUND_MIN_RATE || soundRate > VIDEO_SOUND_MAX_RATE)
        return refuse(name, "bad sound rate");
    size_t at = VIDEO_HEADER_SIZE + VIDEO_PALETTE_SIZE;
    if ((n - at) / 4 < frames) return refuse(name, "frame table cut short");
    const uint8_t* table = h + at;
    at += (size_t)frames * 4;
    s->offset.resize(frames);
    s->size.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t size = u32(table + 4 * (size_t)i);
        if (size > n - at) return refuse(name, "frame data cut short");
        s->offset[i] = (uint32_t)at;
        s->size[i] = size;
        at += size;
    }
    // The sound track fills the rest of the file exactly.
    if ((n - at) / 2 != soundSamples || (n - at) % 2 != 0)
        return refuse(name, soundSamples ? "sound track cut short" : "bytes after the last frame");
    s->soundOffset = (uint32_t)at;
    // Every frame decodes within the picture before the movie is handed out.
    const size_t pixels = (size_t)width * height;
    std::vector<uint8_t> scratch(pixels, 0);
    for (uint32_t i = 0; i < frames; ++i) {
        int32_t top = 0, bottom = 0;
        if (!videoApplyFrame(h + s->offset[i], s->size[i], scratch.data(), pixels, (int32_t)width,
                             &top, &bottom))
            return refuse(name, "damaged frame");
    }
    memcpy(s->palette, h + VIDEO_HEADER_SIZE, VIDEO_PALETTE_SIZE);
    s->rateNum = rateNum;
    s->rateDen = rateDen;
    s->image.assign(pixels, 0);
    s->file = std::move(file);
    movie->width = width;
    movie->height = height;
    movie->frames = frames;
    // The state's decoded count is still 0, so frame 1 is the first one videoDoFrame has to apply.
    movie->frameNum = 1;
    movie->soundRate = soundRate;
    movie->soundSamples = soundSamples;
    return true;
}

VideoMovie* videoOpen(const char* fileName, uint32_t flags) {
    (void)flags; // the whole file is always read at once
    if (!fileName) return nullptr;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, fileName)) return nullptr;
    const int32_t size = libfileSize(f);
    if (size <= 0 || (uint32_t)size > VIDEO_MAX_FILE) {
        libfileClose(f);
        refuse(fileName, "bad file size");
        return nullptr;
    }
    std::vector<uint8_t> data;
    data.resize((size_t)size);
    const bool read = libfileReadExact(f, data.data(), (uint32_t)size);
    libfileClose(f);
    if (!read) {
        refuse(fileName, "could not be read");
        return nullptr;
    }
    VideoMovie* movie = new (std::nothrow) VideoMovie{};
    if (!movie) return nullptr;
    movie->state = new (std::nothrow) VideoState{};
    // The test stops before videoParse when the state could not be allocated; videoClose copes
    // with either partial movie.
    if (!movie->state || !videoParse(movie, std::move(data), fileName)) {
        DebugPrintf("Movie %s not opened\n", fileName);
        videoClose(movie);
        return nullptr;
    }
    DebugPrintf("Movie %s: %ux%u, %u frames, %u sound samples\n", fileName, movie->width,
                movie->height, movie->frames, movie->soundSamples);
    return movie;
}

void videoClose(VideoMovie* movie) {
    if (!movie) return;
    if (movie->state) videoSoundStop(movie);
    delete movie->state;
    delete movie;
}
