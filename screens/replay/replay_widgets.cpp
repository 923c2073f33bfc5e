// The replay widget set: the 3D replay view, the tape position, speed and lap labels, the
// camera and driver lists, the information panels and the tape commands, shared by the
// replay screen and the weekend hub. Handlers on the main thread only set a pending command;
// the next tick runs it under the game lock.
#include "screens/replay/replay_local.h"

#include "ui/ui_widgets.h"

#include <stdio.h>
#include <string.h>

#include "core/core_text.h"
#include "net/net.h"
#include "sound/sound.h"

namespace {

constexpr int32_t VKR_ENTER = 0x0D, VKR_SHIFT = 0x10, VKR_SPACE = 0x20, VKR_END = 0x23,
                  VKR_HOME = 0x24, VKR_COMMA = 0xBC, VKR_PERIOD = 0xBE, VKR_ESCAPE = 27;
constexpr BinaryAngle VIEW_ANGLE = 0x37777777u;

// Indexed by the panel mode, 0 to 4. There is one title more than there are panels, because the
// last two modes share a table.
const char* const kPanelTitles[5] = {"Event Rules", "Player List", "Leaderboard", "Last Lap",
                                     "Best Lap"};

// A text that fits its label's width: in the label's font, else in the narrow face of the
// same size, else cut at a blank with "..." after it (a season race's "event at track" runs
// past the session panel's edge). A single word too wide stays whole.
constexpr const char* kNarrowFont = "HELV12N";

void setFitted(Widget* label, const char* text) {
    TextSprite* sprite = label ? dynamic_cast<TextSprite*>(label->sprite) : nullptr;
    const char* own = label && label->record ? label->record->FontName() : nullptr;
    const Font* font = own ? fontFind(own) : nullptr;
    const int32_t room = label && label->record ? label->record->Width() : 0;
    // An earlier text may have left the sprite in the narrow face, so the label's own font is put
    // back before measuring.
    if (sprite && own) sprite->SetFont(own);
    // A label without a known font or a width cannot be measured and takes the text as it is.
    if (!font || room <= 0 || fontTextWidthOf(font, text) <= room) {
        label->SetText(text);
        return;
    }
    const Font* narrow = fontFind(kNarrowFont);
    if (sprite && narrow && fontTextWidthOf(narrow, text) <= room) {
        sprite->SetFont(kNarrowFont);
        label->SetText(text);
        return;
    }
    char fitted[96];
    snprintf(fitted, sizeof fitted, "%s", text);
    // Each pass cuts at the last blank and so drops one word: "Spring 500 at Long Track" is tried
    // as "Spring 500 at Long..." and then "Spring 500 at...". The test against the start keeps a
    // leading blank from leaving just the dots.
    for (char* blank = strrchr(fitted, ' '); blank && blank > fitted;
         blank = strrchr(fitted, ' ')) {
        *blank = 0;
        // Larger than fitted by the room the three dots need.
        char shorter[100];
        snprintf(shorter, sizeof shorter, "%s...", fitted);
        if (fontTextWidthOf(font, shorter) <= room) {
            label->SetText(shorter);
            return;
        }
    }
    label->SetText(text);
}

void setShown(Widget* w, bool on) {
    if (!w) return;
    if (on)
        w->Show();
    else
        w->Hide();
}

} // namespace

void ReplayViewDraw::Draw(int32_t) {
    // The player's antialias option holds for the 3D view alone; it is switched on again after the
    // render for whatever is drawn next.
    const bool aa = g_gameOptions.antialias != 0;
    if (g_rasterProcs.setFxAAEnabled) setFxAAEnabled(aa);
    // The track's palette is in force just around the render. Each Enter needs its Leave with the
    // palette it returned, or later drawing would use the track's colours.
    Palette* outer = EnterTrackPalette();
    replayRender();
    LeaveTrackPalette(outer);
    if (g_rasterProcs.setFxAAEnabled) setFxAAEnabled(true);
}

bool TrackPaletteView::LoadTrackPalette(bool cloudy) {
    // The old palette goes first, so a failure further down leaves none and not that of another
    // track.
    FreeTrackPalette();
    // The file names below carry no folder: they are looked up where trackChDir has gone, so the
    // current track must be set before this is called.
    if (!g_rasterProcs.paletteLoad || !trackChDir()) return false;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, cloudy ? "cloudy.pcx" : "sunny.pcx")) return false;
    Palette* p = nullptr;
    const bool ok = paletteLoad(&p, f) && p;
    libfileClose(f);
    if (!ok) {
        _Error("Unable to load the track palette for the replay view\n");
        return false;
    }
    m_track = p;
    return true;
}

// Clearing the pointer makes a second call do nothing, which matters because both LoadTrackPalette
// and Unload come here.
void TrackPaletteView::FreeTrackPalette() {
    if (m_track && g_rasterProcs.paletteUnload) paletteUnload(m_track);
    m_track = nullptr;
}

