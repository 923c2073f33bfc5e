// The options: the sound, graphics and controls tabs, the controls' capture and calibration
// dialogs, and the joystick's start. Shared by their files and their tests.
#ifndef SCREENS_OPTIONS_OPTIONS_LOCAL_H
#define SCREENS_OPTIONS_OPTIONS_LOCAL_H

#include <atomic>

#include "screens/screens_find.h"
#include "screens/screens_local.h"

enum OptionsTab : int32_t { TAB_SOUND = 0, TAB_GRAPHICS = 1, TAB_CONTROLS = 2 };

// What the three tabs share: the tab buttons, leaving, and the network frame of the tick.
class COptionsTab : public CSimWindow {
public:
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    // Makes the screen active, shows its tab button pressed (without its actions), records
    // the open tab and hides btnRace where the layout has one.
    void Activate(Widget* tabButton, int32_t tab);

    int32_t m_suppress = 0;          // raised while a refresh sets widgets
    std::atomic<uint8_t> m_fLost{0}; // the network session ended (tick thread)
};

// The shared handlers: tab switch (user data: the tab), exit.
void optionsTabSwitch(Workspace* ws, Widget* widget, intptr_t tab, int32_t value);
void optionsExit(Workspace* ws, Widget* widget, intptr_t userData, int32_t value);
// True (with the message shown) when two controls share one gesture: the player stays on
// the controls tab.
bool optionsGestureClash(void);

// ---- sound ----

class CSoundSimWindow : public COptionsTab {
public:
    bool Load(Workspace* ws) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    void Action(int32_t which, Widget* widget, int32_t value);

    Widget *m_pBtnSound = nullptr, *m_pSpotLevel = nullptr, *m_pSoundQual = nullptr,
           *m_pReflList = nullptr, *m_pReflDrop = nullptr, *m_pRadio = nullptr;
};

// the sound tab's actions (the action rows' user data)
constexpr int32_t SND_BOUND = 0; // + the binding row
constexpr int32_t SND_QUALITY = 100;
constexpr int32_t SND_REFLECTIONS = 101;
constexpr int32_t SND_RADIO = 102;
constexpr int32_t SND_DEFAULTS = 103;
constexpr int32_t SND_REFRESH = 104;

// ---- graphics ----

constexpr int32_t DETAIL_LISTS = 15;

class CGraphicsSimWindow : public COptionsTab {
public:
    bool Load(Workspace* ws) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    void Action(int32_t which, Widget* widget, int32_t value);

    Widget *m_pBtnGraphics = nullptr, *m_pResolution = nullptr, *m_pAlias = nullptr,
           *m_pAccel = nullptr, *m_pSkid = nullptr, *m_pRateMin = nullptr, *m_pRateMax = nullptr,
           *m_p1024 = nullptr;
    Widget* m_pDetail[DETAIL_LISTS] = {};
    bool m_has1024 = false;
};

// the graphics tab's actions (the action rows' user data)
constexpr int32_t GFX_DETAIL = 0;  // + the detail byte
constexpr int32_t GFX_BOUND = 100; // + the binding row
constexpr int32_t GFX_DRAW_AHEAD = 200;
constexpr int32_t GFX_REPLAY = 201;
constexpr int32_t GFX_SKIDS = 202;
constexpr int32_t GFX_ALIAS = 203;
constexpr int32_t GFX_RATE_MIN = 204;
constexpr int32_t GFX_RATE_MAX = 205;
constexpr int32_t GFX_ACCEL = 206;
constexpr int32_t GFX_RESOLUTION = 207;
constexpr int32_t GFX_REFRESH = 208;

// The detail list kind of byte i (0, 1 or 2), its row for a byte, and the byte a chosen row
// makes of the old one; -1 for an index or row out of the kind.
int32_t detailKind(int32_t index);
int32_t detailRowOf(int32_t kind, uint8_t value);
int32_t detailFromRow(int32_t kind, int32_t row, uint8_t old);
// The rows of a kind ("Off", "On", ["None",] "Automatic").
int32_t detailRowCount(int32_t kind);
const char* detailRowText(int32_t kind, int32_t row);

