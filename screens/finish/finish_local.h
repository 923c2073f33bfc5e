// The closing screens of a race and a season. Shared by their file and its tests.
#ifndef SCREENS_FINISH_FINISH_LOCAL_H
#define SCREENS_FINISH_FINISH_LOCAL_H

#include "screens/screens_local.h"

#include "sim/data/data.h"
#include "sim/race/race.h"

// What the race winner, champion and did-not-finish screens share: the car view, its
// placement and colours, and the placement adjust mode. Each runs as a modal dialog.
class CWinWindow : public CSimWindow {
public:
    CWinWindow(const char* className, const char* win, const char* lyt);
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;

    bool EncacheCar(Workspace* workspace);
    // The screen's placement, then the car and the screen made active.
    bool LoadWith(Workspace* workspace, const int32_t placement[6]);
    // Alt with X, Y or Z: one step of the sequence that turns the adjust mode on and off;
    // UI_NOT_HANDLED for any other key (the sequence starts again).
    int32_t AdjustSequence(int32_t key);
    // The = and - keys (step size in the adjust mode) and the / key.
    int32_t SizeKeys(UiEvent* event);
    void AdjustHeldKeys();

    const char* m_className;
    ScreenDescriptor m_descriptor;
    Widget* m_pCar = nullptr;
    DriverCarView m_view;
    int32_t m_placement[6] = {};
    Colormap* m_colormap = nullptr;
    uint8_t m_fAdjust = 0;
    int32_t m_adjustStep = 512;
    std::atomic<uint8_t> m_fExit{0};
};

CWinWindow* winRaceWindow(void);
CWinWindow* winChampWindow(void);
CWinWindow* dnfWindow(void);
int32_t winAdjustSequencePosition(void);
void winAdjustSequenceReset(void);

#endif
