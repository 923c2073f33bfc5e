// The driving screen: the session driven from the cockpit or behind the car. Its tick runs
// the driving frame on the tick thread; its per-pass hook hands the frame over and updates
// what the frame shows; its 3D widgets draw the world from that copy.
#include "screens/drive/drive_window.h"

#include "net/net.h"
#include "sim/data/data.h"

#include <stdio.h>
#include <string.h>

namespace {

enum { VK_ESCAPE = 27, VK_M = 'M', VK_R = 'R', VK_S = 'S', VK_T = 'T' };
enum { MOD_SHIFT = 4, MOD_CTRL = 8 };
// BinaryAngle counts a full turn as 2^32, so 78 / 360 * 2^32 is 930576247, which is 0x37777777.
constexpr BinaryAngle COCKPIT_FIELD_OF_VIEW = 0x37777777u; // 78 degrees
constexpr int32_t DISPLAY_DELAY_MAX = 2000;
// The scene's light, from above and ahead of the car's left.
const int32_t kLightDirection[3] = {-0x5000, -0x4000, -0xE000};

// The fonts of the driving screen's labels, in the track palette.
const char* const kDriveFonts[] = {"DRVHUD", "DRVSMALL", "DRVPANEL", "DRVTITLE"};

const ActionEntry kDriveActions[] = {
    {"ChatInput", ACT_ACTIVATE, CDriveSimWindow::OnChatInput, 0},
    {nullptr, 0, nullptr, 0},
};

// By screen width (640, 800, any other 1024) and car make (1, 2, 3, any other).
const char* const kLayouts[3][4] = {
    {"driv_d2", "driv_d3", "driv_d4", "driving"},
    {"drv2_800", "drv3_800", "drv4_800", "driv800"},
    {"drv2_102", "drv3_102", "drv4_102", "driv1024"},
};

// The descriptors point into the win and lyt arrays beside them, so the object must stay in place
// as long as a screen uses one; a copy would still point at the first object's names. The longest
// base name has 8 characters, which with the extension and the terminator makes 13 of the 16
// bytes.
struct Descriptors {
    char win[3][4][16], lyt[3][4][16];
    ScreenDescriptor d[3][4];
    Descriptors() {
        for (int32_t w = 0; w < 3; ++w)
            for (int32_t m = 0; m < 4; ++m) {
                snprintf(win[w][m], sizeof win[w][m], "%s.win", kLayouts[w][m]);
                snprintf(lyt[w][m], sizeof lyt[w][m], "%s.lyt", kLayouts[w][m]);
                d[w][m] = ScreenDescriptor{win[w][m], nullptr,      kDriveActions, lyt[w][m],
                                           nullptr,   screenOnOpen, screenOnClose};
            }
    }
} s_descriptors;

int32_t widthRow(int32_t screenWidth) {
    return screenWidth == 640 ? 0 : (screenWidth == 1024 ? 2 : 1);
}

// Makes 1 to 3 give columns 0 to 2; zero, a negative or a larger make falls to column 3, so the
// index stays inside the tables.
int32_t makeColumn(int32_t make) {
    return make >= 1 && make <= 3 ? make - 1 : 3;
}

CDriveSimWindow s_drive;
// While false, the next active Tick calls driveSyncPhase() once before its frame. Load and Unload
// leave it alone, so a new sync after the first needs driveWindowPhaseResync().
bool s_phaseSynced = false;

// A widget's rectangle: its record's own size, else its picture's.
Rect recordRect(const Widget* w) {
    const LayoutRecord* r = w->record;
    int32_t width = r->Width(), height = r->Height();
    // One missing dimension is enough to take both from the picture, while the position still
    // comes from the record. A record at (10, 20) sized 0 by 30 with a 64 by 48 picture gives (10,
    // 20, 74, 68).
    if ((width <= 0 || height <= 0) && w->sprite) {
        width = w->sprite->GetRect().Width();
        height = w->sprite->GetRect().Height();
    }
    return Rect(r->X(), r->Y(), r->X() + width, r->Y() + height);
}

void driveFrameHook(Workspace*) {
    s_drive.DrawFrame();
}

bool networkRace(void) {
    return netRole() != NET_SINGLE;
}

bool practiceOrWarmup(void) {
    const int32_t kind = sessionCurKind();
    return kind == 2 || kind == 3;
}

} // namespace

