// The controls tab's two dialogs: the capture of one control's gesture (a key, an axis and
// its direction, or a button), and the calibration of one stick.
#include "screens/options/options_local.h"

#include <stdio.h>
#include <string.h>

#include "net/net.h"

namespace {

// Enter and Escape are also posted by the dialogs' own Tick methods, so an automatic end and a key
// press take the same path through HandleEvent.
enum : int32_t { KEY_TIMER = 9, KEY_ENTER = 13, KEY_ESCAPE = 27 };

// Neither dialog has an action table: input comes from polling in Tick and from key events in
// HandleEvent.
ScreenDescriptor s_controlDescriptor = {
    "dlgcntrl.win", nullptr, nullptr, "dlgcntrl.lyt", nullptr, screenOnOpen, screenOnClose,
};
ScreenDescriptor s_calibDescriptor = {
    "dlgcalib.win", nullptr, nullptr, "dlgcalib.lyt", nullptr, screenOnOpen, screenOnClose,
};

// Titles and instructions are indexed by the control's number, in the order of the tab's buttons.
// Refresh checks the range before it uses them.
const char* const kTitles[6] = {"Steering", "Acceleration", "Braking",
                                "Shift Up", "Shift Down",   "Reverse"};
const char* const kInstructions[6] = {"Steer to the left, then to right.",
                                      "Accelerate.",
                                      "Brake.",
                                      "Shift up.",
                                      "Shift down.",
                                      "Go in reverse."};

// The offsets are into CalibDisplay, not the options record, so this table must be loaded with a
// CalibDisplay. The numbers appear as decimal text.
const WidgetBinding kCalibBinding[] = {
    {offsetof(CalibDisplay, minX), "lblMinX", BIND_INT_TEXT},
    {offsetof(CalibDisplay, maxX), "lblMaxX", BIND_INT_TEXT},
    {offsetof(CalibDisplay, minY), "lblMinY", BIND_INT_TEXT},
    {offsetof(CalibDisplay, maxY), "lblMaxY", BIND_INT_TEXT},
    {offsetof(CalibDisplay, centerX), "lblCenterX", BIND_INT_TEXT},
    {offsetof(CalibDisplay, centerY), "lblCenterY", BIND_INT_TEXT},
    {0, nullptr, BIND_END},
};

// Redraws the capture dialog when m_fActiveFlag asks for it. In this class that flag means a
// redraw is due, while m_fActive means a capture is running.
void controlIdle(Workspace*) {
    CControlDialog& d = controlsWindow()->m_control;
    if (g_pSimWindow != &d || !d.m_fActiveFlag) return;
    d.m_fActiveFlag = 0;
    d.Refresh();
}

// The calibration file is named without a path, so writing it depends on home being the current
// directory.
bool homeForCalibration(void) {
    if (fileSetDrive(homedrivenum) && fileChDir(homedir) && libfileChDir(homedir)) return true;
    _Error("Could not change to home directory\n");
    return false;
}

// Both dialogs call this at the end of each tick, whether or not they are still capturing, so a
// network session is served while one is open.
void networkFrame(void) {
    if (netRole() != NET_SINGLE) multiFrame(4);
}

} // namespace

// ---- the capture dialog ----

CControlDialog::CControlDialog() {
    m_fPopup = 1;
}

ScreenDescriptor* CControlDialog::Descriptor() {
    return &s_controlDescriptor;
}

// The opener must have set m_control. Joystick events from before are cleared first, so that an
// earlier button release is not taken as the new assignment; then BeginCapture notes where the
// axes rest.
bool CControlDialog::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    const char* where = "CControlDialog::Load()";
    const WidgetFind finds[] = {
        {&Workspace::GetLabel, &m_pControl, "lblControl", nullptr},
        {&Workspace::GetLabel, &m_pInstruct, "lblInstruct", nullptr},
        {&Workspace::GetLabel, &m_pGesture, "lblGesture", nullptr},
    };
    if (!screenFindAll(ws, finds, sizeof finds / sizeof finds[0], where)) return false;
    joyportClearEvents();
    BeginCapture();
    g_pSimWindow = this;
    m_fActiveFlag = 1;
    ws->SetIdleHook(controlIdle);
    return true;
}