// At 15 frames a second an hour is 54000 frames and a minute 900. Frame 13537 gives 15 minutes,
// 902 % 60 = 2 seconds and 7 frames over, 700 / 15 = 46 hundredths: "0:15:02.46". Negative frames
// show as zero.
void replayTapeText(char* out, size_t size, int32_t f) {
    if (f < 0) f = 0;
    snprintf(out, size, "%01d:%02d:%02d.%02d", f / 54000, f / 900 % 60, f / 15 % 60,
             (f % 15) * 100 / 15);
}

// A speed of zero or less gives an empty text, so the label goes blank for a standing car.
void replaySpeedText(char* out, size_t size, int32_t speed) {
    if (speed <= 0) {
        out[0] = 0;
        return;
    }
    char text[32];
    snprintf(text, sizeof text, msgText(618), speed / 586);
    // Filled with blanks on the right to at least seven characters.
    snprintf(out, size, "%-7s", text);
}

// Takes the laps done and shows the lap being run. In a race of 200 laps, 0 done shows lap 1, 199
// shows 200, and 200 still shows 200 because the count stops at the race's length. Kinds 1 to 4
// have no total, and the pace car gets its own text in place of a lap.
void replayLapText(char* out, size_t size, int32_t kind, int32_t lap, int32_t raceLaps,
                   bool paceCar) {
    // A car ahead of the line at the start counts one lap more to go until it first crosses.
    // Every session counts the lap being run, from 1, as the driving screen does; testing and
    // the warm-up are practice (the race's laps are not theirs).
    if (lap < 0) lap = 0;
    if (kind == 1 || kind == 2 || kind == 3)
        snprintf(out, size, msgText(619), lap + 1);
    else if (kind == 4)
        snprintf(out, size, msgText(620), lap + 1);
    else if (paceCar)
        snprintf(out, size, "%s", msgText(621));
    else // the lap being run, as the driving screen counts it: one more than those done
        snprintf(out, size, msgText(543), lap < raceLaps ? lap + 1 : raceLaps, raceLaps);
}

// A widget not found leaves a null pointer and a log line with its name and the caller's; the null
// is what later checks such as the one in Refresh go by.
bool ReplayWidgets::Find(Workspace* ws, bool (Workspace::*get)(Widget**, const char*), Widget** out,
                         const char* name) {
    if (ws && (ws->*get)(out, name)) return true;
    *out = nullptr;
    _Error("Find(%s) failed in %s\n", name, m_owner);
    return false;
}

bool ReplayWidgets::Load(Workspace* ws, const char* owner) {
    // Set before the first Find, which puts it in its log line.
    m_owner = owner;
    m_ws = ws;
    using W = Workspace;
    // The chain stops at the first widget missing, so the ones after it are not looked up and the
    // log names just that one.
    const bool found = Find(ws, &W::GetLabel, &m_txtDamage, "txtDamage") &&
                       Find(ws, &W::GetTrackArt, &m_gfxReplay, "gfxReplay") &&
                       Find(ws, &W::GetLabel, &m_lblCurrLap, "lbl_CurrLap") &&
                       Find(ws, &W::GetLabel, &m_lblSpeed, "lblspeed") &&
                       Find(ws, &W::GetTrackArt, &m_gfxFull, "gfxFullHires") &&
                       Find(ws, &W::GetStampArt, &m_gfxFlag, "gfxFlag") &&
                       Find(ws, &W::GetLabel, &m_txtSession, "txtSession") &&
                       Find(ws, &W::GetLabel, &m_txtEvent, "txtEvent") &&
                       Find(ws, &W::GetLabel, &m_txtDistance, "txtDistance") &&
                       Find(ws, &W::GetLabel, &m_lblLaps, "lblLaps") &&
                       Find(ws, &W::GetLabel, &m_lblMode, "lblMode") &&
                       Find(ws, &W::GetLabel, &m_lblMode2, "lblMode2") &&
                       Find(ws, &W::GetSimpleBoss, &m_panels[0], "EventRls") &&
                       Find(ws, &W::GetSimpleBoss, &m_panels[1], "PlayrLst") &&
                       Find(ws, &W::GetSimpleBoss, &m_panels[2], "PStand") &&
                       Find(ws, &W::GetSimpleBoss, &m_panels[3], "RStand") &&
                       Find(ws, &W::GetLabel, &m_txtNumOpps, "txtNumOpps") &&
                       Find(ws, &W::GetMixedButton, &m_chkAllowAI, "chkAllowAI") &&
                       Find(ws, &W::GetLabel, &m_txtOppStrength, "txtOppStrength") &&
                       Find(ws, &W::GetLabel, &m_txtDrivMode, "txtDrivMode") &&
                       Find(ws, &W::GetMixedButton, &m_chkPaceLap, "chkPaceLap") &&
                       Find(ws, &W::GetMixedButton, &m_chkYellows, "chkYellows") &&
                       Find(ws, &W::GetMixedButton, &m_chkDoubleFile, "chkDoubleFile") &&
                       Find(ws, &W::GetMixedButton, &m_chkBreakdown, "chkBreakdown") &&
                       Find(ws, &W::GetMixedButton, &m_chkFixedSetup, "chkFixedSetup") &&
                       Find(ws, &W::GetLabel, &m_lblWeather, "lblWeather") &&
                       Find(ws, &W::GetTable, &m_tblPStand, "tblPStand") &&
                       Find(ws, &W::GetTable, &m_tblRStand, "tblRStand") &&
                       Find(ws, &W::GetListbox, &m_lstDriver, "lstDriver") &&
                       Find(ws, &W::GetListbox, &m_lstCamera, "lstCamera") &&
                       Find(ws, &W::GetLabel, &m_lblTrackTime, "lbl_TrackTime");
    // These three are fetched outside the chain. The inset background is still required, while the
    // cut mark and the strength label may be missing: their users check for null.
    m_insetBg = ws ? ws->FindWidget("insetBg") : nullptr;
    m_lblCutMark = ws ? ws->FindWidget("lblCutMark") : nullptr;
    m_lblOppStrength = ws ? ws->FindWidget("lblOppStrength") : nullptr;
    if (!found || !m_insetBg) {
        if (found) _Error("Find(insetBg) failed in %s\n", m_owner);
        _Error("Could not encache rHelp widgets");
        return false;
    }
    // The texts over the moving picture are shadowed, as the game's other overlays are
    // backed, to stand out from a bright sky.
    for (Widget* w : {m_lblCurrLap, m_lblSpeed, m_lblTrackTime, m_lblCutMark})
        if (Label* l = dynamic_cast<Label*>(w))
            if (TextSprite* t = l->Text()) t->SetShadow("Shadow");
    if (!Fill()) {
        _Error("Could not encache replay widgets");
        return false;
    }
    UseTrackPalette();
    return true;
}

