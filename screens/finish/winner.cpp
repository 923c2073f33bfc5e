// The closing screens: the race winner, the champion and the did-not-finish screens show the
// player's car as it finished, in its own colours, with its damage.
#include "screens/finish/finish_local.h"

#include <stdio.h>

#include "net/net.h"

namespace {

// Puts the player's car on a closing screen and lets an Alt key sequence unlock keys that move and
// turn it. Each window's Load hands six placement numbers to LoadWith, which copies them, has
// EncacheCar hook the car view into the gfxCar widget, and then makes the window current. Tick
// posts a timer event, HandleEvent takes it as key code 9 and calls Refresh, and the redraw ends
// in DriverCarView::Draw, which reads the placement and damage held in m_view. Unload gives back
// the palette and colormap taken on the way in. The position in the key sequence is one static, so
// it carries over from window to window.
const ActionEntry kNoActions[] = {{nullptr, 0, nullptr, 0}};

enum : int32_t {
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_MULTIPLY = 106,
    VK_DIVIDE = 111,
    VK_EQUALS = 187,
    VK_MINUS = 189,
    VK_SLASH = 191,
    VK_TICK = 9,
    VK_ESC = 27,
    ALT_FLAG = 16,
    ANGLE_PER_STEP = 11650,
};

// "Finished 7th of 10", or with the reason a car that dropped out stopped.
void finishPlaceText(char* out, size_t size) {
    int32_t field = 0;
    const int32_t place = standingsRunningPlace(playerCarSlot(), &field);
    // A place of zero or less means there is nothing to report, and the empty text leaves the
    // label blank.
    if (place <= 0) {
        out[0] = 0;
        return;
    }
    // Holds the last two digits, tested before the last one so that 11 to 13 take "th". Place 12
    // gives 12 and "th"; place 22 fails that test, ends in 2 and takes "nd".
    const int32_t tens = place % 100;
    const char* suffix = tens >= 11 && tens <= 13 ? "th"
                         : place % 10 == 1        ? "st"
                         : place % 10 == 2        ? "nd"
                         : place % 10 == 3        ? "rd"
                                                  : "th";
    const RaceCar* car = raceCarAt(playerCarSlot());
    // Without a car the code counts as 0, so the text falls to the "Finished" form.
    const int32_t code = car ? carOutCode(car) : 0;
    if (code != 0)
        snprintf(out, size, "Out (%s): %d%s of %d", standingsOutText(code), place, suffix, field);
    else
        snprintf(out, size, "Finished %d%s of %d", place, suffix, field);
}

// The car-placement adjust sequence, shared by the three screens.
int32_t s_sequence = 0;

class CWinRaceWindow : public CWinWindow {
public:
    CWinRaceWindow() : CWinWindow("CWinRaceWindow", "winrace.win", "winrace.lyt") {}
    bool Load(Workspace* ws) override {
        // AdjustHeldKeys moves the first three numbers by the plain step and the last three by the
        // angle step. The angles are written as 32-bit patterns, so 0xF264F880 becomes the
        // negative number -228263808.
        static const int32_t kPlacement[6] = {234994,
                                              15040,
                                              -11692,
                                              (int32_t)0x65CA1480u,
                                              (int32_t)0xF264F880u,
                                              (int32_t)0xF986FE00u};
        // An exit request left from an earlier showing would otherwise close the screen at its
        // first timer event.
        m_fExit = 0;
        return LoadWith(ws, kPlacement);
    }
};

class CDNFWindow : public CWinWindow {
public:
    CDNFWindow() : CWinWindow("CDNFWindow", "dnf.win", "dnf.lyt") {}
    bool Load(Workspace* ws) override {
        static const int32_t kPlacement[6] = {
            196437, 9963, -1983, (int32_t)0x546B2400u, (int32_t)0xFDD40700u, (int32_t)0xFBF4B280u};
        if (!LoadWith(ws, kPlacement)) return false;
        // Where the race left the player (a layout without the label shows the car alone).
        Widget* place = nullptr;
        if (ws->GetLabel(&place, "lblPlace")) {
            char text[96];
            finishPlaceText(text, sizeof text);
            place->SetText(text);
        }
        return true;
    }
};

class CWinChampWindow : public CWinWindow {
public:
    CWinChampWindow() : CWinWindow("CWinChampWindow", "winchamp.win", "winchamp.lyt") {}
    bool Load(Workspace* ws) override {
        static const int32_t kPlacement[6] = {
            155130, 717, -7047, (int32_t)0x5D813A80u, (int32_t)0xFCCCDC00u, (int32_t)0x005FC400u};
        return LoadWith(ws, kPlacement);
    }
    // Overridden because this screen leads on to the season standings instead of going back.
    int32_t HandleEvent(UiEvent* e) override;
};

// The windows live as long as the program, and the getters below hand out pointers to them, so
// callers must not delete one.
CWinRaceWindow s_winRace;
CWinChampWindow s_winChamp;
CDNFWindow s_dnf;

} // namespace

