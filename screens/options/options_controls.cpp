// The controls tab: the six driving controls' gestures (each button opens the capture
// dialog), joystick or wheel steering, the lap display, the driving aids, force feedback,
// the joystick driver and the two sticks' calibration.
#include "screens/options/options_local.h"

#include <stdio.h>
#include <string.h>

namespace {

// Passes a widget's event to the tab, but drops it unless the tab is the current window. While one
// of its dialogs has set g_pSimWindow to itself, the tab's widgets therefore do nothing. The which
// value is the CTL_ code from the action table.
void controlsAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == controlsWindow()) controlsWindow()->Action((int32_t)which, widget, value);
}

// Load installs this as the workspace's idle hook; Idle itself checks whether there is anything to
// redraw.
void controlsIdle(Workspace*) {
    controlsWindow()->Idle();
}

// Each row ties a widget's event to a handler and a code. Groups of like widgets use a base plus
// an index, which Action subtracts again to find the control, the stick or the check box. The row
// of nulls closes the table.
const ActionEntry kControlsActions[] = {
    {"chkShiftHelp", ACT_ACTIVATE, controlsAction, CTL_BOUND + 0},
    {"chkBrakeHelp", ACT_ACTIVATE, controlsAction, CTL_BOUND + 1},
    {"chkForceFB", ACT_ACTIVATE, controlsAction, CTL_BOUND + 2},
    {"radSteering", ACT_RADIO_CHANGED, controlsAction, CTL_STEERING},
    {"radLapDisplay", ACT_RADIO_CHANGED, controlsAction, CTL_LAP_DISPLAY},
    {"btnSteer", ACT_ACTIVATE, controlsAction, CTL_CONTROL + CONTROL_STEER},
    {"btnAccel", ACT_ACTIVATE, controlsAction, CTL_CONTROL + CONTROL_ACCEL},
    {"btnBrake", ACT_ACTIVATE, controlsAction, CTL_CONTROL + CONTROL_BRAKE},
    {"btnShiftUp", ACT_ACTIVATE, controlsAction, CTL_CONTROL + CONTROL_SHIFT_UP},
    {"btnShiftDown", ACT_ACTIVATE, controlsAction, CTL_CONTROL + CONTROL_SHIFT_DOWN},
    {"btnReverse", ACT_ACTIVATE, controlsAction, CTL_CONTROL + CONTROL_REVERSE},
    {"lstJstkDrvr", ACT_LIST_SELECTED, controlsAction, CTL_DRIVER},
    {"btnCalibrate1", ACT_ACTIVATE, controlsAction, CTL_CALIBRATE + 0},
    {"btnCalibrate2", ACT_ACTIVATE, controlsAction, CTL_CALIBRATE + 1},
    {"btnGraphics", ACT_ACTIVATE, optionsTabSwitch, TAB_GRAPHICS},
    {"btnSound", ACT_ACTIVATE, optionsTabSwitch, TAB_SOUND},
    {"btnControls", ACT_ACTIVATE, controlsAction, CTL_REFRESH},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, optionsExit, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_controlsDescriptor = {
    "optcntrl.win", nullptr, kControlsActions, "optcntrl.lyt", nullptr, screenOnOpen, screenOnClose,
};

// The one instance of the tab. The capture and calibration dialogs are its members, so they keep
// their state between openings.
CControlsSimWindow s_controls;

// The index is the control's number: Refresh writes the text of g_controls.control[c] on button c,
// so this order must match that array.
const char* const kButtonNames[6] = {"btnSteer",   "btnAccel",     "btnBrake",
                                     "btnShiftUp", "btnShiftDown", "btnReverse"};

// Force feedback needs joystick driver 1, at least one axis and a device with force. The axis
// count is tested first, so the port is not asked about force when it has no axes.
bool forceUsable(void) {
    const int32_t d = controllerDeviceIndex();
    return g_gameOptions.joystickDriver == 1 && joyportAxisCount() > 0 && joyportAxisHasForce(d);
}

// WCALIB.VAL has no path, so drive and directory must be set to home before it is read. The first
// step that fails ends the chain and nothing is read.
bool readCalibration(void) {
    if (!fileSetDrive(homedrivenum) || !fileChDir(homedir) || !libfileChDir(homedir)) {
        _Error("Could not change to home directory\n");
        return false;
    }
    return joyportReadCalibration("WCALIB.VAL");
}

// The marks after a device name: a blank and one of the UI font's arrows.
const char kMarkLeft[] = " \x9C", kMarkRight[] = " \x9B", kMarkUp[] = " \x9D",
           kMarkDown[] = " \x9E";

// Decides between the left and right arrows and the up and down ones; mouse and both sticks count
// alike.
bool isXKind(int32_t kind) {
    return kind == CONTROL_MOUSE_X || kind == CONTROL_JOY1_X || kind == CONTROL_JOY2_X;
}
bool isYKind(int32_t kind) {
    return kind == CONTROL_MOUSE_Y || kind == CONTROL_JOY1_Y || kind == CONTROL_JOY2_Y;
}

// Gives a button kind its number from 0: the first two give 0 and 1, and CONTROL_BUTTON3 to
// CONTROL_BUTTON3 + 13 give 2 to 15. Kinds that are no button give -1.
int32_t buttonOfKind(int32_t kind) {
    if (kind == CONTROL_BUTTON1 || kind == CONTROL_BUTTON2) return kind - CONTROL_BUTTON1;
    if (kind >= CONTROL_BUTTON3 && kind <= CONTROL_BUTTON3 + 13) return kind - CONTROL_BUTTON3 + 2;
    return -1;
}

// A joystick input by its device and its name on the device ("Racing Wheel Z axis"): the
// kinds' own names count axes and buttons across every device as though each had two axes,
// so a wheel's pedal read as "Joy 2". The kind's name when the port does not have the input.
void deviceInputName(char* out, size_t size, int32_t kind) {
    const char* device = nullptr;
    char input[32];
    // A kind is an axis, a button or neither, and a negative number means it is not that sort. A
    // key is neither, so it falls through to controlName below.
    const int32_t axis = controlsAxisOfKind(kind), button = buttonOfKind(kind);
    const bool named = axis >= 0     ? joyportRowName(axis, &device, input, sizeof input)
                       : button >= 0 ? joyportButtonName(button, &device, input, sizeof input)
                                     : false;
    if (!named) {
        snprintf(out, size, "%s", controlName(kind));
        return;
    }
    // A long product name is cut to leave the input's name room on the button.
    constexpr int kDeviceChars = 20;
    // A name of up to 20 characters is kept whole. One of 25 is cut to its first 17 plus three
    // dots, which makes 20 again.
    const int n = (int)strlen(device);
    if (n == 0)
        snprintf(out, size, "Joystick %s", input);
    else if (n > kDeviceChars)
        snprintf(out, size, "%.*s... %s", kDeviceChars - 3, device, input);
    else
        snprintf(out, size, "%s %s", device, input);
}

} // namespace