// The palette of the replay's track and weather (the tape's when one is loaded).
void ReplayWidgets::UseTrackPalette() {
    const bool cloudy = replayPresent() ? g_replay.header.cloudy != 0 : weatherIsCloudy();
    m_draw.LoadTrackPalette(cloudy);
}

void ReplayWidgets::FillDrivers() {
    Listbox* list = static_cast<Listbox*>(m_lstDriver);
    list->Clear();
    const ReplayHeader& h = g_replay.header;
    // The count is read from the replay's header and limits the loop to the 44 slots of the car
    // table.
    const int32_t cars = h.carCount < 0 ? 0 : h.carCount > 44 ? 44 : h.carCount;
    for (int32_t s = 0; s < cars; ++s) {
        char number[8], line[64], name[32];
        carNumberText(number, h.cars[s].number);
        // At most 31 bytes are taken and the end is set by hand, so the text ends even if the
        // field fills its whole length.
        memcpy(name, h.cars[s].driver, 31);
        name[31] = 0;
        // The number is padded to six places so that the names start in one column, as in "#24
        // " before the name.
        snprintf(line, sizeof line, "#%-6s%s", number, name);
        list->AddString(line);
    }
    // Line s of the list is car slot s; DriverChosen relies on this when it passes its row on as a
    // slot.
    m_driverCount = cars;
    // The header's own count is kept, not the limited one: Refresh compares it with the header,
    // and a count above 44 would otherwise refill the list on each refresh.
    m_headerStamp = g_replay.header.carCount;
}

bool ReplayWidgets::Fill() {
    Listbox* cams = static_cast<Listbox*>(m_lstCamera);
    cams->Clear();
    for (int32_t m = 0; m < CAM_MODES; ++m) cams->AddString(replayCamName(m));
    FillDrivers();
    flagsSetWidget(m_gfxFlag);
    // Remembers that the flag widget is registered, so Unload takes it back once.
    m_fFlagSet = true;
    // Starts in the normal view; this call also gives that view its draw callback.
    SetFullScreen(false);
    if (replayPresent()) {
        gameLockEnter();
        // Brings back the car that was being followed, as the header has it.
        replaySetViewedCar(g_replay.header.viewedCar);
        soundHookSessionStart();
        gameLockLeave();
    }
    gfxOptionsApply();
    kbdClearPressed();
    if (cams->GetCount() > 0)
        cams->SetSelection(camMode());
    else
        DebugPrintf("SKIP cameras - NONE IN LIST FOR REPLAY\n");
    Listbox* drivers = static_cast<Listbox*>(m_lstDriver);
    // A car beyond the list is still followed; there is just no line to highlight.
    if (drivers->GetCount() > 0 && replayViewedCar() < drivers->GetCount())
        drivers->SetSelection(replayViewedCar());
    else
        DebugPrintf("SKIP DRIVERS - NONE IN LIST FOR REPLAY\n");
    RefreshInfo();
    ResetCache();
    return true;
}