// ---- the car view ----

void DriverCarView::Draw(int32_t) {
    // A car without its model (a missing car file) shows nothing rather than failing.
    if (!driver || !placement || !driver->GetCarObject()) return;
    // The flags and the scale are changed for this one draw and put back afterwards, so that
    // whatever draws next finds them as they were.
    const uint32_t savedFlags = renderFlags;
    const ProjectionScale savedScale = projectionScale;
    renderFlags |= 0x10;
    projectionScale.zoom = 0;
    projectionScale.scale = 0;
    static const int32_t kFlat[4] = {0, 0, 0, 0};
    Palette* outer = EnterTrackPalette();
    carDriverDraw(driver, damage, placement, 0, 0, 0, 0, 0, kFlat, 1, drawFlag);
    LeaveTrackPalette(outer);
    projectionScale = savedScale;
    renderFlags = savedFlags;
}

// ---- the shared screen ----

CWinWindow::CWinWindow(const char* className, const char* win, const char* lyt)
    : m_className(className), m_descriptor{win,     nullptr,      kNoActions,   lyt,
                                           nullptr, screenOnOpen, screenOnClose} {
    m_fPopup = 1;
}

ScreenDescriptor* CWinWindow::Descriptor() {
    return &m_descriptor;
}

// Returns false with m_colormap null when a step fails, which lets Refresh and Unload skip the
// colormap by testing the pointer.
bool CWinWindow::EncacheCar(Workspace* ws) {
    m_pWorkspace = ws;
    if (!colormapAlloc(&m_colormap) || !m_colormap) {
        m_colormap = nullptr;
        _Error("colormapAlloc() failed in CWinWindow::EncacheCar()\n");
        return false;
    }
    if (!ws || !ws->GetTrackArt(&m_pCar, "gfxCar") || !m_pCar->sprite) {
        m_pCar = nullptr;
        _Error("Find(gfxCar) failed in CWinWindow::EncacheCar()\n");
        // The colormap is taken out of use before it is freed, so the current colormap never
        // points at freed memory.
        colormapSetCurrent(nullptr);
        colormapFree(m_colormap);
        m_colormap = nullptr;
        return false;
    }
    const int32_t slot = playerCarSlot();
    // The car as it raced: in the palette of the track and its weather, not the screen's.
    m_view.LoadTrackPalette(weatherIsCloudy());
    // The view points at the window's own numbers, so a change made by AdjustHeldKeys shows at the
    // next redraw.
    m_view.placement = m_placement;
    m_view.driver = rosterDriver(slot);
    m_view.drawFlag = 1;
    TrackSprite* view = static_cast<TrackArt*>(m_pCar)->View();
    view->SetCallback(&m_view, slot);
    m_pCar->Redraw();
    view->SetScale(100);
    m_pCar->Redraw();
    view->SetCenter(0, 0);
    m_pCar->Redraw();
    view->SetAngle(0x20000000);
    m_pCar->Redraw();
    for (int32_t& w : view->userWords) w = 0;
    view->stale = 1;
    m_pCar->Redraw();
    m_fAdjust = 0;
    m_adjustStep = 512;
    return true;
}