// ---- controls ----

class CControlDialog : public CSimWindow {
public:
    CControlDialog();
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual void BeginCapture();
    virtual void ShowGesture();
    virtual bool SaveControls();

    uint8_t m_fActiveFlag = 0; // set when the dialog asks for a refresh
    int32_t m_control = 0;
    ControlAssignment* m_pEntry = nullptr;
    int32_t m_state = 0;
    Widget *m_pControl = nullptr, *m_pInstruct = nullptr, *m_pGesture = nullptr;
};

// One stick's calibration as the dialog shows it.
struct CalibDisplay {
    int32_t minX, maxX, minY, maxY, centerX, centerY;
};

class CCalibDialog : public CSimWindow {
public:
    CCalibDialog();
    bool Load(Workspace* ws) override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* ws);
    virtual void Accept();
    virtual void Cancel();
    // One tick's reading of the stick into the display record (the tick's work without its
    // keys and the network frame).
    void Sample();

    uint8_t m_fCalibrating = 0;
    int32_t m_stick = 0;
    CalibDisplay m_backup{};
    CalibDisplay* m_pRecord = nullptr;
    Widget *m_pSlideX = nullptr, *m_pSlideY = nullptr, *m_pTitle = nullptr, *m_pInstruct = nullptr;
    Widget *m_pMinX = nullptr, *m_pMaxX = nullptr, *m_pMinY = nullptr, *m_pMaxY = nullptr,
           *m_pCenterX = nullptr, *m_pCenterY = nullptr;
    // The axes' headings (optional): named after the device's axes where it has them.
    Widget *m_pAxisX = nullptr, *m_pAxisY = nullptr;
};

// The two sticks' display records.
extern CalibDisplay g_calibDisplay[2];
// Scales an axis' display values to the 0..1000 the dialog shows when its centre passed
// 1000; an axis whose range gives no scale is left as it is.
void calibScaleAxis(int32_t* minimum, int32_t* maximum, int32_t* centre);
// The scroll bar position (0..1000) of a centre in its range; 0 when the range is below 1.
int32_t calibBarPosition(int32_t minimum, int32_t maximum, int32_t centre);
// True when the centre lies within a hundredth of the range of the middle.
bool calibCentred(int32_t minimum, int32_t maximum, int32_t centre);

class CControlsSimWindow : public COptionsTab {
public:
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* ws);
    virtual void UpdateForceFeedbackWidget();
    void Action(int32_t which, Widget* widget, int32_t value);
    void Idle();

    uint8_t m_fRefresh = 0;
    Widget* m_pForce = nullptr;
    Widget* m_pDriver = nullptr;
    Widget* m_pButtons[6] = {};
    Widget *m_pWheel = nullptr, *m_pJoystick = nullptr, *m_pCalib1 = nullptr, *m_pCalib2 = nullptr,
           *m_pLapDisplay = nullptr, *m_pBtnControls = nullptr;
    CControlDialog m_control;
    CCalibDialog m_calib;
};

// the controls tab's actions (the action rows' user data)
constexpr int32_t CTL_BOUND = 0; // + the binding row
constexpr int32_t CTL_STEERING = 100;
constexpr int32_t CTL_LAP_DISPLAY = 101;
constexpr int32_t CTL_CONTROL = 200; // + the control
constexpr int32_t CTL_DRIVER = 300;
constexpr int32_t CTL_CALIBRATE = 400; // + the stick
constexpr int32_t CTL_REFRESH = 500;

CSoundSimWindow* soundWindow(void);
CGraphicsSimWindow* graphicsWindow(void);
CControlsSimWindow* controlsWindow(void);

// The gesture text of a control's entry (the button captions and the capture dialog).
void controlGestureText(char* out, size_t size, int32_t control, const ControlAssignment& entry);
// The force-feedback restart (the joystick's start, the driver choice and the check box).
void forceFeedbackRestart(bool testDriver);

#endif