void ReplayWidgets::RefreshInfo() {
    const ReplayHeader& h = g_replay.header;
    char text[128];
    char event[81];
    // The event name is copied with an end of its own, so a field filled to its 80 bytes does not
    // run on into the next one.
    memcpy(event, h.description, 80);
    event[80] = 0;
    setFitted(m_txtEvent, event);
    // The header holds the laps of its own session: none in practice and warm-up.
    snprintf(text, sizeof text, msgText(641), m_weekend ? trackRaceLaps() : int32_t(h.raceLaps));
    m_txtDistance->SetText(text);
    // The qualifying run's laps are set as qualifying begins: before it the header's are
    // an older session's, and the weekend's track has them.
    const int32_t q = m_weekend ? trackDesc().qualLaps : int32_t(h.qualLaps);
    snprintf(text, sizeof text, q > 1 ? "Qualifying: %d Laps" : "Qualifying: %d Lap", q);
    m_lblLaps->SetText(text);
    WeatherRecord w;
    // Copied out and not read in place, so the header's bytes need no particular alignment.
    memcpy(&w, h.weather, sizeof w);
    char weather[96];
    weatherTextFromRecord(weather, &w, h.cloudy != 0);
    snprintf(text, sizeof text, "Weather: %s", weather);
    m_lblWeather->SetText(text);
}

// INT32_MIN marks the values as unknown, so the next Refresh writes every label again. For the cut
// mark -1 would not do: it means no mark, and Refresh has to see a change to blank the label.
void ReplayWidgets::ResetCache() {
    m_cachedFrame = m_cachedSpeed = m_cachedLap = m_cachedViewed = m_cachedCut = INT32_MIN;
}

void ReplayWidgets::Unload() {
    gameLockEnter();
    soundHookSessionEnd();
    gameLockLeave();
    // Checked so that the flag widget is given back just if Fill registered it, and not twice.
    if (m_fFlagSet && m_gfxFlag) flagsUnsetWidget(m_gfxFlag);
    m_fFlagSet = false;
    m_draw.FreeTrackPalette();
    m_ws = nullptr;
}

// Drops a waiting command and the held buttons, so nothing meant for the old tape acts on the new
// one. The checks for null let it run before the widgets are loaded or after Unload.
void ReplayWidgets::ResetView() {
    m_pending = 0;
    m_rewind = m_forward = 0;
    replayTapeHeldSet(false);
    // The next tick then starts with the half that advances the tape.
    m_fTickB = false;
    ResetCache();
    if (m_lstDriver) FillDrivers();
    if (m_txtEvent) RefreshInfo();
    if (m_ws) UseTrackPalette();
}

bool ReplayWidgets::FullScreen() const {
    return m_fFull;
}

void ReplayWidgets::SetFullScreen(bool on) {
    m_fFull = on;
    // The two views share one draw object; whichever becomes visible gets the callback below.
    Widget* view = on ? m_gfxFull : m_gfxReplay;
    // The full-screen view left shown over the screen would take every click meant for
    // the widgets under it.
    setShown(m_gfxFull, on);
    setShown(m_gfxReplay, !on);
    setShown(m_insetBg, !on);
    if (on) {
        wmHideCursor();
    } else {
        // Keys and clicks waiting from full screen are thrown away with the cursor's return, so
        // they do not act on the widgets that have just reappeared.
        wmShowCursor();
        kbdClearPressed();
        uiEventDiscardInput();
    }
    setShown(view, true);
    if (view) {
        TrackSprite* sprite = static_cast<TrackArt*>(view)->View();
        if (sprite) {
            sprite->SetCenter(0, 15);
            sprite->SetAngle(VIEW_ANGLE);
            sprite->SetCallback(&m_draw, 0);
        }
        view->Redraw();
    }
}

void ReplayWidgets::Command(int32_t command) {
    // A click on a held button can end before the tick has run its press: the release must
    // not take the press's place, or the click does nothing.
    int32_t press = command == 22 ? 21 : command == 20 ? 19 : 0;
    // The exchange works just while the press still waits: 21 pending with 22 arriving becomes
    // CLICK_REWIND, which the tick runs as both. If the tick has already taken the press, the
    // exchange fails and the release is stored below as usual.
    if (press &&
        m_pending.compare_exchange_strong(press, command == 22 ? CLICK_REWIND : CLICK_FORWARD))
        return;
    // There is one slot, so a command sent before the tick has run the last one replaces it.
    m_pending = command;
}

void ReplayWidgets::CameraChosen(int32_t row) {
    if (row < 0 || row >= CAM_MODES) return;
    // The camera is set here under the lock and not through the pending command, so it does not
    // compete with a tape command for the slot.
    gameLockEnter();
    camSetMode(row);
    gameLockLeave();
    m_fRedraw = true; // shown at once, the tape paused or not
}

void ReplayWidgets::DriverChosen(int32_t row) {
    if (row < 0 || row >= m_driverCount) return;
    FollowCar(row);
}

