// The driving screen's own header: the cockpit gauge state and the blackbox pages (the data
// the instruments show), the information panels, the cockpit part with its gauge needles, and
// the driving screen itself.
#ifndef SCREENS_DRIVE_DRIVE_LOCAL_H
#define SCREENS_DRIVE_DRIVE_LOCAL_H

#include "screens/screens_local.h"
#include "sim/race/race.h"

// =======================================================================================
// Cockpit gauge state
// =======================================================================================

enum GaugeIndex : int32_t {
    GAUGE_FUEL = 0,
    GAUGE_RPM = 1,
    GAUGE_OIL_PRESSURE = 2,
    GAUGE_OIL_TEMP = 3,
    GAUGE_WATER_TEMP = 4,
    GAUGE_COUNT = 5,
};

struct GaugeRecord {
    int32_t value; // raw, clamped to [min, max]
    int32_t shown; // (value + step / 2) / step
    int32_t lastDrawn;
    int32_t min, max, step;
    int32_t angle; // the needle's, 1/16 degree (-1: not drawn yet)
};

struct CockpitState {
    GaugeRecord gauge[GAUGE_COUNT];
    int32_t fuelLow, engineWarning, overheat, hot;
    int32_t speed; // miles per hour
    int16_t gear;  // 1..4
};

// The copies: the tick thread's working copy, the copy latched for the frame drawn, and one
// per display buffer (1 the last drawn, 2 and 3 those before).
enum CockpitCopy : int32_t {
    COCKPIT_WORKING = 0,
    COCKPIT_DRAWN = 1,
    COCKPIT_BUFFER1 = 2,
    COCKPIT_BUFFER2 = 3,
    COCKPIT_BUFFER3 = 4,
    COCKPIT_COPIES = 5,
};
CockpitState& cockpitCopy(int32_t copy);
// The gauge's unit: fuel 100, engine speed 1, oil pressure 16, the temperatures 1.
int32_t gaugeUnit(int32_t gauge);

// =======================================================================================
// Blackbox pages
// =======================================================================================

enum { BB_PAGES = 9, BB_TITLE_TICKS = 75, BB_NO_TIME = 0x1000000, BB_NO_DRIVER = 44 };
// Wheel positions of the pages: 0 right front, 1 right rear, 2 left rear, 3 left front.
enum { WHEEL_RF = 0, WHEEL_RR = 1, WHEEL_LR = 2, WHEEL_LF = 3 };

struct PageRace { // 1
    int32_t session;
    int32_t aheadSlot, behindSlot; // -1 none
    int32_t aheadLaps, aheadTime, behindLaps, behindTime;
    int32_t lastLap, notAvailable, lapCount, lapTotal, leaderLaps;
    int32_t playerOut;
    int32_t place; // the player's place in qualifying and the race; 0 in other sessions
};

struct StandingsRow {
    int32_t slot;    // BB_NO_DRIVER for an unused row
    int32_t place;   // position (1-based), or the running position in the list round the player
    int32_t outCode; // the race list's
    int32_t laps;    // laps behind the leader (-1 out)
    int32_t time;    // lap time, gap or the signed gap round the player (ms)
    int32_t pit;     // in the pits, or (round the player) a pit state unlike the player's
    int32_t posDiff; // against the player, hundredths of a lap (round the player in the race)
};

struct PageStandings { // 2
    int32_t session;
    int32_t around; // the list round the player
    int32_t count;
    int32_t playerRow;
    int32_t scroll;
    StandingsRow rows[RACE_CAR_SLOTS];
};

struct PageFuel { // 3
    int32_t fuel, fuelTenths, mileage, lapsLeft, suggested, request;
};

struct PageTemps {      // 4
    int32_t temp[4][3]; // per wheel: outside, middle, inside
};

struct PageTyres { // 5
    int32_t selected;
    int32_t life[4], change[4], pressure[4];
    int32_t selection;
};

struct PageCross { // 6
    int32_t current, request, currentPct;
};

struct PageJacks { // 7
    int32_t selected;
    int32_t jack[4];
};

struct PageGrille { // 8
    int32_t current, request;
};

struct PageSummary { // 9
    int32_t fuelGallons, selection;
    int32_t pressuresDiffer, staggerDiffers, crossDiffers, jacksDiffer;
    int32_t repairTime, damaged, doRepairs;
};

