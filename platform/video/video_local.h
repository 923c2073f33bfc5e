// Internals of the movie player shared by its files.
#ifndef PLATFORM_VIDEO_VIDEO_LOCAL_H
#define PLATFORM_VIDEO_VIDEO_LOCAL_H

#include "platform/video/video.h"

#include <stddef.h>

#include <vector>

enum : uint32_t {
    VIDEO_HEADER_SIZE = 32,
    VIDEO_PALETTE_SIZE = 768,
    VIDEO_MAX_WIDTH = 1024,
    VIDEO_MAX_HEIGHT = 768,
    VIDEO_MAX_FRAMES = 65535,
    VIDEO_MAX_FILE = 64u << 20,
    VIDEO_SOUND_MIN_RATE = 8000,
    VIDEO_SOUND_MAX_RATE = 48000,
};

// Frame codes: the top two bits of a code byte; the low six give a length of 1 to 63, or
// 0x3F for 64 plus a 16-bit extension.
enum : uint8_t { VIDEO_OP_SKIP = 0x00, VIDEO_OP_RUN = 0x40, VIDEO_OP_LITERAL = 0x80 };

struct VideoState {
    std::vector<uint8_t> file;    // the whole file
    std::vector<uint32_t> offset; // where each frame's codes begin in the file
    std::vector<uint32_t> size;   // and how many bytes they take
    uint8_t palette[VIDEO_PALETTE_SIZE];
    uint16_t rateNum = 1, rateDen = 1;
    std::vector<uint8_t> image;            // the decoded picture, one palette index per pixel
    uint32_t decoded = 0;                  // the frame the picture holds (0: none yet)
    int32_t dirtyTop = 0, dirtyBottom = 0; // rows changed since the last copy (bottom exclusive)
    bool started = false;
    uint32_t base = 0; // the clock time at which frame 1 was due
    // The sound track: where its samples lie in the file, and its voice once started.
    uint32_t soundOffset = 0;
    struct MixDevice* ownDevice = nullptr; // made for this movie; released with it
    struct MixBuffer* voice = nullptr;
};

// Checks a whole file image and fills the movie from it; false with the reason logged.
bool videoParse(VideoMovie* movie, std::vector<uint8_t>&& file, const char* name);
// Applies one frame's codes to the picture; false when they are damaged. Only the checked
// form is used: videoParse runs every frame through it against a scratch picture.
bool videoApplyFrame(const uint8_t* codes, size_t count, uint8_t* image, size_t pixels,
                     int32_t width, int32_t* top, int32_t* bottom);

// Starts the movie's track through the chosen sound system (nothing without a track or a
// system; a device that cannot be had leaves the movie silent).
void videoSoundStart(VideoMovie* movie);
// Milliseconds of the track heard so far; false when it is not playing.
bool videoSoundPlayedMs(VideoMovie* movie, uint32_t* ms);
void videoSoundStop(VideoMovie* movie);

#endif