// The lock covers the replay's state and is let go before the list is touched. A slot outside the
// list is still handed on as the viewed car but gets no highlight.
void ReplayWidgets::FollowCar(int32_t slot) {
    gameLockEnter();
    replaySetViewedCar(slot);
    gameLockLeave();
    m_fRedraw = true;
    if (m_lstDriver && slot >= 0 && slot < m_driverCount)
        static_cast<Listbox*>(m_lstDriver)->SetSelection(slot);
}

int32_t ReplayWidgets::ViewedCar() const {
    return replayPresent() ? replayViewedCar() : -1;
}

// Runs a tape command on the tick thread (the game lock held by the tick).
void ReplayWidgets::TapeCommand(int32_t c) {
    // The numbers are shared with the replay screen's action table, Key and Tick; a renumbering
    // has to reach all of them.
    switch (c) {
    case 3: camNextMode(); break;
    case 4: camPrevMode(); break;
    case 5: replayCycleCar(2); break;
    case 6: replayCycleCar(1); break;
    case 7: replayPrevIncident(); break;
    case 8: replayNextIncident(); break;
    case 9: replayNextLap(); break;
    case 10: replayPrevLap(); break;
    // Commands 12 and 14 turn to the player's own car and then fall through to the plain jump to
    // the start or the end.
    case 12: replaySetViewedCar(playerCarSlot()); [[fallthrough]];
    case 11:
        _Error("BEG OF TAPE");
        replayGoToStart();
        break;
    case 14: replaySetViewedCar(playerCarSlot()); [[fallthrough]];
    case 13:
        _Error("END OF TAPE");
        replayGoToEnd();
        break;
    case 15:
        replayRewindStart();
        replayRewind();
        break;
    case 16:
        replayForwardStart();
        replayFastForward();
        break;
    case 17:
    case 18: replayPlayPause(); break;
    case 19:
        // Bit 2 means the screen button is held, bit 1 the key. Kept apart, letting go of one does
        // not end a wind the other still holds; Tick goes on while either is set.
        m_forward |= 2;
        replayForwardStart();
        replayFastForward();
        break;
    case 20: m_forward &= ~2; break;
    case 21:
        m_rewind |= 2;
        replayRewindStart();
        replayRewind();
        break;
    case 22: m_rewind &= ~2; break;
    // A click shorter than a tick: the press starts the wind once and the release clears the held
    // bit. The inner calls have already set the flags below, hence the return.
    case CLICK_REWIND:
        TapeCommand(21);
        TapeCommand(22);
        return;
    case CLICK_FORWARD:
        TapeCommand(19);
        TapeCommand(20);
        return;
    // Save has already written the file by the time it posts this command, so there is just a log
    // line here.
    case 25: DebugPrintf(" BG replaySave(%s)\n", m_saveName); break;
    case 27: screenPostKey(VKR_ESCAPE, 0); break;
    default: break;
    }
    // The lists belong to the main thread, so the tick raises a flag and Refresh moves the camera
    // list's selection.
    if (c >= 3 && c <= 6) m_fListsStale = true;
    // A new camera or car shows at once, even on a paused tape.
    m_fRedraw = true;
    // After a jump along the tape Refresh drops its cached values and writes the labels anew.
    if (c >= 7 && c <= 14) m_fReset = true;
}

void ReplayWidgets::Tick() {
    if (!replayPresent()) return;
    const bool chat = g_pSimWindow && g_pSimWindow->m_fChatOpen;
    // While chat or a dialog is open, keys belong to it, so the direct keyboard reads are skipped;
    // commands from the buttons still run below.
    if (!chat && !dialogIsOpen()) {
        gfxOptionsHotkeys();
        const bool shift = kbdIsDown(VKR_SHIFT);
        if (kbdIsDown(VKR_HOME)) TapeCommand(shift ? 12 : 11);
        if (kbdIsDown(VKR_END)) TapeCommand(shift ? 14 : 13);
        // Home and End may go by the held state, since jumping to the same end again changes
        // nothing. Play and pause is a toggle, so Enter asks for a press.
        if (kbdWasPressed(VKR_ENTER)) TapeCommand(18);
        // Bit 1 is set afresh from the key on each pass, while bit 2, the screen button's, is left
        // alone.
        m_rewind = (m_rewind & ~1) | (kbdIsDown(VKR_COMMA) ? 1 : 0);
        m_forward = (m_forward & ~1) | (kbdIsDown(VKR_PERIOD) ? 1 : 0);
        if (m_forward) TapeCommand(16);
        if (m_rewind) TapeCommand(15);
    }
    replayTapeHeldSet(m_rewind != 0 || m_forward != 0);
    // Taking and clearing are one step, so a command the main thread stores at the same moment is
    // either run now or left for the next tick.
    if (const int32_t c = m_pending.exchange(0)) TapeCommand(c);
    // Ticks alternate: one keeps the present frame, moves the tape on and interpolates, the next
    // prepares a frame. The tape is thus advanced on every second tick. Keeping has to come before
    // advancing, or the interpolation has no earlier frame to start from.
    if (!m_fTickB) {
        replayKeepPrevious();
        replayAdvance();
        replayInterpolate();
    } else {
        replayPrepareFrame();
    }
    m_fTickB = !m_fTickB;
    gfxAutoDetail();
    fieldSoundUpdate();
}