struct BlackboxPages {
    PageRace race;
    PageStandings standings;
    PageFuel fuel;
    PageTemps temps;
    PageTyres tyres;
    PageCross cross;
    PageJacks jacks;
    PageGrille grille;
    PageSummary summary;
};

// The pit requests beside what the pit stop reads (PitRequestBlock).
struct PitRequestExtra {
    int32_t selection;  // 0 no change, 1 left side, 2 right side, 3 all four
    int32_t repairTime; // set by the pit stop
};
extern PitRequestExtra g_pitRequestExtra;

// The working (tick thread) and published (frame) pages and page types.
const BlackboxPages& blackboxPublished(void);
int32_t blackboxPublishedType(void);
int32_t blackboxWorkingType(void);
BlackboxPages& blackboxWorking(void);
// The page tick of the working page (the driving screen's tick).
void blackboxPageTick(void);
void blackboxSetPage(int32_t type);
void blackboxClearPage(void);
int32_t blackboxTitleCountdown(void);
// Rows of the standings shown at a time: 7 (5 at a screen width of 320).
int32_t blackboxRowsShown(void);
// The pit-adjust keys of the published page; true when the key was taken.
bool blackboxHandleKey(const UiEvent* event);
// With one buffer a panel compares with its last drawn copy, with two or three with the
// one drawn before.
bool blackboxCompareEarlier(void);

// =======================================================================================
// Information panels
// =======================================================================================

class CBlackboxGroup : public CSimWindow {
public:
    CBlackboxGroup(const char* className, const char* baseName);
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    ScreenDescriptor* Descriptor() override;

    // The panel's own widgets; false after the panel's message.
    virtual bool LoadOwn(Workspace* workspace) = 0;
    // Rewrites what changed in the published page against the compare copy.
    virtual void RefreshPanel() = 0;
    // Opens the panel's workspace; false after "Could not create dialog".
    virtual bool Create();
    virtual void ShowTitle();
    virtual void HideTitle();
    virtual void ShowBottom();
    virtual void HideBottom();
    virtual Rect TitleRect();
    virtual Rect BottomRect();
    virtual Rect WholeRect();
    virtual void ShowPanel();
    virtual void HidePanel();

    // The per-pass hook: the title while its countdown runs, then the panel's values.
    void PassHook();
    const char* ClassName() const { return m_class; }

    Widget* m_pTitle = nullptr;  // bbtop
    Widget* m_pTop = nullptr;    // blackboxtop
    Widget* m_pBottom = nullptr; // blackboxbot
    uint8_t m_fShown = 0;
    int32_t m_number = 0; // the panel's key, 1..9 (0 the speed and gear panel)

protected:
    // The page records the panel compares: the published one and the copy drawn before.
    const char* m_class;
    char m_win[24], m_lyt[24];
    ScreenDescriptor m_descriptor;
};

// The speed and gear panel: large digits in the cockpit view while its option is on.
class CSpeedGearGroup : public CBlackboxGroup {
public:
    CSpeedGearGroup();
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    bool LoadOwn(Workspace* workspace) override;
    void RefreshPanel() override;
    virtual void CockpitVisibility();
    virtual void ChaseVisibility();
    virtual void Toggle();
    virtual void ReShow();

    Widget* m_pBoss = nullptr;
    Widget* m_pMph = nullptr;
    Widget* m_pGear = nullptr;
    int32_t m_lastMph = -1, m_lastGear = -1, m_earlierMph = -1, m_earlierGear = -1;
};

// The panels, by key (F8 has none); the speed and gear panel.
CBlackboxGroup* blackboxPanel(int32_t n);
CSpeedGearGroup* speedGearPanel(void);
bool blackboxLoadAll(void);
void blackboxUnloadAll(void);
void blackboxSelectPanel(int32_t n);
int32_t blackboxShownPanel(void);
// The driving view's placements of the shown panel and the speed and gear panel.
void blackboxPlaceCockpit(void);
void blackboxPlaceChase(void);
// The S key.
void speedGearToggle(void);
// The panel classes' constructors (one file per group of panels).
CBlackboxGroup* panelMakeRace(int32_t n);
CBlackboxGroup* panelMakeCar(int32_t n);