// Builds the text for one assignment, both for the tab's buttons and for the capture dialog. The
// meaning of e.code depends on the kind: a key's code for the keyboard, or a direction for an
// axis, where nonzero is the positive side.
void controlGestureText(char* out, size_t size, int32_t control, const ControlAssignment& e) {
    char named[64];
    deviceInputName(named, sizeof named, e.kind);
    const char* kind = named;
    // Steering needs two directions, so it shows two keys or both arrows of the axis. The + 1
    // skips the blank that starts the second mark, so the arrows stand side by side.
    if (control == CONTROL_STEER) {
        if (e.kind == CONTROL_KEYBOARD)
            snprintf(out, size, "%s %s%s", kind, keyName(e.code), keyName(e.code2));
        else if (isXKind(e.kind))
            snprintf(out, size, "%s%s%s", kind, kMarkLeft, kMarkRight + 1);
        else
            snprintf(out, size, "%s%s%s", kind, kMarkUp, kMarkDown + 1);
        return;
    }
    // Stays empty for a button, which has neither a key name nor a direction.
    const char* mark = "";
    if (e.kind == CONTROL_KEYBOARD)
        mark = keyName(e.code);
    else if (isXKind(e.kind))
        mark = e.code ? kMarkRight : kMarkLeft;
    else if (isYKind(e.kind))
        mark = e.code ? kMarkDown : kMarkUp;
    // The arrow marks bring their own leading blank, whereas a key name does not, so the keyboard
    // alone gets one added here.
    snprintf(out, size, "%s%s%s", kind, e.kind == CONTROL_KEYBOARD ? " " : "", mark);
}