int32_t CControlDialog::Unload() {
    m_fActive = 0;
    g_pSimWindow = nullptr;
    // The labels are set to null because Refresh and ShowGesture use these pointers to tell
    // whether there is anything to draw on.
    m_pControl = m_pInstruct = m_pGesture = nullptr;
    return 1;
}

void CControlDialog::BeginCapture() {
    // The state is the number of inputs still to be taken: 2 for steering, 1 for the other
    // controls.
    m_state = controlCaptureBegin(m_control);
    if (m_control >= 0 && m_control < 6) {
        m_pEntry = &g_controls.control[m_control];
    } else {
        // With no entry Tick captures nothing, and the dialog stays open until Escape.
        m_pEntry = nullptr;
        _Error("Unknown control type.\n");
    }
    m_fActive = 1;
}

void CControlDialog::Refresh() {
    // Once the capture has ended this does nothing, which is why HandleEvent calls ShowGesture
    // directly to show the final assignment.
    if (!m_fActive || !m_pControl) return;
    const bool known = m_control >= 0 && m_control < 6;
    m_pControl->SetText(known ? kTitles[m_control] : "");
    m_pInstruct->SetText(known ? kInstructions[m_control] : "");
    ShowGesture();
}

void CControlDialog::ShowGesture() {
    if (!m_pGesture) return;
    if (!m_pEntry || m_control < 0 || m_control >= 6) {
        m_pGesture->SetText("???");
        _Error("Unknown control type.\n");
        return;
    }
    char text[96];
    controlGestureText(text, sizeof text, m_control, *m_pEntry);
    m_pGesture->SetText(text);
}

// Polls for one input per tick and writes it straight into the entry of g_controls. With steering
// by keys the state goes from 2 to 1 at the first key and to 0 at the second, and each change asks
// for a redraw.
void CControlDialog::Tick() {
    if (m_fActive && m_pEntry) {
        const int32_t state = controlCaptureAssignment(m_control, m_state, m_pEntry);
        if (state != m_state) m_fActiveFlag = 1;
        m_state = state;
        if (state == 0) {
            m_fActive = 0;
            // At 0 the capture is complete or the player has pressed Escape. Posting the key lets
            // HandleEvent close the dialog in either case.
            screenPostKey(KEY_ESCAPE, 0);
        }
    }
    networkFrame();
}

int32_t CControlDialog::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == KEY_ESCAPE) {
        m_fActive = 0;
        if (m_pInstruct) m_pInstruct->Show();
        ShowGesture();
        GoBack();
        return UI_HANDLED;
    }
    return CSimWindow::HandleEvent(e);
}

// Called when the controls tab unloads, so several captures are written together.
bool CControlDialog::SaveControls() {
    if (controlsSave()) return true;
    _Error("Could not save controls.cfg.\n");
    return false;
}

// ---- the calibration dialog ----

CalibDisplay g_calibDisplay[2];

// Brings large raw readings down so that the middle of the range lies near 1000. For 0 to 65535
// with the centre at 32767, k is 32767 / 1000 = 32, and the three become 0, 2048 and 1024.
void calibScaleAxis(int32_t* minimum, int32_t* maximum, int32_t* centre) {
    const int32_t k = (*minimum + (*maximum - *minimum) / 2) / 1000;
    // A range whose middle lies below 1000 has nothing to scale by.
    if (k < 1) return;
    // Adding half of k before dividing rounds non-negative values to the nearest whole number.
    for (int32_t* v : {minimum, maximum, centre}) *v = (*v + k / 2) / k;
}

// Gives the rest position in thousandths of the range: 1024 within 0 to 2048 gives 500. An empty
// or reversed range gives 0 and avoids a division by zero; 64 bits keep the product from
// overflowing.
int32_t calibBarPosition(int32_t minimum, int32_t maximum, int32_t centre) {
    const int64_t range = (int64_t)maximum - minimum;
    if (range < 1) return 0;
    return (int32_t)(((int64_t)centre - minimum) * 1000 / range);
}

// The stick counts as centred when it rests less than a hundredth of the range from the middle.
// For 0 to 2048 the limit is 20, so 1005 passes and 1004 does not. A range below 100 makes the
// limit 0 and is not centred, which covers a record still all zero.
bool calibCentred(int32_t minimum, int32_t maximum, int32_t centre) {
    const int64_t range = (int64_t)maximum - minimum;
    const int64_t off = (int64_t)minimum + range / 2 - centre;
    return -range / 100 < off && off < range / 100;
}