// ---- the draw callbacks ----

void DriveView3d::Draw(int32_t) {
    // The player's antialiasing option holds for the world alone. It is forced back on afterwards,
    // not restored to an earlier value, so that later drawing does not inherit the option.
    setFxAAEnabled(g_gameOptions.antialias != 0);
    drivePushCameraView();
    setFxAAEnabled(true);
    gfxCountFrame();
}

void DriveMirrors::Draw(int32_t) {
    setFxAAEnabled(g_gameOptions.antialias != 0);
    mirrorListDraw(activeClipper);
    // Drawn after the mirrors, because it has to cover them. The special bitmap exists only when
    // MakeMidSpecial succeeded, and the chase view has no use for it.
    if (owner && owner->m_pMidSpecial && owner->m_fMidPresent && driveViewIsCockpit())
        bitmapDrawSpecial(screenGetBackBuffer(), owner->m_pMidSpecial);
    setFxAAEnabled(true);
}

// ---- the screen ----

CDriveSimWindow* driveWindow(void) {
    return &s_drive;
}

CSimWindow* driveWindowGet(void) {
    return &s_drive;
}

void driveWindowPhaseResync(void) {
    s_phaseSynced = false;
}

CCockpitSimWindow* cockpitWindow(void) {
    return &s_drive.m_DialsWidgetGroup;
}

// At a width of 1024 with make 2 this takes row 2 and column 1, "drv3_102"; at 800 with make 0 it
// takes row 1 and column 3, "driv800".
const char* driveLayoutName(int32_t screenWidth, int32_t make) {
    return kLayouts[widthRow(screenWidth)][makeColumn(make)];
}

bool driveViewIsCockpit(void) {
    return !chaseViewIsOn();
}

int32_t driveDisplayDelay(void) {
    int32_t& d = g_prefs.displayDelay;
    d = d < 0 ? 0 : (d > DISPLAY_DELAY_MAX ? DISPLAY_DELAY_MAX : d);
    return d;
}

bool driveWindowChatActive(void) {
    Widget* input = s_drive.m_pChatInput;
    return input && input->hasFocus;
}

void driveWindowSetCautionLabel(int32_t replayMode, int32_t frameCounter) {
    s_drive.UpdatePausedLabel(replayMode, frameCounter);
}

CDriveSimWindow::CDriveSimWindow() {
    // A draw callback receives just a number, so the owner pointer is how the mirrors reach the
    // window's centre piece.
    m_view.owner = this;
    m_mirrors.owner = this;
}

// Chosen anew on each call from the current screen width and the make of the player's car, so the
// answer can change when either does.
ScreenDescriptor* CDriveSimWindow::Descriptor() {
    return &s_descriptors
                .d[widthRow(g_gameOptions.screenWidth)][makeColumn(rosterMake(playerCarSlot()))];
}

// The fonts are loaded before the base class shows the screen and removed once it returns,
// whatever its result. A font that fails to load is reported, and the screen is still tried.
bool CDriveSimWindow::Show() {
    for (const char* f : kDriveFonts)
        if (!fontLoad(f)) _Error("Unable to load font %s for the driving screen\n", f);
    const bool shown = CSimWindow::Show();
    for (const char* f : kDriveFonts) fontRemove(f);
    return shown;
}