bool CWinWindow::LoadWith(Workspace* ws, const int32_t placement[6]) {
    // Copying keeps the caller's table untouched by the adjust keys, and each Load starts again
    // from the table's numbers.
    for (int32_t i = 0; i < 6; ++i) m_placement[i] = placement[i];
    if (!EncacheCar(ws)) {
        _Error("EncacheCar() failed in %s::Load()\n", m_className);
        return false;
    }
    g_pSimWindow = this;
    Refresh();
    wmHideCursor();
    // Set last, so Tick posts no timer event before the car and the colormap are ready.
    m_fActive = 1;
    return true;
}

int32_t CWinWindow::Unload() {
    m_fActive = 0;
    wmShowCursor();
    m_view.FreeTrackPalette();
    colormapSetCurrent(nullptr);
    if (m_colormap) colormapFree(m_colormap);
    m_colormap = nullptr;
    g_pSimWindow = nullptr;
    return 1;
}

// Takes the 16 colours from the driver and the damage from the race car again at each call. A
// missing driver gives colour 0 and a missing car gives damage 0.
void CWinWindow::Refresh() {
    if (m_colormap) {
        for (int32_t i = 0; i < 16; ++i)
            colormapSetEntry(m_colormap, i,
                             m_view.driver ? (uint32_t)m_view.driver->GetPrepValue(i) : 0);
        colormapSetCurrent(m_colormap);
    }
    const RaceCar* car = raceCarAt(playerCarSlot());
    m_view.damage = car ? car->damage : 0;
    if (m_pCar) m_pCar->Redraw();
}

void CWinWindow::Tick() {
    // The tick does not leave the screen itself. It raises the flag, and CWinWindow::HandleEvent
    // acts on it at the next timer event.
    if (netRole() != NET_SINGLE && !multiFrame(3)) m_fExit = 1;
    if (m_fActive) screenPostTimerTick(0);
}

void CWinWindow::AdjustHeldKeys() {
    const int32_t s = m_adjustStep;
    // Unsigned arithmetic lets an angle wrap round where signed overflow would be undefined. At
    // the starting step of 512 one turn adds 11650 * 512 = 5964800, while a move adds 512.
    const uint32_t turn = (uint32_t)ANGLE_PER_STEP * (uint32_t)s;
    struct Pair {
        int32_t plus, minus, index;
    } const pairs[] = {{VK_UP, VK_DOWN, 0},    {VK_LEFT, VK_RIGHT, 1},
                       {VK_PRIOR, VK_NEXT, 2}, {VK_INSERT, VK_DELETE, 3},
                       {VK_HOME, VK_END, 4},   {VK_DIVIDE, VK_MULTIPLY, 5}};
    for (const Pair& p : pairs) {
        const bool angle = p.index >= 3;
        uint32_t v = (uint32_t)m_placement[p.index];
        // Both keys of a pair are tested, so holding the two together cancels out.
        if (kbdIsDown(p.plus)) v += angle ? turn : (uint32_t)s;
        if (kbdIsDown(p.minus)) v -= angle ? turn : (uint32_t)s;
        m_placement[p.index] = (int32_t)v;
    }
}

// X, Y, Z, Z, Y with Alt held takes s_sequence through 1, 2, 3 and 4, and the last Y flips
// m_fAdjust and returns it to 0. A wrong key drops it to 0, and so does an X pressed part way.
int32_t CWinWindow::AdjustSequence(int32_t key) {
    switch (key) {
    case 'X': s_sequence = s_sequence == 0 ? 1 : 0; return UI_HANDLED;
    case 'Y':
        if (s_sequence == 1) {
            s_sequence = 2;
        } else {
            if (s_sequence == 4) m_fAdjust = !m_fAdjust;
            s_sequence = 0;
        }
        return UI_HANDLED;
    case 'Z': s_sequence = s_sequence == 2 ? 3 : s_sequence == 3 ? 4 : 0; return UI_HANDLED;
    default: s_sequence = 0; return UI_NOT_HANDLED;
    }
}

