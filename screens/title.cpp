// The title screen: the intro movie in the layout's picture area (or a second's wait without
// one), the copyright picture when it has ended, then the main menu.
#include "screens/screens_local.h"

#include <stdio.h>
#include <string.h>

namespace {

enum { TITLE_NO_MOVIE_TICKS = 30, TITLE_AFTER_MOVIE_TICKS = 5 };

const ActionEntry kTitleActions[] = {
    {"btnExit", ACT_ACTIVATE, titleSkip, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_titleDescriptor = {
    "title.win", nullptr, kTitleActions, "title.lyt", nullptr, screenOnOpen, screenOnClose,
};

CTitleWindow s_title;

// Where a widget's sprite lies on the screen: a window's widgets are in window coordinates.
void screenOrigin(const Widget* w, int32_t* x, int32_t* y) {
    const Rect& r = w->sprite->GetRect();
    *x = r.x0;
    *y = r.y0;
    if (const SprMgr* m = w->sprite->manager; m && m->parent) {
        *x += m->rect.x0;
        *y += m->rect.y0;
    }
}

// The movie for the machine's class, from the home folder or else the CD's.
VideoMovie* openMovie(const char* name) {
    libfileChDir(homedir);
    VideoMovie* movie = g_titlePlayer.open(name, VIDEO_OPEN_PRELOAD);
    if (!movie && cdrom_dir_present && libfileChDir(cdrom_homedir))
        movie = g_titlePlayer.open(name, VIDEO_OPEN_PRELOAD);
    libfileChDir(homedir);
    return movie;
}

} // namespace

CTitleWindow* titleWindow(void) {
    return &s_title;
}

CSimWindow* titleWindowGet(void) {
    return &s_title;
}

ScreenDescriptor* CTitleWindow::Descriptor() {
    return &s_titleDescriptor;
}

bool CTitleWindow::EncacheWidgets(Workspace* workspace) {
    m_pWorkspace = workspace;
    return true;
}

bool CTitleWindow::Load(Workspace* workspace) {
    CSimWindow::Load(workspace);
    EncacheWidgets(workspace);
    CloseMovie();
    m_movieName[0] = 0;
    m_targetX = m_targetY = 0;
    m_fFinished = 1;
    m_pMirror = m_pCopyright = nullptr;
    if (!workspace || !workspace->GetTrackArt(&m_pMirror, "mirrorLeft") || !m_pMirror->sprite) {
        _Error("Find(mirrorLeft) failed in CTitleWindow::Load()\n");
        m_pMirror = nullptr;
    }
    if (!workspace || !workspace->GetStampArt(&m_pCopyright, "copyright"))
        _Error("Find(copyright) failed in CTitleWindow::Load()\n");
    m_step.owner = this;
    if (m_pMirror) static_cast<TrackSprite*>(m_pMirror->sprite)->SetCallback(&m_step, 0);
    if (m_pCopyright) m_pCopyright->Hide();

    if (screenTransition() == SCREEN_PUSH) {
        libfileChDir(homedir);
        gameLockEnter();
        snprintf(m_movieName, sizeof m_movieName, "%s", titleMovieName(g_prefs.cpu));
        // The movie's sound plays through the buffer mixer, on a device of the player's own.
        g_titlePlayer.setSoundSystem(videoOpenMixSound, nullptr);
        // Without its drawing area the movie could not be seen: the screen waits instead.
        if (g_prefs.introVideo && m_pMirror) m_pMovie = openMovie(m_movieName);
        if (m_pMovie) {
            m_fPlaying = 1;
            m_fFinished = 0;
            screenOrigin(m_pMirror, &m_targetX, &m_targetY);
            m_countdown = 0;
        } else {
            m_countdown = TITLE_NO_MOVIE_TICKS;
        }
        gameLockLeave();
        m_fReturned = 0;
    } else {
        m_fReturned = 1;
    }
    m_fExit = 0;
    m_fSkip = 0;
    if (workspace) workspace->SetIdleHook(titleScreenIdle);
    // The pointer stays: hiding it would stop mouse tracking, and btnExit could then neither
    // be clicked nor light up under the pointer.
    Refresh();
    m_fActive = 1;
    g_pSimWindow = this;
    return true;
}

int32_t CTitleWindow::Unload() {
    m_fActive = 0;
    g_pSimWindow = nullptr;
    // Leaving in the middle of the movie (the desktop closed the program) frees it too.
    gameLockEnter();
    CloseMovie();
    gameLockLeave();
    return 1;
}

void CTitleWindow::CloseMovie() {
    if (m_pMovie) g_titlePlayer.close(m_pMovie);
    m_pMovie = nullptr;
    m_fPlaying = 0;
}

void CTitleWindow::Tick() {
    if (!m_fActive) return;
    if (m_fSkip) {
        if (m_pMovie && !m_fFinished)
            DebugPrintf("Title: intro cut short at frame %u of %u\n", (unsigned)m_pMovie->frameNum,
                        (unsigned)m_pMovie->frames);
        m_countdown = TITLE_AFTER_MOVIE_TICKS;
        m_fFinished = 1;
        m_fSkip = 0;
        // A finished movie is never drawn again: closed now, its sound stops with the skip
        // instead of playing on through the five ticks.
        CloseMovie();
    }
    if (m_fReturned) return;
    if (m_countdown < -1 && m_fFinished) m_countdown = TITLE_AFTER_MOVIE_TICKS;
    if (m_countdown-- >= 2) return;
    if (!m_fFinished) return;
    CloseMovie();
    m_fExit = 1;
}

void CTitleWindow::Idle() {
    if (m_fReturned) {
        GoBack();
        return;
    }
    if (m_fExit) {
        screenPush(getMainMenuWindow());
        return;
    }
    gameLockEnter();
    if (!m_fFinished) {
        // The run loop spins without waiting for ticks; the movie paces itself.
        wmSkipTickWaits = 2;
        if (m_pMirror) m_pMirror->Redraw();
    } else if (m_pCopyright) {
        m_pCopyright->Show();
    }
    gameLockLeave();
}

void titleScreenIdle(Workspace*) {
    s_title.Idle();
}

void titleSkip(Workspace*, Widget*, intptr_t, int32_t) {
    gameLockEnter();
    s_title.m_fSkip = 1;
    gameLockLeave();
}
