// Internals shared by the screens' files (and their tests).
#ifndef SCREENS_SCREENS_LOCAL_H
#define SCREENS_SCREENS_LOCAL_H

#include <atomic>

#include "core/core_clock.h"
#include "core/core_controls.h"
#include "core/core_lock.h"
#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_shell.h"
#include "core/core_text.h"
#include "platform/input/joyport.h"
#include "platform/os/os.h"
#include "platform/parport/chair.h"
#include "platform/vexcore/vexcore.h"
#include "platform/video/video.h"
#include "raster/api/raster.h"
#include "screens/drive/drive_frame.h"
#include "screens/options/options_bind.h"
#include "screens/screens.h"
#include "screens/screens_frame.h"
#include "sim/race/race_controls.h"
#include "ui/ui.h"
#include "world3d/world3d_sprite.h"

class CDriver;

// ---- the title screen ----

// The movie player the title screen drives (platform/video unless a test replaces it).
struct TitleMoviePlayer {
    bool (*setSoundSystem)(VideoSoundOpen open, void* param);
    VideoMovie* (*open)(const char* fileName, uint32_t flags);
    int32_t (*wait)(VideoMovie* movie);
    int32_t (*doFrame)(VideoMovie* movie);
    int32_t (*copyToBuffer)(VideoMovie* movie, void* pixels, int32_t pitch, int32_t height,
                            int32_t x, int32_t y, uint32_t flags);
    void (*nextFrame)(VideoMovie* movie);
    void (*close)(VideoMovie* movie);
};
extern TitleMoviePlayer g_titlePlayer;
TitleMoviePlayer titleDefaultPlayer(void);

// The movie file for the "CPU" preference: 0 "introl.bik", 1 "introm.bik", else "intro.bik".
const char* titleMovieName(int32_t cpuClass);
// The copy format for a screen pixel type; 0 for a type the movie cannot be copied into.
uint32_t titleCopyFormat(int32_t pixelType);

class CTitleWindow;

// The drawing callback on mirrorLeft: one step of the movie each time the widget is drawn.
class TitleMovieStep : public TrackMapCallback {
public:
    void Draw(int32_t argument) override;
    CTitleWindow* owner = nullptr;
};

class CTitleWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    ScreenDescriptor* Descriptor() override;
    // Only remembers the workspace.
    virtual bool EncacheWidgets(Workspace* workspace);

    // The workspace's idle hook (main thread, every pass).
    void Idle();
    // One movie step (main thread, inside the widget's draw).
    void MovieStep();
    void CloseMovie();

    Widget* m_pMirror = nullptr;    // mirrorLeft: the movie's drawing area
    Widget* m_pCopyright = nullptr; // shown when the movie has ended
    VideoMovie* m_pMovie = nullptr;
    char m_movieName[33] = {};
    int32_t m_targetX = 0, m_targetY = 0;
    uint8_t m_fPlaying = 0;
    uint8_t m_fFinished = 1;
    TitleMovieStep m_step;
    int32_t m_countdown = 0;
    uint8_t m_fSkip = 0;
    uint8_t m_fReturned = 0;
    uint8_t m_fExit = 0;
};

// ---- the replay widget set, which the replay screen and the weekend hub embed ----

// The 3D world's flat colours are indices into the track's palette, not the screen's: a view
// of the world makes the track's palette current while it draws and the one current before
// again afterwards, so the screen's widgets keep their colours.
// The world's palette from "LAYOUT" (loaded once and kept); null when it can't be read.
Palette* screenWorldPalette(void);

class TrackPaletteView : public TrackMapCallback {
public:
    // Loads the track folder's palette picture for the weather; false (and the view drawn in
    // whatever palette is current) when it cannot be read.
    bool LoadTrackPalette(bool cloudy);
    void FreeTrackPalette();

protected:
    // Makes the track's palette current (the world's while none is loaded); returns the
    // palette to bring back (null when nothing was made current).
    Palette* EnterTrackPalette();
    void LeaveTrackPalette(Palette* outer);

private:
    Palette* m_track = nullptr;
};

