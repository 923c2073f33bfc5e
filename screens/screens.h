// The game screens and the paint shop. This header is what the shell, the UI and the race
// simulation use of them.
#ifndef SCREENS_SCREENS_H
#define SCREENS_SCREENS_H

#include <stdint.h>

class CSimWindow; // the screen base class
class Workspace;  // the UI library's screen container
class Widget;
class Sprite;
class ToolWindow;

// The screens' subscriber to the race's events (the shell subscribes it at start-up).
struct RaceEvents;
RaceEvents* screensRaceEvents(void);

// ---- the static screens that start-up can choose first ----
CSimWindow* titleWindowGet(void);
CSimWindow* weekendWindowGet(void);
CSimWindow* qraceWindowGet(void);

// The title screen's workspace idle hook.
void titleScreenIdle(Workspace* workspace);

// ---- the screens the main menu opens ----
// The options screen of the open tab (optionsPage of GameOptions: 0 sound, 2 controls,
// otherwise graphics).
CSimWindow* optionsWindowGet(void);
CSimWindow* champWindowGet(void);
// The driver and car files (entry lists).
CSimWindow* carFilesWindowGet(void);
CSimWindow* replayLoadWindowGet(void);

// The full chat screen of a network session (pushed during one; it leaves when it ends).
CSimWindow* fullChatWindowGet(void);

// ---- quick race ----
// The quick race's event record (a calendar event).
uint8_t* qraceEventGet(void);
void qraceServerSetup(void);
// True when the host's weekend is ready.
bool qraceStartServerWeekend(void);

// ---- the race weekend hub ----
// The network session was lost: the hub shows the text once and leaves the weekend.
void weekendAbortWithMessage(const char* text);
// The host's race options block arrived.
void weekendNoteRaceOptions(void);
// The host's session start (step, starting order, field size), as the network layer read it.
struct SessionStateMsg;
void weekendReceiveStartInfo(const SessionStateMsg& state);
bool weekendStartInfoReceived(void);
// At a session start: the received starting order into the running order, then the
// position table rebuilt.
void weekendApplyStartingOrder(void);
// A weekend runs (from the hub's first load until it is left for good).
bool weekendIsActive(void);
// The rest of the race runs at accelerated time.
bool accelTimeActive(void);
void accelTimeSet(bool on);
// The accelerated race's results were shown (the hub does not open them again).
void weekendNoteAccelShown(void);
// The race was entered (its start or a restored save): the car setup is no longer offered.
bool qraceRaceEntered(void);
void qraceSetRaceEntered(bool entered);

// ---- the screens of a session: qualifying, driving, standings, the closing screens ----
CSimWindow* qualifyWindowGet(void);
CSimWindow* driveWindowGet(void);
// The first tick of the driving screen after this aligns the step phase again.
void driveWindowPhaseResync(void);
// The standings of the current session (null for a single session or none).
CSimWindow* standingsForSession(void);
CSimWindow* standingsForAccelRace(void);
CSimWindow* standingsForSeasonRace(void);
CSimWindow* seasonStandingsWindowGet(void);
CSimWindow* winRaceWindowGet(void);
CSimWindow* winChampWindowGet(void);
CSimWindow* dnfWindowGet(void);
// The car setup screen.
CSimWindow* setupWindowGet(void);
// Changes to the home folder and then into "EXPORTS"; true only when both succeed.
bool exportsDirEnter(void);
// The online results file of the race just run.
bool oxloResultsSave(void);

// ---- options: joystick and camber pictures ----
// Opens the joystick port with the driver choice and reads "WCALIB.VAL".
void joystickCalibLoad(int32_t directInput);
void joystickRelease(void);
void camberBitmapsLoad(void);
void camberBitmapsFree(void);
// The file dialogs' input filter: letters, digits and '_'.
bool fileNameCharOk(int32_t c);

// ---- driving screen, cockpit and blackbox ----
// The driving screen, for the weekend hub and the qualify screen to push.
CSimWindow* driveWindowGet(void);
// The first tick of the driving screen after this aligns the step phase again (the weekend
// hub calls it each time it loads).
void driveWindowPhaseResync(void);
// Set while the weekend hub or the standings run a session at accelerated time (no driving
// screen draws it).
bool accelTimeActive(void);
void cockpitGaugesReset(void);
// 0..4 the shown value of gauge 0..4 (fuel, engine speed, oil pressure, oil and water
// temperature), 5 the shown speed, 6 the gear, of the drawn copy; 0 for any other.
int32_t cockpitGaugeValue(int32_t which);
bool cockpitBegin(void);
void cockpitBuffersRotate(void);
void cockpitGaugesLatch(void);
void cockpitGaugesUpdate(void);
// The cockpit and blackbox module of the game-state save: 0 go on, 1 error, 2 end early.
int32_t cockpitStateIO(int32_t direction, int32_t version);
void blackboxBegin(void);
void blackboxPageReset(void);
void blackboxPagePublish(void);
void blackboxPitRequestsReset(void);
void blackboxSetRepairTime(int32_t time);
bool driveWindowChatActive(void);
void driveWindowSetCautionLabel(int32_t replayMode, int32_t frameCounter);

// ---- flag pictures ("EFFECTS") and the picture widgets that show them ----
// Loads the pictures; false when one is missing.
bool flagsBegin(void);
void flagsEnd(void);
// What the race's flagsShow asks for: set 0..7 at a frame of its animation, in every widget.
void flagPicturesShow(int32_t set, int32_t frame);
// A picture widget (StampArt) shows the flags until it is unset; false for any other kind,
// or when six already do.
bool flagsSetWidget(Widget* widget);
void flagsUnsetWidget(Widget* widget);

// ---- paint shop ----

// One car of a paint shop run: the car file's base name and its car type (2 or 3); entry 0's
// value carries the driver's hub selection in and out.
struct PaintRequest {
    char fileName[16];
    int32_t carType;
    int32_t value;
};
// Runs the paint shop on count requests of the array from the first car (main thread, the game
// lock released); false when it did not run.
bool paintShopRun(int32_t firstCar, int32_t count, PaintRequest* requests);

// A paint tool as the tool window calls it; the press, release, move and tick operations
// answer true when the window must be redrawn.
class PaintTool {
public:
    virtual Sprite* Cursor() = 0;
    virtual void Attached(ToolWindow* window) = 0;
    virtual void Detached(ToolWindow* window) = 0;
    virtual bool Tick(ToolWindow* window) = 0;
    virtual bool LeftPress(int32_t x, int32_t y, ToolWindow* window) = 0;
    virtual bool RightPress(int32_t x, int32_t y, ToolWindow* window) = 0;
    virtual bool LeftRelease(int32_t x, int32_t y, ToolWindow* window) = 0;
    virtual bool RightRelease(int32_t x, int32_t y, ToolWindow* window) = 0;
    virtual bool Move(int32_t x, int32_t y, ToolWindow* window) = 0;
    virtual void PointerEntered() = 0;
    virtual void PointerLeft() = 0;

protected:
    ~PaintTool() = default;
};

#endif