void ReplayWidgets::PassWork() {
    // The tick changes the same replay state under this lock, so the flags and the published frame
    // are taken from one finished tick.
    gameLockEnter();
    replayShowFlags();
    replayPublishFrame();
    gameLockLeave();
}

// Returns 0 for a key it does not use, so the caller can pass it on. Shift mostly turns a command
// round: C is the next camera, Shift+C the previous; with Home and End it picks the player's car
// as well.
int32_t ReplayWidgets::Key(UiEvent* e) {
    if (!e || e->Type() != UI_EVENT_KEY || dialogIsOpen()) return 0;
    const int32_t key = e->KeyCode();
    const bool shift = kbdIsDown(VKR_SHIFT);
    int32_t c = 0;
    switch (key) {
    case VKR_ENTER:
    case VKR_SPACE: c = 18; break;
    case VKR_ESCAPE:
        // Outside full screen Escape is not claimed, which leaves it to the caller.
        if (!m_fFull) return 0;
        SetFullScreen(false);
        return UI_HANDLED;
    case VKR_END: c = shift ? 14 : 13; break;
    case VKR_HOME: c = shift ? 12 : 11; break;
    case 'C': c = shift ? 4 : 3; break;
    case 'I': c = shift ? 7 : 8; break;
    case 'L': c = shift ? 10 : 9; break;
    case 'V': c = shift ? 5 : 6; break;
    case 'S':
        // Changes how lap times are shown, not the tape, so it is done here at once; dropping the
        // cache has the labels written again.
        g_gameOptions.lapDisplay = g_gameOptions.lapDisplay ? 0 : 1;
        ResetCache();
        return UI_HANDLED;
    default: return 0;
    }
    m_pending = c;
    return UI_HANDLED;
}

void ReplayWidgets::Refresh() {
    // Null until the widgets have been found, so a refresh before that does nothing.
    if (!m_lblTrackTime) return;
    char text[96];
    // The tick raises this flag and the exchange reads and clears it in one step, so a jump made
    // meanwhile is kept for the next refresh.
    if (m_fReset.exchange(false)) ResetCache();
    const int32_t viewed = replayViewedCar();
    // Speed and lap belong to the car followed, so a change of car drops the whole cache. The new
    // car is stored after the reset, which would wipe it.
    if (viewed != m_cachedViewed) {
        ResetCache();
        m_cachedViewed = viewed;
        if (m_lstDriver && viewed >= 0 && viewed < m_driverCount)
            static_cast<Listbox*>(m_lstDriver)->SetSelection(viewed);
    }
    if (m_fListsStale.exchange(false) && m_lstCamera)
        static_cast<Listbox*>(m_lstCamera)->SetSelection(camMode());
    const int32_t f = replayFrameCounter();
    // The first cut mark stays in sight until the range is cut (or the tape starts again).
    const int32_t cut = replayCutMarkFrame();
    if (cut != m_cachedCut && m_lblCutMark) {
        m_cachedCut = cut;
        char at[32];
        replayTapeText(at, sizeof at, cut);
        snprintf(text, sizeof text, "Cut mark %s", at);
        // No mark is a negative frame, which replayTapeText would show as zero, so the label is
        // blanked instead.
        m_lblCutMark->SetText(cut >= 0 ? text : "");
    }
    Widget* view = m_fFull ? m_gfxFull : m_gfxReplay;
    if (f != m_cachedFrame) {
        m_cachedFrame = f;
        replayTapeText(text, sizeof text, f);
        m_lblTrackTime->SetText(text);
        if (view) view->Redraw();
    }
    const bool changed = m_fRedraw.exchange(false);
    // In play state 3 the picture stays as it is unless a command waits or something has changed;
    // in the other states it is drawn on each refresh.
    if ((replayPlayState() != 3 || m_pending != 0 || changed) && view) view->Redraw();
    const int32_t speed = replayViewedCarSpeed();
    if (speed != m_cachedSpeed) {
        m_cachedSpeed = speed;
        replaySpeedText(text, sizeof text, speed);
        m_lblSpeed->SetText(text);
    }
    const int32_t lap = replayViewedCarLaps();
    if (lap != m_cachedLap) {
        m_cachedLap = lap;
        replayLapText(text, sizeof text, g_replay.header.sessionKind, lap, g_replay.header.raceLaps,
                      viewed == paceCarSlot());
        m_lblCurrLap->SetText(text);
    }
    // A different car count means another replay's header, so the driver list is filled again.
    if (g_replay.header.carCount != m_headerStamp) FillDrivers();
    // Message numbers by session kind, 1 to 6; entry 0 is a filler, and kinds outside the range
    // leave the label blank.
    static const int32_t kSessionText[7] = {0, 374, 375, 382, 379, 383, 18};
    const int32_t kind = g_replay.header.sessionKind;
    m_txtSession->SetText(kind >= 1 && kind <= 6 ? msgText(kSessionText[kind]) : "");
    // Filled on each refresh, so the standings follow the tape.
    FillPanel(m_panel);
}

