// Frames in memory shown in the window, and what the desktop would show.
#include "os_fixture.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using PresentTest = OsTest;

TEST_F(PresentTest, EachPixelFormatGivesTheSameColours) {
    OsWindow* w = makeWindow();
    ASSERT_TRUE(osShowWindow(w, OS_SW_NORMAL)); // also through the dummy desktop's surface
    // Pure red, green, blue, white, black, and a mid grey in each format; the 1-5-5-5 and
    // XRGB frames carry junk in their unused top bits.
    const uint32_t want[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000};
    const uint16_t rgb565[6] = {0xF800, 0x07E0, 0x001F,
                                0xFFFF, 0x0000, (16 << 11) | (33 << 5) | 16};
    const uint16_t rgb555[6] = {0xFC00, 0x83E0, 0x801F,
                                0xFFFF, 0x8000, (16 << 10) | (16 << 5) | 16};
    const uint32_t xrgb[6] = {0xABFF0000, 0x0100FF00, 0xFF0000FF,
                              0xFFFFFFFF, 0x7F000000, 0x00848484};
    struct Case {
        int format;
        const void* row;
        int bytes;
        uint32_t grey; // 5 and 6 bits widen by repeating their top bits
    } cases[] = {
        {OS_PIXELS_RGB565, rgb565, 2, 0x848684},
        {OS_PIXELS_RGB555, rgb555, 2, 0x848484},
        {OS_PIXELS_XRGB8888, xrgb, 4, 0x848484},
    };
    for (const Case& c : cases) {
        // Two rows with a padded pitch; the second row is the first reversed.
        int pitch = 6 * c.bytes + 6;
        std::vector<uint8_t> frame(2 * pitch, 0xEE);
        std::memcpy(frame.data(), c.row, 6 * c.bytes);
        for (int x = 0; x < 6; ++x)
            std::memcpy(frame.data() + pitch + x * c.bytes,
                        static_cast<const uint8_t*>(c.row) + (5 - x) * c.bytes, c.bytes);
        ASSERT_TRUE(osPresent(w, frame.data(), 6, 2, pitch, c.format)) << c.format;
        uint32_t out[12];
        ASSERT_TRUE(osLastPresented(w, out, 6, 2));
        for (int x = 0; x < 6; ++x) {
            uint32_t a = x < 5 ? want[x] : c.grey, b = x > 0 ? want[5 - x] : c.grey;
            EXPECT_EQ(out[x], a) << "format " << c.format << " pixel " << x;
            EXPECT_EQ(out[6 + x], b) << "format " << c.format << " pixel " << x;
        }
    }
}

// The 16-bit formats convert eight pixels at a time: every width up to 40, from a start off
// any alignment, against the rule pixel by pixel; a frame of the window's own size goes
// straight to the window surface and shows there the same.
TEST_F(PresentTest, EveryWidthConvertsByThePixelRule) {
    constexpr int W = 37, H = 3;
    OsWindow* w = makeWindow(OS_WS_POPUP, 0, 0, W, H);
    ASSERT_TRUE(osShowWindow(w, OS_SW_NORMAL));
    auto widen = [](uint32_t v, int bits) { return v << (8 - bits) | v >> (2 * bits - 8); };
    uint32_t seed = 5;
    for (int format : {OS_PIXELS_RGB565, OS_PIXELS_RGB555, OS_PIXELS_XRGB8888}) {
        const int bytes = format == OS_PIXELS_XRGB8888 ? 4 : 2;
        for (int width = 1; width <= 40; ++width) {
            const int pitch = width * bytes + 3;
            std::vector<uint8_t> frame(1 + size_t(pitch) * H);
            for (uint8_t& b : frame) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
            const uint8_t* pixels = frame.data() + 1;
            ASSERT_TRUE(osPresent(w, pixels, width, H, pitch, format));
            std::vector<uint32_t> out(size_t(width) * H);
            ASSERT_TRUE(osLastPresented(w, out.data(), width, H));
            SDL_Surface* shown = width == W ? SDL_GetWindowSurface(sdlOf(w)) : nullptr;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t v = 0;
                    std::memcpy(&v, pixels + y * pitch + x * bytes, bytes);
                    const uint32_t want = format == OS_PIXELS_XRGB8888 ? v & 0xFFFFFF
                                          : format == OS_PIXELS_RGB565
                                              ? widen(v >> 11, 5) << 16 |
                                                    widen(v >> 5 & 63, 6) << 8 | widen(v & 31, 5)
                                              : widen(v >> 10 & 31, 5) << 16 |
                                                    widen(v >> 5 & 31, 5) << 8 | widen(v & 31, 5);
                    ASSERT_EQ(out[size_t(y) * width + x], want)
                        << "format " << format << " width " << width << " pixel " << x << "," << y;
                    if (!shown) continue;
                    uint32_t s;
                    std::memcpy(&s, static_cast<uint8_t*>(shown->pixels) + y * shown->pitch + 4 * x,
                                4);
                    ASSERT_EQ(s & 0xFFFFFF, want) << "window surface, format " << format;
                }
        }
    }
}

TEST_F(PresentTest, FrameScalesAndBadFramesAreRefused) {
    OsWindow* w = makeWindow();
    osShowWindow(w, OS_SW_NORMAL);
    uint32_t none[1];
    EXPECT_FALSE(osLastPresented(w, none, 1, 1));
    const uint32_t frame[4] = {1, 2, 3, 4}; // 2 x 2
    ASSERT_TRUE(osPresent(w, frame, 2, 2, 8, OS_PIXELS_XRGB8888));
    uint32_t big[16];
    ASSERT_TRUE(osLastPresented(w, big, 4, 4));
    const uint32_t want[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(big[i], want[i]) << i;

    EXPECT_FALSE(osPresent(w, frame, 2, 2, 7, OS_PIXELS_XRGB8888)); // pitch too small
    EXPECT_FALSE(osPresent(w, frame, 2, 2, 8, 99));
    EXPECT_FALSE(osPresent(w, frame, 0, 2, 8, OS_PIXELS_XRGB8888));
    EXPECT_FALSE(osPresent(w, nullptr, 2, 2, 8, OS_PIXELS_XRGB8888));
    EXPECT_FALSE(osPresent(nullptr, frame, 2, 2, 8, OS_PIXELS_XRGB8888));
    ASSERT_TRUE(osLastPresented(w, big, 2, 2)); // the good frame stays
    EXPECT_EQ(big[3], 4u);

    // A desktop window larger than the client area still shows the frame.
    SDL_SetWindowSize(sdlOf(w), 700, 300);
    EXPECT_TRUE(osPresent(w, frame, 2, 2, 8, OS_PIXELS_XRGB8888));
    osDestroyWindow(w);
    EXPECT_FALSE(osLastPresented(w, big, 2, 2));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A frame too large for the memory left is refused like any other bad frame: no exception
// leaves the C interface. The child process runs with its address space nearly used up.
TEST_F(PresentTest, AFrameThereIsNoMemoryForIsRefused) {
    OsWindow* w = makeWindow();
    osShowWindow(w, OS_SW_NORMAL);
    const uint32_t frame[4] = {1, 2, 3, 4};
    ASSERT_TRUE(osPresent(w, frame, 2, 2, 8, OS_PIXELS_XRGB8888));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (64u << 20);
        const struct rlimit limit = {room, room};
        if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        // 16384 x 16384 pixels need a 1 GiB copy; the frame itself is never read.
        const bool shown = osPresent(w, frame, 16384, 16384, 16384 * 4, OS_PIXELS_XRGB8888);
        _exit(shown ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    osDestroyWindow(w);
}
#endif

} // namespace