// Each entry pairs a widget name with the member to fill and the getter for its kind, so a new
// required widget needs just one more row.
bool CDriveSimWindow::FindWidgets(Workspace* ws) {
    struct Find {
        const char* name;
        Widget** out;
        bool (Workspace::*get)(Widget**, const char*);
    };
    const Find finds[] = {
        {"incar", &m_pInCar, &Workspace::GetSimpleBoss},
        {"f10", &m_pF10, &Workspace::GetSimpleBoss},
        {"valPosition", &m_pPosition, &Workspace::GetLabel},
        {"valRpms", &m_pRpms, &Workspace::GetLabel},
        {"valMPH", &m_pMph, &Workspace::GetLabel},
        {"valGear", &m_pGear, &Workspace::GetLabel},
        {"valPitTimer", &m_pPitTimer, &Workspace::GetLabel},
        {"gfxMirror", &m_pMirror, &Workspace::GetTrackArt},
        {"mirrorLeft", &m_pMirrorLeft, &Workspace::GetTrackArt},
        {"mirrorCenter", &m_pMirrorCentre, &Workspace::GetTrackArt},
        {"mirrorRight", &m_pMirrorRight, &Workspace::GetTrackArt},
        {"gfxFlag", &m_pFlag, &Workspace::GetStampArt},
    };
    // The first missing widget ends the search and fails the load; the members of the rows after
    // it are not filled.
    for (const Find& f : finds) {
        if (!(ws->*f.get)(f.out, f.name)) {
            _Error("Find(%s) failed in CDriveSimWindow::Load()%s", f.name,
                   f.out == &m_pFlag ? "\n" : "\n");
            return false;
        }
    }
    if (m_pMirror->sprite) static_cast<TrackArt*>(m_pMirror)->View()->SetCallback(&m_mirrors, 0);
    return true;
}

// Each step needs those before it: the widgets are found before the views, mirrors and gauges that
// use them are set up, and m_fActive is set near the end because Tick and DrawFrame do nothing
// while it is 0.
bool CDriveSimWindow::Load(Workspace* workspace) {
    m_pWorkspace = workspace;
    // A request left from an earlier drive would otherwise close the screen in its first
    // DrawFrame.
    driveSetLeaveRequested(false);
    if (!CSimWindow::Load(workspace)) return false;
    // The chat line takes the keys only once T opens it.
    static_cast<Dialog*>(workspace)->SetFocus(nullptr);
    static_cast<Dialog*>(workspace)->savedFocus = nullptr;
    if (m_pChatInput && !networkRace()) m_pChatInput->Hide();
    // This label is optional: when it is missing the failure is reported and loading goes on,
    // unlike the views below.
    m_pPaused = nullptr;
    if (!workspace->GetLabel(&m_pPaused, "lblPaused"))
        _Error("Find(lblPaused) failed in CDriveSimWindow::Load().\n");
    else
        m_pPaused->Hide();
    m_pMidSpecial = nullptr;
    m_fMidPresent = 0;
    m_pMid = nullptr;
    workspace->GetStampArt(&m_pMid, "mid");
    // A view widget without a sprite counts as missing, since the lines below use its TrackSprite
    // unchecked.
    if (!workspace->GetTrackArt(&m_pInCarView, "gfxInCar") || !m_pInCarView->sprite) {
        _Error("Find(gfxInCar) failed in CDriveSimWindow::Load()\n");
        return false;
    }
    TrackSprite* inCar = static_cast<TrackArt*>(m_pInCarView)->View();
    inCar->SetCallback(&m_view, 0);
    inCar->SetCenter(0, 5);
    inCar->SetAngle(COCKPIT_FIELD_OF_VIEW);
    inCar->SetScale(screenAspectPercent());
    for (int32_t i = 0; i < 3; ++i) inCar->userWords[i] = kLightDirection[i];
    if (!workspace->GetTrackArt(&m_pOutsideView, "gfxOutside") || !m_pOutsideView->sprite) {
        _Error("Find(gfxOutside) failed in CDriveSimWindow::Load()\n");
        return false;
    }
    // It shares the cockpit view's callback and light, but gets its angle in ApplyViewMode,
    // because that depends on the chase view chosen.
    TrackSprite* outside = static_cast<TrackArt*>(m_pOutsideView)->View();
    outside->SetCallback(&m_view, 0);
    for (int32_t i = 0; i < 3; ++i) outside->userWords[i] = kLightDirection[i];
    if (!FindWidgets(workspace)) return false;
    // From here on the flag code holds this widget, so each failing return below must release it
    // with flagsUnsetWidget.
    flagsSetWidget(m_pFlag);
    flagsShow(0, 0);
    m_pSystemMsg = nullptr;
    if (!workspace->GetLabel(&m_pSystemMsg, "systemMsg")) {
        _Error("Find(systemMsg) failed in CDriveSimWindow::Load()\n");
        flagsUnsetWidget(m_pFlag);
        return false;
    }
    int32_t width = 0, height = 0;
    workspace->GetSize(&width, &height);
    // Records whether this load switched the display, so that Unload ends only a switch made here.
    // The player's delay, 0 to 2000 ms, is waited out only after a switch.
    m_fDisplaySwitched = 0;
    if (screenBeginForView(width, height)) {
        m_fDisplaySwitched = 1;
        osSleep(uint32_t(driveDisplayDelay()));
    }
    sprMgrNextPage(0);
    if (!m_DialsWidgetGroup.Load(workspace)) {
        _Error("m_DialsWidgetGroup.Load() failed\n");
        flagsUnsetWidget(m_pFlag);
        return false;
    }
    UsePalette();
    if (m_pMid) MakeMidSpecial();
    // A joystick that drives nothing yet is told about once a run, at the first drive.
    static bool s_noticeShown = false;
    m_noticeUntil = 0;
    // The flag is set only when the notice really shows, so a drive that had nothing to tell
    // leaves it possible for a later one. Once it is set, controlsSetUpNotice() is no longer
    // asked.
    if (!s_noticeShown && controlsSetUpNotice()) {
        s_noticeShown = true;
        m_noticeUntil = osTickCount() + 12000;
    }
    // Zero stands for no distance to put back, which Restart checks before it sets the laps.
    m_raceLapsAtStart = sessionCurKind() == 5 ? raceTotalLaps() : 0;
    replayStartRecording();
    driveSessionBegin();
    ApplyViewMode();
    cockpitGaugesReset();
    LayoutMirrors();
    m_fActive = 1;
    g_pSimWindow = this;
    wmHideCursor();
    workspace->SetIdleHook(driveFrameHook);
    sprMgrDirtyAllPages();
    sprMgrSetDirtyPages(10);
    return true;
}

