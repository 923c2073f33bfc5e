// Memory frames shown in a window's client area, and the last one kept for tests.
#include "platform/os/os_local.h"

#include <new>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int maxSide = 16384;

inline uint32_t expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
inline uint32_t expand6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

inline uint32_t from565(uint32_t p) {
    return expand5(p >> 11) << 16 | expand6((p >> 5) & 0x3F) << 8 | expand5(p & 0x1F);
}
inline uint32_t from555(uint32_t p) {
    return expand5((p >> 10) & 0x1F) << 16 | expand5((p >> 5) & 0x1F) << 8 | expand5(p & 0x1F);
}

#if defined(__SSE2__)
// Eight 16-bit pixels at once: a high multiply of each field in place widens it and repeats
// its top bits below, as expand5 and expand6 do (v * 33 >> 2, v * 65 >> 4).
template <bool is565> inline void convert8(uint32_t* out, const uint8_t* row) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i five = _mm_set1_epi16(0x108);
    __m128i r, g;
    if (is565) {
        r = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(int16_t(0xF800))), five);
        g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)), _mm_set1_epi16(0x2080));
    } else {
        r = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x7C00)), _mm_set1_epi16(0x210));
        g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x03E0)), _mm_set1_epi16(0x4200));
    }
    const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), five);
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(gb, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(gb, r));
}
#endif

template <bool is565>
void convert16(uint32_t* __restrict out, const uint8_t* __restrict row, int width) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= width; x += 8) convert8<is565>(out + x, row + 2 * x);
#endif
    for (; x < width; ++x) {
        uint16_t p;
        std::memcpy(&p, row + 2 * x, 2);
        out[x] = is565 ? from565(p) : from555(p);
    }
}

// One loop a format; the 16-bit ones eight pixels at a time where SSE2 is there.
void convertRow(uint32_t* __restrict out, const uint8_t* __restrict row, int width, int format) {
    if (format == OS_PIXELS_XRGB8888) {
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            out[x] = p & 0x00FFFFFF;
        }
    } else if (format == OS_PIXELS_RGB565) {
        convert16<true>(out, row, width);
    } else {
        convert16<false>(out, row, width);
    }
}

int bytesOf(int format) {
    return format == OS_PIXELS_XRGB8888                               ? 4
           : format == OS_PIXELS_RGB565 || format == OS_PIXELS_RGB555 ? 2
                                                                      : 0;
}

// One pixel of a row in its format, as XRGB.
uint32_t pixelAt(const uint8_t* row, int x, int format) {
    if (format == OS_PIXELS_XRGB8888) {
        uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        return p & 0x00FFFFFF;
    }
    uint16_t p;
    std::memcpy(&p, row + 2 * x, 2);
    return format == OS_PIXELS_RGB565 ? from565(p) : from555(p);
}

} // namespace

namespace os {

namespace {

// Where the frame goes on the window surface: the viewport, in the surface's pixels in case
// its size is not the window's.
SDL_Rect target(OsWindow* w, const SDL_Surface* dst) {
    Viewport v = viewport(w);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w->sdl, &ww, &wh);
    if (ww > 0 && wh > 0 && (ww != dst->w || wh != dst->h))
        return SDL_Rect{v.x * dst->w / ww, v.y * dst->h / wh, v.w * dst->w / ww, v.h * dst->h / wh};
    return SDL_Rect{v.x, v.y, v.w, v.h};
}

bool reportFailure(OsWindow* w, bool ok) {
    if (!ok && !w->presentFailLogged) {
        log("OS: cannot show the frame: %s\n", SDL_GetError());
        w->presentFailLogged = true;
    }
    return ok;
}

} // namespace

bool canShow(OsWindow* w) {
    return w->sdl && w->shown && !w->minimised && onMainThread();
}

SDL_Surface* directSurface(OsWindow* w) {
    if (!canShow(w)) return nullptr;
    SDL_Surface* dst = SDL_GetWindowSurface(w->sdl);
    if (!dst || dst->format->format != SDL_PIXELFORMAT_RGB888 || dst->w != w->frameW ||
        dst->h != w->frameH)
        return nullptr;
    const SDL_Rect to = target(w, dst);
    if (to.x != 0 || to.y != 0 || to.w != dst->w || to.h != dst->h) return nullptr;
    if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return nullptr;
    return dst;
}