// The step is 1 or -1. From 0 a step forward meets 1 and goes on to 2; from 2 a step back meets 1
// and goes on to 0. Past 4 it returns to 0, and below 0 to 4.
int32_t replayPanelStep(int32_t mode, int32_t by) {
    int32_t m = mode + by;
    if (m == 1) m += by; // the player list is not reached by the arrows
    if (m > 4) m = 0;
    if (m < 0) m = 4;
    return m;
}

void ReplayWidgets::StepPanel(int32_t by) {
    m_panel = replayPanelStep(m_panel, by);
    ShowPanel(m_panel);
}

// The mode indexes the titles and the panel table unchecked, so it has to be 0 to 4, as
// replayPanelStep returns it.
void ReplayWidgets::ShowPanel(int32_t mode) {
    m_panel = mode;
    if (m_lblMode) m_lblMode->SetText(kPanelTitles[mode]);
    if (m_lblMode2) m_lblMode2->SetText(kPanelTitles[mode]);
    // Modes 3 and 4 share the fourth panel: last lap and best lap use one table with different
    // sorting and a different last column.
    static const int32_t kPanelOf[5] = {0, 1, 2, 3, 3};
    for (int32_t i = 0; i < 4; ++i) setShown(m_panels[i], i == kPanelOf[mode]);
    FillPanel(mode);
}

void ReplayWidgets::FillPanel(int32_t mode) {
    if (!m_txtDamage) return;
    char text[96];
    if (mode == 0) {
        // The rules are single bits of the header's options. With options0 at 0x13, bits 0 and 1
        // give yellows and the pace lap, and bits 3 and 4 read 2, which is "Realistic" damage.
        const uint16_t o0 = g_replay.header.options0, o1 = g_replay.header.options1;
        static const char* const kDamage[3] = {"None", "Arcade", "Realistic"};
        int32_t damage = o0 >> 3 & 3;
        // The two bits can also read 3, for which there is no name, so it is taken as 2.
        if (damage > 2) damage = 2;
        m_txtDamage->SetText(kDamage[damage]);
        m_txtDrivMode->SetText(msgText(o0 & 4 ? 629 : 628));
        m_chkPaceLap->SetValue(o0 >> 1 & 1);
        m_chkYellows->SetValue(o0 & 1);
        // The double-file box is shown just when yellows are on.
        setShown(m_chkDoubleFile, (o0 & 1) != 0);
        if (o0 & 1) m_chkDoubleFile->SetValue(o0 >> 13 & 1);
        m_chkBreakdown->SetValue(o0 >> 14 & 1);
        // The cars of the field (the pace car's slot aside), as the race set-up chose them;
        // the roster holds every car of the entry list.
        snprintf(text, sizeof text, "%d", rosterFieldSize() - 1);
        m_txtNumOpps->SetText(text);
        snprintf(text, sizeof text, "%d", g_raceOptions.oppStrength);
        m_txtOppStrength->SetText(text);
        // Bit 15 marks a network race, which shows the fixed setup and AI boxes; without it the
        // opponents' strength takes their place.
        const bool network = (o0 & 0x8000) != 0;
        setShown(m_chkFixedSetup, network);
        setShown(m_chkAllowAI, network);
        setShown(m_txtOppStrength, !network);
        setShown(m_lblOppStrength, !network);
        if (network) {
            m_chkFixedSetup->SetValue(o1 >> 1 & 1);
            m_chkAllowAI->SetValue(o1 & 1);
        }
        return;
    }
    // The player list, mode 1, has nothing to fill here.
    if (mode < 2) return;
    ReplaySortRow rows[44];
    // The tableRow handler of the replay screen turns a mode into the same key; the two must
    // agree, or a click picks the wrong car.
    const int32_t key = mode == 2 ? 0 : mode == 3 ? 1 : 2;
    const int32_t n = replaySortCars(rows, key);
    Table* table = static_cast<Table*>(mode == 2 ? m_tblPStand : m_tblRStand);
    // Row 0 is the leader after sorting, and the gaps below are measured from it. With no cars the
    // loop does not run and the zeros go unused.
    const int32_t leaderLaps = n > 0 ? rows[0].lapsToGo : 0;
    const int32_t leaderCross = n > 0 ? rows[0].lastCross : 0;
    int32_t selected = -1;
    int32_t shown = 0;
    for (int32_t i = 0; i < n && i < 44; ++i, ++shown) {
        const ReplaySortRow& r = rows[i];
        char* cell = nullptr;
        if ((cell = table->GetCellBuffer(0, i)))
            snprintf(cell, size_t(table->GetCellSize(0, i)), "%d", i + 1);
        if ((cell = table->GetCellBuffer(1, i))) {
            char number[8];
            const int32_t s = r.slot;
            carNumberText(number, s >= 0 && s < 44 ? g_replay.header.cars[s].number : 0);
            snprintf(cell, size_t(table->GetCellSize(1, i)), "%.3s", number);
        }
        if ((cell = table->GetCellBuffer(2, i)))
            snprintf(cell, size_t(table->GetCellSize(2, i)), "%.31s",
                     g_replay.header.cars[r.slot].driver);
        if ((cell = table->GetCellBuffer(3, i))) {
            char value[48];
            if (mode == 2) {
                // A car with 52 laps to go behind a leader with 50 is 2 laps down, and its time
                // gap is passed as 0. On the leader's lap the difference of the last crossings is
                // the gap.
                const int32_t behind = r.lapsToGo - leaderLaps;
                gapText(value, "", behind, "", behind > 0 ? 0 : r.lastCross - leaderCross);
            } else {
                lapTimeOrSpeedText(value, "", mode == 3 ? r.lastLap : r.bestLap, false);
            }
            snprintf(cell, size_t(table->GetCellSize(3, i)), "%.10s", value);
        }
        if (r.slot == replayViewedCar()) selected = i;
    }
    table->SetUsedRows(shown);
    // If the followed car is not among the rows, the table's selection is left as it was.
    if (selected >= 0) table->SetSelection(selected);
}

