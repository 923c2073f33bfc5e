// What the three options tabs share: switching between them (each replaces the other, so
// the way back stays the screen that opened the options), leaving with the options saved,
// and the check that keeps the player on the controls tab while two controls share one
// gesture.
#include "screens/options/options_local.h"

#include "net/net.h"

namespace {

COptionsTab* activeTab(void) {
    CSimWindow* s = g_pSimWindow;
    if (s == soundWindow() || s == graphicsWindow() || s == controlsWindow())
        return static_cast<COptionsTab*>(s);
    return nullptr;
}

} // namespace

void COptionsTab::Tick() {
    // A lost session leaves the options on the main thread.
    if (netRole() != NET_SINGLE && !multiFrame(4) && !m_fLost.exchange(1)) screenPostTimerTick(0);
}

int32_t COptionsTab::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == 9) {
        if (m_fLost.exchange(0)) onBtnExit(m_pWorkspace, nullptr, 0, 0);
        return UI_HANDLED;
    }
    return CSimWindow::HandleEvent(e);
}

void COptionsTab::Activate(Widget* tabButton, int32_t tab) {
    m_fActive = 1;
    g_pSimWindow = this;
    Refresh();
    if (tabButton) static_cast<Button*>(tabButton)->SetPressed();
    g_gameOptions.optionsPage = tab;
    Widget* race = nullptr;
    if (m_pWorkspace && m_pWorkspace->GetButton(&race, "btnRace")) race->Hide();
}

bool optionsGestureClash(void) {
    if (g_gameOptions.optionsPage != TAB_CONTROLS || !controlsFindDuplicate(&g_controls))
        return false;
    g_screenBoxes.error(
        "You have set the same gesture for more than one control.  Please check your settings.");
    // The controls tab stays: its button shows pressed again.
    CControlsSimWindow* c = controlsWindow();
    if (c->m_pBtnControls) static_cast<Button*>(c->m_pBtnControls)->SetPressed();
    return true;
}

void optionsTabSwitch(Workspace*, Widget*, intptr_t tab, int32_t) {
    if (!activeTab()) return;
    if (optionsGestureClash()) return;
    switch (tab) {
    case TAB_SOUND: screenReplace(soundWindow()); break;
    case TAB_GRAPHICS: screenReplace(graphicsWindow()); break;
    case TAB_CONTROLS: screenReplace(controlsWindow()); break;
    default: _Error("Unknown child screen.\n"); break;
    }
}

void optionsExit(Workspace* ws, Widget* widget, intptr_t, int32_t) {
    if (!activeTab()) return;
    if (optionsGestureClash()) return;
    if (!gameoptsSave()) screenSaveFailed("The options could not be saved");
    onBtnExit(ws, widget, 0, 0);
}

CSimWindow* optionsWindowGet(void) {
    switch (g_gameOptions.optionsPage) {
    case TAB_SOUND: return soundWindow();
    case TAB_CONTROLS: return controlsWindow();
    default: return graphicsWindow();
    }
}