// The track's palette for the screen and for the 3D world's flat colours (its textures take
// theirs from the conversion palette the track load set).
void CDriveSimWindow::UsePalette() {
    // The picture names below carry no path, so the directory has to be set first.
    trackChDir();
    LoadPaletteImage(weatherIsCloudy() ? "cloudy.pcx" : "sunny.pcx");
    ScreenDescriptor* d = Descriptor();
    if (d && d->description && d->description->palette)
        paletteSetCurrent(d->description->palette, 0, 256);
}

// Turns the centre piece into a special bitmap for the back buffer and hides its widget, leaving
// the painting to DriveMirrors::Draw. Either early return keeps m_fMidPresent at 0, and the
// mirrors are then drawn with nothing over them.
void CDriveSimWindow::MakeMidSpecial() {
    Bitmap* picture = static_cast<StampArt*>(m_pMid)->GetPicture();
    if (!picture) return;
    const Rect r = recordRect(m_pMid);
    m_pMidSpecial = bitmapCreateSpecial(picture, screenGetBackBuffer(), r.x0, r.y0);
    if (!m_pMidSpecial) return;
    m_fMidPresent = 1;
    m_pMid->Hide();
}

// Passes the left, centre and right mirrors in that order, each as x0, y0, x1, y1. A mirror whose
// record has no size takes that of its picture.
void CDriveSimWindow::LayoutMirrors() {
    int32_t rects[3][4];
    Widget* mirrors[3] = {m_pMirrorLeft, m_pMirrorCentre, m_pMirrorRight};
    for (int32_t i = 0; i < 3; ++i) {
        const Rect r = recordRect(mirrors[i]);
        rects[i][0] = r.x0, rects[i][1] = r.y0, rects[i][2] = r.x1, rects[i][3] = r.y1;
    }
    mirrorListLayout(rects[0], rects[1], rects[2]);
}

