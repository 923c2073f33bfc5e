// Memory frames shown in a window's client area, and the last one kept for tests.
#include "platform/os/os_local.h"

#include <new>

#include <cstring>

namespace {

constexpr int maxSide = 16384;

inline uint32_t expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
inline uint32_t expand6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

void convertRow(uint32_t* out, const uint8_t* row, int width, int format) {
    for (int x = 0; x < width; ++x) {
        if (format == OS_PIXELS_XRGB8888) {
            uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            out[x] = p & 0x00FFFFFF;
            continue;
        }
        uint16_t p;
        std::memcpy(&p, row + 2 * x, 2);
        uint32_t r, g, b;
        if (format == OS_PIXELS_RGB565) {
            r = expand5(p >> 11);
            g = expand6((p >> 5) & 0x3F);
            b = expand5(p & 0x1F);
        } else {
            r = expand5((p >> 10) & 0x1F);
            g = expand5((p >> 5) & 0x1F);
            b = expand5(p & 0x1F);
        }
        out[x] = (r << 16) | (g << 8) | b;
    }
}

} // namespace

namespace os {

bool showFrame(OsWindow* w) {
    if (!w->sdl || !w->shown || w->minimised || w->frame.empty() || !onMainThread()) return true;
    SDL_Surface* dst = SDL_GetWindowSurface(w->sdl);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(w->frame.data(), w->frameW, w->frameH, 32,
                                                          w->frameW * 4, SDL_PIXELFORMAT_RGB888);
    bool ok = dst && src;
    if (ok) {
        Viewport v = viewport(w);
        // The window surface matches the window's size; scale in case it does not.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w->sdl, &ww, &wh);
        SDL_Rect to{v.x, v.y, v.w, v.h};
        if (ww > 0 && wh > 0 && (ww != dst->w || wh != dst->h))
            to = SDL_Rect{v.x * dst->w / ww, v.y * dst->h / wh, v.w * dst->w / ww,
                          v.h * dst->h / wh};
        if (to.w != dst->w || to.h != dst->h) SDL_FillRect(dst, nullptr, 0);
        ok = SDL_BlitScaled(src, nullptr, dst, &to) == 0 && SDL_UpdateWindowSurface(w->sdl) == 0;
    }
    if (!ok && !w->presentFailLogged) {
        log("OS: cannot show the frame: %s\n", SDL_GetError());
        w->presentFailLogged = true;
    }
    if (src) SDL_FreeSurface(src);
    return ok;
}

} // namespace os

extern "C" {

bool osPresent(OsWindow* window, const void* pixels, int width, int height, int pitch, int format) {
    int bytes = format == OS_PIXELS_XRGB8888                               ? 4
                : format == OS_PIXELS_RGB565 || format == OS_PIXELS_RGB555 ? 2
                                                                           : 0;
    if (!pixels || !bytes || width <= 0 || height <= 0 || width > maxSide || height > maxSide ||
        pitch < width * bytes || !os::isLive(window))
        return false;
    // The copy of the frame is large: a failed allocation is a frame not shown, told once,
    // never an exception through the C interface.
    try {
        window->frame.resize((size_t)width * height);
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
    const uint8_t* row = static_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y, row += pitch)
        convertRow(window->frame.data() + (size_t)y * width, row, width, format);
    return os::showFrame(window);
}

bool osLastPresented(OsWindow* window, uint32_t* out, int width, int height) {
    if (!out || width <= 0 || height <= 0 || !os::isLive(window) || window->frame.empty())
        return false;
    for (int y = 0; y < height; ++y) {
        const uint32_t* src =
            window->frame.data() + (size_t)((int64_t)y * window->frameH / height) * window->frameW;
        for (int x = 0; x < width; ++x)
            out[(size_t)y * width + x] = src[(int64_t)x * window->frameW / width];
    }
    return true;
}

} // extern "C"