CCalibDialog::CCalibDialog() {
    m_fPopup = 1;
}

ScreenDescriptor* CCalibDialog::Descriptor() {
    return &s_calibDescriptor;
}

bool CCalibDialog::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    const char* where = "CCalibDialog::EncacheWidgets()";
    // The results of these two lookups are not checked, so the dialog works without its bars, and
    // the pointers are tested before use. The range of 1000 matches the scale of calibBarPosition.
    screenFind(ws, {&Workspace::GetScrollBar, &m_pSlideX, "slidex", nullptr}, where);
    screenFind(ws, {&Workspace::GetScrollBar, &m_pSlideY, "slideY", "slidey"}, where);
    for (Widget* bar : {m_pSlideX, m_pSlideY})
        if (bar) static_cast<ScrollBar*>(bar)->SetScrollRange(0, 1000);
    const WidgetFind finds[] = {
        {&Workspace::GetLabel, &m_pTitle, "lblTitle", nullptr},
        {&Workspace::GetLabel, &m_pMinX, "lblMinX", nullptr},
        {&Workspace::GetLabel, &m_pMaxX, "lblMaxX", nullptr},
        {&Workspace::GetLabel, &m_pMinY, "lblMinY", nullptr},
        {&Workspace::GetLabel, &m_pMaxY, "lblMaxY", nullptr},
        {&Workspace::GetLabel, &m_pCenterX, "lblCenterX", nullptr},
        {&Workspace::GetLabel, &m_pCenterY, "lblCenterY", nullptr},
        {&Workspace::GetTextEditor, &m_pInstruct, "lblInstruct", nullptr},
    };
    // The axis headings are optional too; Refresh leaves out a heading that is null.
    if (!ws->GetLabel(&m_pAxisX, "lblAxisX")) m_pAxisX = nullptr;
    if (!ws->GetLabel(&m_pAxisY, "lblAxisY")) m_pAxisY = nullptr;
    return screenFindAll(ws, finds, sizeof finds / sizeof finds[0], where);
}

bool CCalibDialog::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    if (!EncacheWidgets(ws)) return false;
    // A load during a running calibration must not start over: it would replace the backup with
    // half-finished values and lose the extents measured so far.
    if (!m_fCalibrating) {
        m_pRecord = &g_calibDisplay[m_stick == 1 ? 1 : 0];
        // The backup has to be taken before the record is zeroed below, since Cancel restores it.
        m_backup = *m_pRecord;
        joyportClearEvents();
        // Each stick owns two neighbouring axes: stick 0 has 0 and 1, stick 1 has 2 and 3.
        joyportCalibStart(2 * m_stick);
        joyportCalibStart(2 * m_stick + 1);
        *m_pRecord = CalibDisplay{};
        // Tick takes Enter as the end of the calibration, so a press left over from opening the
        // dialog must be cleared.
        kbdClearPressed();
        m_fCalibrating = 1;
        joyportPauseEffects();
    }
    Refresh();
    g_pSimWindow = this;
    return true;
}

void CCalibDialog::Refresh() {
    if (!m_fCalibrating || !m_pRecord || !m_pTitle) return;
    m_pTitle->SetText(m_stick == 1 ? "Calibrate Joystick 2" : "Calibrate Joystick 1");
    const char* instruction = "Move joystick to all its extents, release it, then press Enter.";
    static_cast<TextEditor*>(m_pInstruct)
        ->Editor()
        ->copyDataIn(instruction, (int32_t)strlen(instruction));
    m_pInstruct->Redraw();
    const CalibDisplay& r = *m_pRecord;
    // This writes all six numbers, including the two centres. The loop below then replaces a
    // centre with a text from the label's record if it has one, so this call must come first.
    widgetBindLoad(&r, m_pWorkspace, kCalibBinding);
    if (m_pSlideX)
        static_cast<ScrollBar*>(m_pSlideX)->SetPosition(
            calibBarPosition(r.minX, r.maxX, r.centerX));
    if (m_pSlideY)
        static_cast<ScrollBar*>(m_pSlideY)->SetPosition(
            calibBarPosition(r.minY, r.maxY, r.centerY));
    // The rest labels say whether the stick rests in the middle: the record's fifth and sixth
    // texts.
    for (int32_t axis = 0; axis < 2; ++axis) {
        Widget* label = axis == 0 ? m_pCenterX : m_pCenterY;
        const bool centred = axis == 0 ? calibCentred(r.minX, r.maxX, r.centerX)
                                       : calibCentred(r.minY, r.maxY, r.centerY);
        if (label->record) label->SetText(label->record->Text8(centred ? 5 : 4));
        // Each heading names the device's axis; an axis the joysticks do not have shows no
        // numbers and says so, not that it rests off centre.
        const char* device = nullptr;
        char name[32];
        const bool present = joyportRowName(2 * m_stick + axis, &device, name, sizeof name);
        if (Widget* heading = axis == 0 ? m_pAxisX : m_pAxisY; heading && present)
            heading->SetText(name);
        if (!present) {
            label->SetText("No such axis");
            (axis == 0 ? m_pMinX : m_pMinY)->SetText("");
            (axis == 0 ? m_pMaxX : m_pMaxY)->SetText("");
        }
    }
}