int32_t ReplayWidgets::PanelMode() const {
    return m_panel;
}

void ReplayWidgets::Save() {
    char name[FILE_BOX_NAME_SIZE] = {};
    // Done before the box opens; without the replay folder there is nothing to ask.
    if (!replayChDir()) return;
    if (ReplayFileSaveBox(nullptr, "rpl", name) != DLG_OK) {
        ReplayErrorBox(msgText(624));
        return;
    }
    // Taken after the box has closed, so the game goes on while a name is typed and stops just for
    // the writing.
    gameLockEnter();
    const bool ok = replaySave(name);
    gameLockLeave();
    if (ok)
        screenSavedNotice("The replay is saved", name, ReplayErrorBox);
    else
        ReplayErrorBox(msgText(623));
    snprintf(m_saveName, sizeof m_saveName, "%s", name);
    m_pending = 25;
}

// The button is pressed twice. replayMarkRange answers 1 when the first mark is set, which brings
// a message, and 2 when the range is complete, which asks for a name and saves it. Other answers
// end the call without a word.
void ReplayWidgets::Cut() {
    gameLockEnter();
    const int32_t r = replayMarkRange();
    gameLockLeave();
    if (r == 1) {
        ReplayErrorBox(msgText(622));
        return;
    }
    if (r != 2) return;
    char name[FILE_BOX_NAME_SIZE] = {};
    if (!replayChDir()) return;
    if (ReplayFileSaveBox(nullptr, "rpl", name) != DLG_OK) {
        ReplayErrorBox(msgText(624));
        return;
    }
    // The range was marked under an earlier hold of the lock; the lock is taken again for the
    // saving, once the name is known.
    gameLockEnter();
    const bool ok = replaySaveRange(name);
    gameLockLeave();
    if (ok)
        screenSavedNotice("The replay's cut is saved", name, ReplayErrorBox);
    else
        ReplayErrorBox(msgText(623));
}

void ReplayWidgets::LoadFile() {
    char name[FILE_BOX_NAME_SIZE] = {};
    if (!replayChDir()) return;
    if (ReplayFileOpenBox(nullptr, "rpl", name) != DLG_OK) {
        ReplayErrorBox(msgText(626));
        return;
    }
    gameLockEnter();
    const bool ok = replayLoad(name);
    // Entered under the same hold of the lock as the load, so no tick runs on the new tape before
    // it has been entered.
    if (ok) replayEnter(-1);
    gameLockLeave();
    if (!ok) {
        char text[320];
        snprintf(text, sizeof text, msgText(625), name);
        ReplayErrorBox(text);
        return;
    }
    // Called directly because Refresh notices just a change in the car count, and two replays may
    // have the same number of cars under other names.
    FillDrivers();
    RefreshInfo();
    ResetCache();
    // The new replay may have been run under other weather, which decides between the two
    // palettes.
    UseTrackPalette();
}

void ReplayWidgets::DeleteFile() {
    char name[FILE_BOX_NAME_SIZE] = {};
    if (!replayChDir()) return;
    if (ReplayFileDeleteBox(nullptr, "rpl", name) != DLG_OK) {
        ReplayErrorBox(msgText(627));
        return;
    }
    gameLockEnter();
    // The name from the box has to pass the plain name check before anything is deleted.
    if (vxIsPlainName(name)) libfileDelete(name);
    gameLockLeave();
    name[0] = 0;
}