// The view widget's drawing: the published replay frame, in the track's palette.
class ReplayViewDraw : public TrackPaletteView {
public:
    void Draw(int32_t argument) override;
};

class ReplayWidgets {
public:
    // Finds the set's widgets in the workspace and fills them; the owner names the class in
    // the messages of missing widgets.
    bool Load(Workspace* workspace, const char* owner);
    void Unload();
    // The view and tape state as a fresh weekend starts.
    void ResetView();
    void Refresh();
    // Tick thread.
    void Tick();
    // Main thread, once per pass of the run loop.
    void PassWork();
    // UI_HANDLED when the key was the set's.
    int32_t Key(UiEvent* event);
    bool FullScreen() const;
    void SetFullScreen(bool on);
    // The information panel of a mode: 0 event rules, 2 leaderboard, 3 last lap, 4 best lap.
    void FillPanel(int32_t mode);
    // Shows the panel of a mode (and hides the others); steps it by the arrows.
    void ShowPanel(int32_t mode);
    void StepPanel(int32_t by);
    int32_t PanelMode() const;
    // A tape command (run by the next tick).
    void Command(int32_t command);
    void CameraChosen(int32_t row);
    void DriverChosen(int32_t row);
    void Save();
    void Cut();
    void LoadFile();
    void DeleteFile();
    void FollowCar(int32_t slot);
    // The car the replay follows, -1 when none.
    int32_t ViewedCar() const;
    // Runs a command at once (the tick does, under the game lock).
    void TapeCommand(int32_t command);
    // A press and its release that came before the tick ran the press: a step of the tape.
    enum { CLICK_REWIND = 40, CLICK_FORWARD = 41 };

    // Embedded in the weekend hub: the event rules are the weekend's race, whichever
    // session the replay holds.
    bool m_weekend = false;

private:
    bool Find(Workspace* ws, bool (Workspace::*get)(Widget**, const char*), Widget** out,
              const char* name);
    bool Fill();
    void FillDrivers();
    void RefreshInfo();
    void ResetCache();
    void UseTrackPalette();

    const char* m_owner = "";
    Workspace* m_ws = nullptr;
    Widget *m_insetBg = nullptr, *m_txtDamage = nullptr, *m_gfxReplay = nullptr;
    Widget *m_lblCurrLap = nullptr, *m_lblSpeed = nullptr, *m_gfxFull = nullptr;
    Widget *m_gfxFlag = nullptr, *m_txtSession = nullptr, *m_txtEvent = nullptr;
    Widget *m_txtDistance = nullptr, *m_lblLaps = nullptr, *m_lblMode = nullptr;
    Widget* m_lblMode2 = nullptr;
    Widget* m_panels[4] = {}; // event rules, player list, leaderboard, lap tables
    Widget *m_txtNumOpps = nullptr, *m_chkAllowAI = nullptr, *m_txtOppStrength = nullptr;
    Widget *m_txtDrivMode = nullptr, *m_chkPaceLap = nullptr, *m_chkYellows = nullptr;
    Widget *m_chkDoubleFile = nullptr, *m_chkBreakdown = nullptr, *m_chkFixedSetup = nullptr;
    Widget *m_lblWeather = nullptr, *m_tblPStand = nullptr, *m_tblRStand = nullptr;
    Widget *m_lstDriver = nullptr, *m_lstCamera = nullptr, *m_lblTrackTime = nullptr;
    Widget* m_lblCutMark = nullptr;     // where the first cut mark stands (a layout may have none)
    Widget* m_lblOppStrength = nullptr; // the strength's caption, hidden with its value
    ReplayViewDraw m_draw;
    bool m_fFull = false;
    bool m_fFlagSet = false;
    bool m_fTickB = false;
    // Bit 0 the key, bit 1 the button.
    int32_t m_rewind = 0, m_forward = 0;
    std::atomic<int32_t> m_pending{0};
    std::atomic<bool> m_fReset{false}, m_fListsStale{false}, m_fRedraw{false};
    int32_t m_panel = 0;
    int32_t m_driverCount = 0, m_headerStamp = -1;
    // INT32_MIN: not shown yet (a lap count may be -1 before a car's first crossing).
    int32_t m_cachedFrame = INT32_MIN, m_cachedSpeed = INT32_MIN, m_cachedLap = INT32_MIN,
            m_cachedViewed = INT32_MIN, m_cachedCut = INT32_MIN;
    char m_saveName[64] = {};
};