CControlsSimWindow* controlsWindow(void) {
    return &s_controls;
}

ScreenDescriptor* CControlsSimWindow::Descriptor() {
    return &s_controlsDescriptor;
}

// Finds the tab's widgets and fills the driver list. The force feedback box, the driver list and
// the tab's own button may be absent and are then null, to be tested before use; a failure to find
// the others makes Load fail.
bool CControlsSimWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    if (ws->GetMixedButton(&m_pForce, "chkForceFB"))
        DebugPrintf("Got FF widget\n");
    else
        m_pForce = nullptr;
    if (!ws->GetListbox(&m_pDriver, "lstJstkDrvr")) m_pDriver = nullptr;
    const char* where = "CControlsSimWindow::EncacheWidgets()";
    for (int32_t c = 0; c < 6; ++c)
        if (!screenFind(ws, {&Workspace::GetButton, &m_pButtons[c], kButtonNames[c], nullptr},
                        where))
            return false;
    const WidgetFind finds[] = {
        {&Workspace::GetButton, &m_pWheel, "chkWheel", nullptr},
        {&Workspace::GetButton, &m_pJoystick, "chkJoystick", nullptr},
        {&Workspace::GetButton, &m_pCalib1, "btnCalibrate1", nullptr},
        {&Workspace::GetButton, &m_pCalib2, "btnCalibrate2", nullptr},
        {&Workspace::GetRadioBoss, &m_pLapDisplay, "radLapDisplay", nullptr},
    };
    if (!screenFindAll(ws, finds, sizeof finds / sizeof finds[0], where)) return false;
    if (!ws->GetButton(&m_pBtnControls, "btnControls")) m_pBtnControls = nullptr;
    if (m_pForce && !forceUsable()) m_pForce->Disable();
    if (m_pDriver) {
        // Filling the list and setting its selection may raise the event for a chosen driver.
        // While m_suppress is above zero Action returns at once, so the joystick driver is not
        // restarted by this set-up.
        ++m_suppress;
        Listbox* list = static_cast<Listbox*>(m_pDriver);
        list->Clear();
        // The standard driver here is the system's joystick layer (SDL), not DirectX.
        list->AddString("SDL");
        list->AddString("Torvane");
        // Driver 1 is the first row and other values the second. Action maps the row back the same
        // way, so both must change together if a row is added.
        list->SetSelection(g_gameOptions.joystickDriver == 1 ? 0 : 1);
        --m_suppress;
    }
    return true;
}

// The widgets must be found before Refresh uses them, and the calibration is read before the first
// display. A failed read is reported but does not keep the tab from opening.
bool CControlsSimWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    if (!EncacheWidgets(ws)) return false;
    readCalibration();
    m_fActive = 0;
    g_pSimWindow = this;
    Refresh();
    // Asks for one more refresh at the first idle call, on top of the one just made.
    m_fRefresh = 1;
    ws->SetIdleHook(controlsIdle);
    if (m_pBtnControls) static_cast<Button*>(m_pBtnControls)->SetPressed();
    g_gameOptions.optionsPage = TAB_CONTROLS;
    Widget* race = nullptr;
    if (ws->GetButton(&race, "btnRace")) race->Hide();
    return true;
}

// The assignments are saved when the tab is left, not after each capture. Clearing g_pSimWindow
// makes controlsAction ignore later events.
int32_t CControlsSimWindow::Unload() {
    m_control.SaveControls();
    m_fActive = 0;
    g_pSimWindow = nullptr;
    return 1;
}

