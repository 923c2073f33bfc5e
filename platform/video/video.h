// The intro-movie player: plays the project's own movie files ("VXMV", docs/formats.md) one
// frame at a time into a locked screen buffer, with the movie's sound track through the
// chosen sound system in step with the pictures. A movie is read and checked whole when it
// is opened, so a damaged file never opens and a movie that opened always plays to its end.
#ifndef PLATFORM_VIDEO_VIDEO_H
#define PLATFORM_VIDEO_VIDEO_H

#include <stdint.h>

#include <vector>

struct VideoState;

// An open movie. The player keeps the fields up to date; callers only read them.
struct VideoMovie {
    uint32_t width;
    uint32_t height;
    uint32_t frames;       // the frame count
    uint32_t frameNum;     // the current frame, 1 to frames
    uint32_t soundRate;    // samples a second of the sound track; 0 without one
    uint32_t soundSamples; // its length in samples (16-bit mono)
    VideoState* state;
};

enum : uint32_t {
    // Open: read the whole file at once (the player always does; the flag is accepted).
    VIDEO_OPEN_PRELOAD = 0x10000000,
    // Copy: the destination's pixel format, in the low bits.
    VIDEO_COPY_XRGB8888 = 1, // 32-bit words 0xFFRRGGBB
    VIDEO_COPY_RGB555 = 2,   // 16-bit, one attribute bit clear
    VIDEO_COPY_RGB565 = 3,   // 16-bit
    VIDEO_COPY_FORMAT_MASK = 0xFF,
    // Copy: every row of the frame, not only the rows changed since the last copy (needed
    // when the screen flips between several buffers).
    VIDEO_COPY_ALL = 0x4000000,
};

// Opens a movie in the current library folder (vexcore); null when there is none or it is
// damaged (the reason goes to the debug log).
VideoMovie* videoOpen(const char* fileName, uint32_t flags);
void videoClose(VideoMovie* movie);
// Non-zero while it is too early to show the current frame.
int32_t videoWait(VideoMovie* movie);
// Decodes the current frame (and any frame passed over since the last decode); 1 when the
// current frame is ready.
int32_t videoDoFrame(VideoMovie* movie);
// Copies the decoded frame into a buffer of `height` rows of `pitch` bytes with its top-left
// corner at (x, y), clipped to the buffer. 0 when copied; non-zero when nothing could be
// (no frame decoded yet, no buffer, an unknown format).
int32_t videoCopyToBuffer(VideoMovie* movie, void* pixels, int32_t pitch, int32_t height, int32_t x,
                          int32_t y, uint32_t flags);
// Moves to the next frame; at the last frame nothing changes.
void videoNextFrame(VideoMovie* movie);

// ---- sound ----
// The sound system movies play their tracks through, chosen before a movie is opened. The
// track starts with the first frame and the pictures keep to it while it plays. Without a
// sound system, or when its device cannot be had, a movie plays silently.
typedef bool (*VideoSoundOpen)(void* param);
// `open` is called with `param` and says whether it can serve; null: no sound.
bool videoSetSoundSystem(VideoSoundOpen open, void* param);
// The buffer mixer of platform/audio: `param` is a MixDevice of the caller's, or null for a
// device of each movie's own on the same output.
bool videoOpenMixSound(void* param);

// ---- writing movies (the data kit and tests) ----
// The codes that turn picture `previous` (null: all palette index 0) into `next`; both hold
// one palette index per pixel.
std::vector<uint8_t> videoEncodeFrame(const uint8_t* previous, const uint8_t* next,
                                      uint32_t pixels);
// A movie file image: the frames' codes in order, rateNum / rateDen frames a second, one
// palette of 256 {r, g, b}, and a sound track of 16-bit mono samples at soundRate (none
// when empty).
std::vector<uint8_t> videoBuildFile(uint32_t width, uint32_t height, uint16_t rateNum,
                                    uint16_t rateDen, const uint8_t palette[768],
                                    const std::vector<std::vector<uint8_t>>& frames,
                                    const std::vector<int16_t>& sound = {}, uint32_t soundRate = 0);

// The millisecond clock the pacing reads (the OS tick count unless replaced; tests).
void videoSetClock(uint32_t (*now)(void));

#endif