int32_t CDriveSimWindow::Unload() {
    // Cleared before anything is torn down, so that a Tick or DrawFrame starting later returns at
    // once.
    m_fActive = 0;
    g_pSimWindow = nullptr;
    driveSessionEnd();
    m_DialsWidgetGroup.Unload();
    if (m_pFlag) flagsUnsetWidget(m_pFlag);
    if (m_pMidSpecial) bitmapFreeSpecial(m_pMidSpecial);
    m_pMidSpecial = nullptr;
    m_fMidPresent = 0;
    wmShowCursor();
    if (m_fDisplaySwitched) {
        screenEnd();
        sprMgrNextPage(0);
        m_fDisplaySwitched = 0;
    }
    rulesAmbience();
    // This runs however the screen is closed, while DrawFrame resets the car only when a leave was
    // requested.
    if (networkRace() && practiceOrWarmup()) playerCarResetToStall(false);
    const int32_t axis = controllerDeviceIndex();
    // Force and spring are set to zero so that the stick does not keep pushing after the drive. A
    // device index below 0 skips this.
    if (g_gameOptions.joystickDriver && axis >= 0 && joyportAxisHasForce(axis)) {
        joyportSetForce(axis, 0);
        joyportSetSpring(axis, 0, 0, 0);
    }
    if (g_prefs.vibeOn) vibeChairReset();
    // With the pointer cleared, a second Unload does not release the flag widget again.
    m_pFlag = nullptr;
    return 1;
}

void CDriveSimWindow::Tick() {
    if (!m_fActive) return;
    if (!s_phaseSynced) {
        driveSyncPhase();
        s_phaseSynced = true;
    }
    driveSessionFrame();
    // Only the view that is up is asked to redraw, and the mirrors only with the cockpit and while
    // they are active.
    if (driveViewIsCockpit()) {
        m_pInCarView->Redraw();
        if (mirrorsActive()) m_pMirror->Redraw();
    } else {
        m_pOutsideView->Redraw();
    }
    m_DialsWidgetGroup.Tick();
    blackboxPageTick();
}

void CDriveSimWindow::DrawFrame() {
    if (!m_fActive) {
        DebugPrintf("DRIVING UPDATEFG CALLED - INACTIVE\n");
        return;
    }
    // Leaving is carried out here, not in HandleEvent, which merely sets the request. The branch
    // returns before the foreground frame, so a screen on its way out updates nothing more.
    if (driveLeaveRequested()) {
        kbdClearPressed();
        if (raceOverCheck()) {
            const int32_t* order = runningOrderSlots();
            // Slot order[0] is the leader: with the player in slot 7, an order starting 7, 3 opens
            // the win window and one starting 3, 7 the other. If there is no such window, the
            // screen just goes back.
            CSimWindow* next = order[0] == playerCarSlot() ? winRaceWindowGet() : dnfWindowGet();
            if (next)
                screenReplace(next);
            else
                GoBack();
        } else {
            if (practiceOrWarmup()) playerCarResetToStall(false);
            GoBack();
        }
        sprMgrSetDirtyPages(3);
        return;
    }
    driveForegroundFrame();
    flagWidgetsUpdate();
    UpdateSystemMessage();
    m_DialsWidgetGroup.UpdateLamps();
    if (!driveViewIsCockpit()) UpdateHud();
    UpdatePitTimer();
}

// Sets the widgets of both views each time, so it can be called again in any state. Load calls it
// once the gauges are loaded, and F10 after the view has changed.
void CDriveSimWindow::ApplyViewMode() {
    if (driveViewIsCockpit()) {
        m_pF10->Hide();
        m_pInCar->Show();
        m_pInCarView->Show();
        m_pOutsideView->Hide();
        // Comes after m_pInCar is shown, since the centre piece is painted by DriveMirrors and not
        // by its own widget.
        if (m_pMid) m_pMid->Hide();
        m_DialsWidgetGroup.ShowGauges();
        blackboxPlaceCockpit();
        mirrorsSetActive(true);
        m_pMirror->Show();
    } else {
        m_pF10->Show();
        m_pInCar->Hide();
        m_pInCarView->Hide();
        m_pMirror->Hide();
        m_pOutsideView->Show();
        m_DialsWidgetGroup.HideGauges();
        blackboxPlaceChase();
        TrackSprite* outside = static_cast<TrackArt*>(m_pOutsideView)->View();
        // The field of view belongs to the current chase view, so it is set again on each change.
        outside->SetAngle(chaseViewFieldOfView());
        m_pOutsideView->Redraw();
    }
}