bool showDirect(OsWindow* w, SDL_Surface* dst) {
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    return reportFailure(w, SDL_UpdateWindowSurface(w->sdl) == 0);
}

bool showFrame(OsWindow* w) {
    if (!canShow(w) || w->frame.empty()) return true;
    SDL_Surface* dst = SDL_GetWindowSurface(w->sdl);
    if (!dst) return reportFailure(w, false);
    // The window surface matches the window's size; scale in case it does not.
    SDL_Rect to = target(w, dst);
    const size_t pixels = (size_t)w->frameW * w->frameH;
    try {
        w->scaled.resize(pixels);
    } catch (const std::bad_alloc&) {
        w->scaled.clear();
        w->scaled.shrink_to_fit();
        return reportFailure(w, false);
    }
    const size_t rowBytes = (size_t)w->frameW * bytesOf(w->frameFormat);
    for (int y = 0; y < w->frameH; ++y)
        convertRow(w->scaled.data() + (size_t)y * w->frameW, w->frame.data() + y * rowBytes,
                   w->frameW, w->frameFormat);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
        w->scaled.data(), w->frameW, w->frameH, 32, w->frameW * 4, SDL_PIXELFORMAT_RGB888);
    bool ok = src != nullptr;
    if (ok) {
        // Black around the picture; the picture is drawn over the rest.
        if (to.w != dst->w || to.h != dst->h) {
            const int right = to.x + to.w, bottom = to.y + to.h;
            const SDL_Rect bars[4] = {{0, 0, dst->w, to.y},
                                      {0, bottom, dst->w, dst->h - bottom},
                                      {0, to.y, to.x, to.h},
                                      {right, to.y, dst->w - right, to.h}};
            SDL_FillRects(dst, bars, 4, 0);
        }
        ok = SDL_BlitScaled(src, nullptr, dst, &to) == 0 && SDL_UpdateWindowSurface(w->sdl) == 0;
    }
    if (src) SDL_FreeSurface(src);
    return reportFailure(w, ok);
}

} // namespace os

extern "C" {

bool osPresent(OsWindow* window, const void* pixels, int width, int height, int pitch, int format) {
    const int bytes = bytesOf(format);
    if (!pixels || !bytes || width <= 0 || height <= 0 || width > maxSide || height > maxSide ||
        pitch < width * bytes || !os::isLive(window))
        return false;
    // The copy of the frame is large: a failed allocation is a frame not shown, told once,
    // never an exception through the C interface.
    const size_t rowBytes = (size_t)width * bytes;
    try {
        window->frame.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        window->frame.clear();
        window->frame.shrink_to_fit();
        window->frameW = window->frameH = 0;
        if (!window->presentFailLogged) {
            os::log("OS: not enough memory to show a %dx%d frame\n", width, height);
            window->presentFailLogged = true;
        }
        return false;
    }
    window->frameW = width;
    window->frameH = height;
    window->frameFormat = format;
    // The frame is kept as it came; a window surface that shows it as it is gets each row
    // converted while the source row is still in the cache, without SDL's blit going over the
    // whole frame. Only a scaled window converts the kept copy.
    SDL_Surface* direct = os::directSurface(window);
    const uint8_t* row = static_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y, row += pitch) {
        std::memcpy(window->frame.data() + y * rowBytes, row, rowBytes);
        if (direct)
            convertRow(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(direct->pixels) +
                                                   (size_t)y * direct->pitch),
                       row, width, format);
    }
    return direct ? os::showDirect(window, direct) : os::showFrame(window);
}

bool osLastPresented(OsWindow* window, uint32_t* out, int width, int height) {
    if (!out || width <= 0 || height <= 0 || !os::isLive(window) || window->frame.empty())
        return false;
    const size_t rowBytes = (size_t)window->frameW * bytesOf(window->frameFormat);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src =
            window->frame.data() + (size_t)((int64_t)y * window->frameH / height) * rowBytes;
        for (int x = 0; x < width; ++x)
            out[(size_t)y * width + x] =
                pixelAt(src, (int)((int64_t)x * window->frameW / width), window->frameFormat);
    }
    return true;
}

} // extern "C"