// The three keys count as handled even while adjusting is off, so CWinWindow::HandleEvent does not
// take them as a key that closes the screen.
int32_t CWinWindow::SizeKeys(UiEvent* e) {
    const int32_t key = e->KeyCode();
    if (key == VK_EQUALS) {
        if (m_fAdjust) m_adjustStep *= 2;
        return UI_HANDLED;
    }
    if (key == VK_MINUS) {
        if (m_fAdjust) m_adjustStep /= 2;
        return UI_HANDLED;
    }
    if (key == VK_SLASH) return UI_HANDLED;
    return UI_NOT_HANDLED;
}

int32_t CWinWindow::HandleEvent(UiEvent* e) {
    if (!e) return UI_NOT_HANDLED;
    const bool keyPress = e->Type() == UI_EVENT_KEY;
    // The timer event has to be caught first, since input that reaches the end of this method
    // closes the screen.
    if (keyPress && e->KeyCode() == VK_TICK) {
        if (m_fAdjust) AdjustHeldKeys();
        if (m_fExit) {
            m_fExit = 0;
            onBtnExit(m_pWorkspace, nullptr, 0, 0);
        }
        Refresh();
        return UI_HANDLED;
    }
    // Keys with Alt held return before GoBack, otherwise the first letter of the sequence would
    // close the screen.
    if (keyPress && kbdHasModifiers(e->KeyFlags(), ALT_FLAG)) {
        if (AdjustSequence(e->KeyCode()) == UI_HANDLED) return UI_HANDLED;
        return CSimWindow::HandleEvent(e);
    }
    if (keyPress && SizeKeys(e) == UI_HANDLED) return UI_HANDLED;
    if (keyPress && e->KeyCode() == VK_ESC) {
        GoBack();
        return UI_HANDLED;
    }
    // A plain key breaks the sequence, so it must be typed without a gap.
    if (keyPress) s_sequence = 0;
    CSimWindow::HandleEvent(e);
    GoBack();
    return UI_HANDLED;
}

int32_t CWinChampWindow::HandleEvent(UiEvent* e) {
    if (!e) return UI_NOT_HANDLED;
    const bool keyPress = e->Type() == UI_EVENT_KEY;
    if (keyPress && e->KeyCode() == VK_TICK) {
        Refresh();
        return UI_HANDLED;
    }
    if (keyPress && kbdHasModifiers(e->KeyFlags(), ALT_FLAG)) {
        if (AdjustSequence(e->KeyCode()) == UI_HANDLED) return UI_HANDLED;
        return CSimWindow::HandleEvent(e);
    }
    // Escape goes straight to the standings, while other input is first offered to the size keys
    // and the base handler. Both ways end in the same screenReplace.
    if (!(keyPress && e->KeyCode() == VK_ESC)) {
        if (!keyPress || SizeKeys(e) != UI_HANDLED) {
            if (keyPress) s_sequence = 0;
            CSimWindow::HandleEvent(e);
        }
    }
    screenReplace(seasonStandingsWindowGet());
    return UI_HANDLED;
}

int32_t winAdjustSequencePosition(void) {
    return s_sequence;
}

void winAdjustSequenceReset(void) {
    s_sequence = 0;
}

CWinWindow* winRaceWindow(void) {
    return &s_winRace;
}
CWinWindow* winChampWindow(void) {
    return &s_winChamp;
}
CWinWindow* dnfWindow(void) {
    return &s_dnf;
}

// These getters return the same objects as the three above, seen as the base type.
CSimWindow* winRaceWindowGet(void) {
    return &s_winRace;
}
CSimWindow* winChampWindowGet(void) {
    return &s_winChamp;
}
CSimWindow* dnfWindowGet(void) {
    return &s_dnf;
}