int32_t CDriveSimWindow::HandleEvent(UiEvent* e) {
    if (blackboxHandleKey(e)) DebugPrintf("Blackbox processed the event!\n");
    if (!e || e->Type() != UI_EVENT_KEY) return CSimWindow::HandleEvent(e);
    const int32_t key = e->KeyCode(), mods = e->KeyFlags();
    // In a network session, function keys pressed with Ctrl are not used here and go on to
    // CSimWindow::HandleEvent.
    const bool ctrlInNetwork = networkRace() && (mods & MOD_CTRL);
    if (key == VK_ESCAPE) {
        driveSetLeaveRequested(true);
    } else if (key == VK_M) {
        // Any nonzero mode turns to 0 and 0 turns to 1, so a stored 2 becomes 0.
        g_gameOptions.mirrorMode = int16_t(1 - (g_gameOptions.mirrorMode != 0 ? 1 : 0));
    } else if (key == VK_R && (mods & MOD_SHIFT) && !driveIsReplayMode()) {
        Restart();
    } else if (key == VK_S) {
        speedGearToggle();
    } else if (key == VK_T && networkRace() && m_pChatInput) {
        // Pressed keys are dropped when the chat line opens and again when OnChatInput closes it,
        // so that driving and typing do not leak into each other.
        kbdClearPressed();
        m_pChatInput->SetText("");
        static_cast<Dialog*>(m_pWorkspace)->SetFocus(m_pChatInput);
    } else if (key >= OS_VK_F1 && key < OS_VK_F10 && !ctrlInNetwork) {
        gameLockEnter();
        // F1 gives panel 1 and F9 panel 9. The game lock is held because the tick thread works on
        // the pages too.
        blackboxSelectPanel(key - OS_VK_F1 + 1);
        gameLockLeave();
    } else if (key == OS_VK_F10 && !ctrlInNetwork) {
        // The cycle must come first, as ApplyViewMode reads the view it selects.
        chaseViewCycle();
        ApplyViewMode();
    } else {
        return CSimWindow::HandleEvent(e);
    }
    return UI_HANDLED;
}

// Alone, the whole session restarts, with the race distance put back beforehand so that the new
// race starts with it. In a network practice or warm-up only the player's car returns to its stall
// and the host is told; in other network sessions nothing happens.
void CDriveSimWindow::Restart() {
    gameLockEnter();
    if (!networkRace()) {
        if (sessionCurKind() == 5 && m_raceLapsAtStart != 0) raceLapsSet(m_raceLapsAtStart);
        driveRestartSession();
    } else if (practiceOrWarmup()) {
        playerCarResetToStall(true);
        multiSendEventToHost(33, 0);
    }
    gameLockLeave();
}

void CDriveSimWindow::OnChatInput(Workspace*, Widget* widget, intptr_t, int32_t) {
    if (!widget) return;
    char line[256], shown[256];
    // The text is copied before SetText("") clears it; anything beyond 255 characters is cut off.
    snprintf(line, sizeof line, "%s", widget->GetText());
    // The player's own echo shows the masked copy, while chatInput receives the line as typed.
    chatMaskForEcho(shown, sizeof shown, line);
    ChatPut(shown, 3);
    chatInput(-1, line);
    widget->SetText("");
    // Giving up the focus ends typing, so T has to open the line again for the next message.
    if (Workspace* ws = s_drive.m_pWorkspace) static_cast<Dialog*>(ws)->SetFocus(nullptr);
    kbdClearPressed();
}