// Redraws at most once per idle call, however many actions have set the flag since. The flag is
// cleared first, so a request made during Refresh is kept for the next call.
void CControlsSimWindow::Idle() {
    if (!m_fRefresh || g_pSimWindow != this) return;
    m_fRefresh = 0;
    Refresh();
}

void CControlsSimWindow::Refresh() {
    if (!m_pWorkspace || !m_pLapDisplay) return;
    // Setting values on the widgets may fire their actions, which would write back into the
    // options being shown. A counter is used instead of a flag, so suppressed stretches can nest.
    ++m_suppress;
    widgetBindLoad(&g_gameOptions, m_pWorkspace, g_bindControlsOptions);
    char text[96];
    for (int32_t c = 0; c < 6; ++c) {
        controlGestureText(text, sizeof text, c, g_controls.control[c]);
        m_pButtons[c]->SetText(text);
    }
    // The steering mode is kept in the record's last word.
    static_cast<Button*>(g_controls.reserved == 1 ? m_pWheel : m_pJoystick)->Press();
    m_pCalib1->SetText("Calibrate Joystick 1");
    m_pCalib2->SetText("Calibrate Joystick 2");
    // A nonzero lapDisplay is the first radio button, and Action stores the reverse: selection 0
    // becomes 1.
    static_cast<RadioBoss*>(m_pLapDisplay)->SetSelection(g_gameOptions.lapDisplay ? 0 : 1);
    UpdateForceFeedbackWidget();
    --m_suppress;
}

// Brings the check box into line with forceUsable. When force cannot be used, it also ends the
// force on a device that has it and switches feedback off at the port, so that a change of driver
// leaves none running.
void CControlsSimWindow::UpdateForceFeedbackWidget() {
    if (forceUsable()) {
        if (m_pForce) m_pForce->Enable();
        return;
    }
    const int32_t d = controllerDeviceIndex();
    if (d >= 0 && joyportAxisHasForce(d)) joyportForceEnd(d);
    joyportSetForceFeedback(false);
    if (m_pForce) m_pForce->Disable();
}

// Handles what the action table reports. The refresh flag is set before the cases, so whichever
// one runs, the next idle call shows its result.
void CControlsSimWindow::Action(int32_t which, Widget* widget, int32_t value) {
    if (m_suppress) return;
    m_fRefresh = 1;
    if (which >= CTL_BOUND && which < CTL_BOUND + 3) {
        if (widget) widgetBindStoreValue(widget, &g_gameOptions, &g_bindControlsOptions[which]);
        forceFeedbackRestart(true);
        return;
    }
    if (which >= CTL_CONTROL && which < CTL_CONTROL + 6) {
        // The control must be set before the push, because the dialog's Load starts capturing with
        // it. The stick number of the calibration dialog follows the same rule.
        m_control.m_control = which - CTL_CONTROL;
        screenPush(&m_control);
        UpdateForceFeedbackWidget();
        return;
    }
    if (which >= CTL_CALIBRATE && which < CTL_CALIBRATE + 2) {
        m_calib.m_stick = which - CTL_CALIBRATE;
        screenPush(&m_calib);
        return;
    }
    switch (which) {
    case CTL_STEERING: g_controls.reserved = value != 0 ? 1 : 0; break;
    case CTL_LAP_DISPLAY: g_gameOptions.lapDisplay = value == 0 ? 1 : 0; break;
    case CTL_DRIVER:
        // The old driver is ended before the option changes and the new one begins. Calibration
        // and force feedback depend on the running port, so they are set up again afterwards.
        joyportEnd();
        g_gameOptions.joystickDriver = value == 0 ? 1 : 0;
        joyportBegin(g_gameOptions.joystickDriver);
        readCalibration();
        forceFeedbackRestart(false);
        UpdateForceFeedbackWidget();
        break;
    case CTL_REFRESH: Refresh(); break;
    default: break;
    }
}