// The page copy a panel compares with (by the display buffers, the last it drew or the one
// before), and the copies it drew.
template <class Page> struct PanelCopies {
    Page last{}, earlier{};
    bool valid = false;
    const Page* compare() const {
        return valid ? (blackboxCompareEarlier() ? &earlier : &last) : nullptr;
    }
    void drew(const Page& p) {
        if (blackboxCompareEarlier()) earlier = last;
        last = p;
        valid = true;
    }
};
// Finds the panel's labels; a missing one is logged as "Find(<name>) failed in
// <class>::Load()" (with a full stop when stop) and fails.
bool panelFindLabels(Workspace* workspace, const char* className, const char* const* names,
                     Widget** out, int32_t count, bool stop);
// A time label: the time when 999 < t and |t| < 0x1000000, else "".
void panelTimeText(char* out, size_t size, int32_t ms);
// A place as the cockpit shows it ("3rd"); empty for none (0).
void placeText(char* out, size_t size, int32_t place);
void panelSetText(Widget* label, const char* text);
// F4's appearance of a tyre temperature; F5's colour of a wear bar by the life left.
int32_t panelTyreTempLook(int32_t temperature);
uint32_t panelWearColour(int32_t life);
// The label's appearance 1..4.
void panelSetLook(Widget* label, int32_t look);

// =======================================================================================
// The cockpit part: gauge needles and lamps
// =======================================================================================

enum { NEEDLE_POINTS = 4, FULL_TURN = 5760 };

class CGaugeNeedle : public TrackMapCallback {
public:
    void Draw(int32_t colour) override;
    virtual ~CGaugeNeedle() = default;
    virtual void Init(int32_t gauge, Widget* widget);
    virtual void Tick();
    virtual void Publish();
    virtual void RedrawWidget();
    virtual Rect GetRect();
    virtual bool IsHidden() const { return m_hidden != 0; }
    virtual void ComputeAngle(GaugeRecord* record);
    virtual void Damp(GaugeRecord* drawn, const GaugeRecord* buffer);
    virtual void BuildPolygon(int32_t angle);
    virtual void TestBlocked();
    virtual void ClipToBlocked(const Rect& r);

    Widget* m_widget = nullptr;
    int32_t m_gauge = 0;
    uint8_t m_initialised = 0, m_hidden = 0;
    int32_t m_min = 0, m_max = 0;
    int32_t m_startAngle = 0, m_endAngle = 0;   // degrees
    int32_t m_tipWidth = 20, m_tailWidth = 150; // tenths of a degree
    Fixed16 m_cx = 0, m_cy = 0, m_radius = 0, m_tail = 0;
    Fixed16 m_poly[NEEDLE_POINTS][2] = {};
    int32_t m_count = 0;
    Fixed16 m_drawn[NEEDLE_POINTS][2] = {};
    int32_t m_drawnCount = 0;
    uint8_t m_drawnHidden = 0;
    Fixed16 m_shadow[NEEDLE_POINTS][2] = {};
    int32_t m_shadowCount = 0;
    int32_t m_angle = 0;
    Rect m_blocked;
};

class CCockpitSimWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    virtual void ShowGauges();
    virtual void HideGauges();
    virtual void ShowTempGauges();
    virtual void HideTempGauges();
    virtual void SetPanelRect(const Rect& r);
    virtual void StepNeedles();
    virtual void UpdateLamps();

    CGaugeNeedle m_needles[GAUGE_COUNT];
    Widget* m_pGauges[GAUGE_COUNT] = {};
    Widget* m_pFuelOn = nullptr;
    Widget* m_pOilPressOn = nullptr;
    int32_t m_blink[3] = {};
};
CCockpitSimWindow* cockpitWindow(void);
// The degree angle of a gauge value as the needle turns it (for the needle and its tests).
int32_t gaugeNeedleAngle(int32_t value, int32_t min, int32_t max, int32_t startDegrees,
                         int32_t endDegrees);

// =======================================================================================
// The driving screen
// =======================================================================================

class CDriveSimWindow;
CDriveSimWindow* driveWindow(void);
// The descriptor's base name for a screen width and a car make ("driv800", "drv3_102", ...).
const char* driveLayoutName(int32_t screenWidth, int32_t make);
// The panels' descriptors' base name for the screen width: "f1", "f1_800" or "f1_1024".
void panelLayoutName(char* out, size_t size, const char* base, int32_t screenWidth);
// True while the driving view shows the cockpit.
bool driveViewIsCockpit(void);
// "DISPLAY_DELAY" clamped to 0 to 2000 ms (and written back).
int32_t driveDisplayDelay(void);

#endif
