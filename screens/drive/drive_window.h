// The driving screen's class, for its files and its tests.
#ifndef SCREENS_DRIVE_DRIVE_WINDOW_H
#define SCREENS_DRIVE_DRIVE_WINDOW_H

#include "screens/drive/drive_local.h"

class CDriveSimWindow;

// gfxInCar's and gfxOutside's draw: the world from the camera.
class DriveView3d : public TrackMapCallback {
public:
    void Draw(int32_t argument) override;
    CDriveSimWindow* owner = nullptr;
};

// gfxMirror's draw: the mirrors, then the cockpit's centre piece over them.
class DriveMirrors : public TrackMapCallback {
public:
    void Draw(int32_t argument) override;
    CDriveSimWindow* owner = nullptr;
};

class CDriveSimWindow : public CSimWindow {
public:
    CDriveSimWindow();
    bool Load(Workspace* workspace) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    bool Show() override;
    ScreenDescriptor* Descriptor() override;
    virtual void UpdateHud();
    virtual void UpdatePitTimer();
    virtual void UpdatePausedLabel(int32_t replayMode, int32_t frameCounter);
    virtual void ApplyViewMode();
    virtual void UpdateSystemMessage();

    // The workspace's per-pass hook (main thread, under the game lock).
    void DrawFrame();
    static void OnChatInput(Workspace* workspace, Widget* widget, intptr_t userData, int32_t value);

    Widget* m_pPaused = nullptr;
    Widget* m_pMid = nullptr;
    Widget* m_pInCarView = nullptr;
    Widget* m_pOutsideView = nullptr;
    Widget* m_pInCar = nullptr;
    Widget* m_pF10 = nullptr;
    Widget* m_pPosition = nullptr;
    Widget* m_pRpms = nullptr;
    Widget* m_pMph = nullptr;
    Widget* m_pGear = nullptr;
    Widget* m_pPitTimer = nullptr;
    Widget* m_pMirror = nullptr;
    Widget* m_pMirrorLeft = nullptr;
    Widget* m_pMirrorCentre = nullptr;
    Widget* m_pMirrorRight = nullptr;
    Widget* m_pFlag = nullptr;
    Widget* m_pSystemMsg = nullptr;
    SpecialBitmap* m_pMidSpecial = nullptr;
    uint8_t m_fMidPresent = 0;
    uint8_t m_fDisplaySwitched = 0;
    DriveView3d m_view;
    DriveMirrors m_mirrors;
    CCockpitSimWindow m_DialsWidgetGroup;
    // The race's distance in laps when the session was entered (Shift+R puts it back).
    int32_t m_raceLapsAtStart = 0;
    // The system message's countdowns (drawn frames) and the silence count last seen.
    int32_t m_latencyShown = 0, m_droppedShown = 0, m_skewShown = 0, m_lastSilence = 0;
    // Until when (osTickCount) the controls' set-up notice shows; 0 when it does not.
    uint32_t m_noticeUntil = 0;
    // The gear names, filled on first use.
    const char* m_gearText[4] = {};

private:
    bool FindWidgets(Workspace* workspace);
    void UsePalette();
    void MakeMidSpecial();
    void LayoutMirrors();
    void Restart();
};

#endif