// The tape position of a frame at 15 frames a second ("0:00:01.06"), and the speed label
// ("100 MPH" padded to 7 characters, empty for none).
void replayTapeText(char* out, size_t size, int32_t frame);
void replaySpeedText(char* out, size_t size, int32_t speed);
// The lap label for a session kind (2 practice, 4 qualifying, else the race) from the laps
// done: "Practice lap 0" up; in the race the lap being run ("Lap 1 of 5" on the first), or
// "Pace" for the pace car.
void replayLapText(char* out, size_t size, int32_t kind, int32_t lap, int32_t raceLaps,
                   bool paceCar);
// The information panel after an arrow: the player list is skipped, the modes wrap.
int32_t replayPanelStep(int32_t mode, int32_t by);

// ---- the 3D car view of a track-art widget (the closing screens, the driver information) ----

// Draws a driver's car at a placement with a damage word, the most detailed model; a driver
// without a car model draws nothing. It is drawn in the track's palette once that is loaded,
// else in the world's.
class DriverCarView : public TrackPaletteView {
public:
    void Draw(int32_t argument) override;
    CDriver* driver = nullptr;
    const int32_t* placement = nullptr; // x, y, z and three angles
    uint32_t damage = 0;
    uint8_t drawFlag = 1;
};

// ---- the standard dialogs as the game's screens ask them (tests answer in their place) ----
struct ScreenBoxes {
    int32_t (*okCancel)(const char* text);
    int32_t (*yesNoCancel)(const char* text);
    int32_t (*cancel)(const char* text);
    void (*error)(const char* text);
    // Opens a web page in the browser; false when it could not.
    bool (*openWebPage)(const char* url);
};
extern ScreenBoxes g_screenBoxes;
// The dialogs of the UI library.
ScreenBoxes screenBoxesStandard(void);
// Opens the web page of a ve.ini setting (its key names it in the message when it is unset).
void screenOpenWebPage(const char* url, const char* key);
// A save that failed, told where the player is: "<what>: <the system's reason>." ("the disk
// is full", ...), or "<what>." when the system gave none.
std::string screenSaveFailureText(const char* what);
void screenSaveFailed(const char* what);
// A save that was written, told with its file and the folder it is in (the current one):
// "<what> as <file> in <folder>." in the given box, the error box when none.
std::string screenSavedText(const char* what, const char* file);
void screenSavedNotice(const char* what, const char* file, void (*box)(const char*) = nullptr);

// The poor-connection icon of a network screen, shown while the link to the host is poor.
void chatConnectionIconUpdate(Widget* icon);
// The full chat screen's player rows: "#number surname" of each human car, at most rows.
void fullChatFillPlayers(Table* table, int32_t rows, bool (*isHuman)(int32_t slot));
// A car's place in the running order as the standings show it (a client's the host's), from
// 1; 0 when the car is not in it. The field's size beside it.
int32_t standingsRunningPlace(int32_t slot, int32_t* fieldSize);
// The out-of-race text of a code ("Engine"); "" for a code outside the table.
const char* standingsOutText(int32_t code);
// The entry-list name the multiplayer screen saved on entry, back into the race options.
void multiRestoreSeasonName(void);

CTitleWindow* titleWindow(void);
// The btnExit action: cut the movie short.
void titleSkip(Workspace* workspace, Widget* widget, intptr_t userData, int32_t value);

#endif