// Takes one reading of both axes into the record without touching the widgets; Refresh shows it
// later.
void CCalibDialog::Sample() {
    if (!m_pRecord) return;
    joyportPoll();
    CalibDisplay& r = *m_pRecord;
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t axis = 2 * m_stick + k;
        int32_t& lo = k == 0 ? r.minX : r.minY;
        int32_t& hi = k == 0 ? r.maxX : r.maxY;
        int32_t& centre = k == 0 ? r.centerX : r.centerY;
        // The limits are widened by the current reading first, so the minimum and maximum fetched
        // below already include it.
        joyportCalibExtend(axis);
        const int32_t raw = joyportRawAxis(axis);
        // A change of 1 is ignored, which keeps a resting stick from flickering on the display.
        if (raw - centre > 1 || centre - raw > 1) centre = raw;
        // Both limits are fetched anew from the port on each pass, so the scaling below starts
        // from unscaled values and does not build up from tick to tick.
        lo = joyportAxisMin(axis);
        hi = joyportAxisMax(axis);
        if (centre > 1000) calibScaleAxis(&lo, &hi, &centre);
    }
}

void CCalibDialog::Tick() {
    if (m_fCalibrating) {
        Sample();
        bool enter = kbdWasPressed(KEY_ENTER);
        // The button is asked before enter is tested, so all four are queried on each tick even
        // when one has already answered. The other order would skip the rest.
        for (int32_t b = 0; b < 4; ++b) enter = joyportButtonPressed(b) || enter;
        // The end is posted as a key and not handled here, so a joystick button and the Enter key
        // both reach Accept through HandleEvent.
        if (enter)
            screenPostKey(KEY_ENTER, 0);
        else
            screenPostTimerTick(0);
    }
    networkFrame();
}

int32_t CCalibDialog::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY) {
        switch (e->KeyCode()) {
        case KEY_TIMER: Refresh(); return UI_HANDLED;
        case KEY_ENTER:
        case KEY_ESCAPE: {
            // A further Enter or Escape after the end is swallowed, so the result is not accepted
            // or cancelled twice and GoBack is not called again.
            if (!m_fCalibrating) return UI_HANDLED;
            m_fCalibrating = 0;
            if (e->KeyCode() == KEY_ENTER)
                Accept();
            else
                Cancel();
            Refresh();
            GoBack();
            return UI_HANDLED;
        }
        default: break;
        }
    }
    return CSimWindow::HandleEvent(e);
}

// The position at this moment becomes the centre, which is why the instruction asks for the stick
// to be released first. The record then takes the centre the port has settled on.
void CCalibDialog::Accept() {
    if (m_pRecord) {
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t axis = 2 * m_stick + k;
            joyportCalibSetCenter(axis);
            (k == 0 ? m_pRecord->centerX : m_pRecord->centerY) = joyportAxisCenter(axis);
        }
    }
    // Nothing is written if the change to the home directory fails. A failed save is reported, and
    // the effects resume all the same.
    if (!homeForCalibration() || !joyportWriteCalibration("WCALIB.VAL"))
        _Error("Could not save joystick calibration.\n");
    joyportResumeEffects();
}

void CCalibDialog::Cancel() {
    if (m_pRecord) *m_pRecord = m_backup;
    // The effects paused for the calibration come back whichever way it ends.
    joyportResumeEffects();
}
