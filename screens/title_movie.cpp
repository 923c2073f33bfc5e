// The title screen's movie: the player it drives and one step of the movie per redraw of
// its drawing area.
#include "screens/screens_local.h"

TitleMoviePlayer titleDefaultPlayer(void) {
    return TitleMoviePlayer{videoSetSoundSystem, videoOpen,      videoWait, videoDoFrame,
                            videoCopyToBuffer,   videoNextFrame, videoClose};
}

TitleMoviePlayer g_titlePlayer = titleDefaultPlayer();

const char* titleMovieName(int32_t cpuClass) {
    switch (cpuClass) {
    case 0: return "introl.bik";
    case 1: return "introm.bik";
    default: return "intro.bik";
    }
}

uint32_t titleCopyFormat(int32_t pixelType) {
    switch (pixelType) {
    case PIXEL_565: return VIDEO_COPY_RGB565;
    case PIXEL_1555: return VIDEO_COPY_RGB555;
    case PIXEL_8888: return VIDEO_COPY_XRGB8888;
    default: return 0;
    }
}

void TitleMovieStep::Draw(int32_t) {
    if (owner) owner->MovieStep();
}

// One frame a redraw: decode it when it is due, copy it into the back buffer (every redraw,
// since each display buffer needs it), and move on once it was due.
void CTitleWindow::MovieStep() {
    gameLockEnter();
    if (m_pMovie && !m_fFinished) {
        const int32_t early = g_titlePlayer.wait(m_pMovie);
        if (!early) g_titlePlayer.doFrame(m_pMovie);
        ScreenLock lock{};
        if (getScreenInternalLock(&lock) && lock.pixels) {
            const uint32_t format = titleCopyFormat(lock.pixelType);
            Bitmap* back = screenGetBackBuffer();
            const int32_t height = back ? bitmapHeight(back) : 0;
            // Another pixel type: no frame is drawn or advanced; btnExit still leaves.
            if (format && height > 0) {
                g_titlePlayer.copyToBuffer(m_pMovie, lock.pixels, lock.pitch, height, m_targetX,
                                           m_targetY, format | VIDEO_COPY_ALL);
                if (!early) {
                    if (m_pMovie->frameNum < m_pMovie->frames)
                        g_titlePlayer.nextFrame(m_pMovie);
                    else
                        m_fFinished = 1;
                }
            }
            freeScreenInternalLock(&lock);
        }
    }
    gameLockLeave();
}
