// The information panels' frame: each panel a small window of its own over the driving view,
// made when the cockpit loads, shown one at a time by F1 to F9 with its title for the first
// seconds, and the speed and gear panel beside them; the rectangle a panel covers is given to
// the cockpit so that no needle is drawn under it.
#include "screens/drive/drive_local.h"

#include <stdio.h>
#include <string.h>

namespace {

// Builds the panel windows, switches between them and keeps the cockpit informed of the area they
// cover. blackboxLoadAll constructs the panels, then loads each layout and opens its window, which
// calls back into the panel's Load; blackboxUnloadAll undoes this in the opposite order. On each
// window pass panelPass finds the panel by its workspace, and PassHook sets the title and covered
// rectangle before refreshing the contents. s_panels holds the panels and the number on show, and
// selecting that number again turns the panel off.
enum { PANEL_SLOTS = 10 };

// A shown value of 0 means no panel. Slot 8 stays null because constructAll has no class for it,
// so readers of the array must expect gaps.
struct Panels {
    CBlackboxGroup* panel[PANEL_SLOTS] = {}; // by key 1..9; slot 0 the speed and gear panel
    // Survives the screen: shown again next race. The first race shows F1, the laps, the
    // place and the times, until the player chooses another panel or none.
    int32_t shown = 1;
    CBlackboxGroup* creating = nullptr; // whose workspace is being opened
} s_panels;

uint8_t panelOnOpen(Workspace* workspace) {
    CBlackboxGroup* p = s_panels.creating;
    return p && p->Load(workspace) ? 1 : 0;
}

void panelOnClose(Workspace*) {}

// One hook serves all the windows, and the workspace tells whose pass it is. Unload clears a
// panel's workspace, so it stops matching.
void panelPass(Workspace* workspace) {
    for (CBlackboxGroup* p : s_panels.panel)
        if (p && p->m_pWorkspace == workspace) p->PassHook();
}

// A widget's rectangle on the screen: its record's own size, else its picture's, moved by
// its window's position.
Rect widgetScreenRect(const Widget* w, const Dialog* window) {
    // A missing widget or record gives a default Rect, which lets callers ask before the panel has
    // loaded.
    if (!w || !w->record) return Rect();
    const LayoutRecord* r = w->record;
    int32_t width = r->Width(), height = r->Height();
    // If either side of the record's size is missing, both come from the picture, so the two
    // sources are not mixed.
    if ((width <= 0 || height <= 0) && w->sprite) {
        width = w->sprite->GetRect().Width();
        height = w->sprite->GetRect().Height();
    }
    const Rect at = window ? window->GetRect() : Rect();
    // The record's position is relative to the window: a window at 100, 300 and a 120 by 30 record
    // at 4, 20 give 104, 320 to 224, 350.
    return Rect(at.x0 + r->X(), at.y0 + r->Y(), at.x0 + r->X() + width, at.y0 + r->Y() + height);
}

void giveCockpit(const Rect& r) {
    // Other views have no needles to keep clear, so there the rectangle is dropped.
    if (driveViewIsCockpit()) cockpitWindow()->SetPanelRect(r);
}

} // namespace

// ---- the panel base ----

CBlackboxGroup::CBlackboxGroup(const char* className, const char* baseName) : m_class(className) {
    // The stem is copied before the extension goes on, so both names share it: at 1024 wide "gear"
    // gives "gear1024.win" and "gear1024.lyt". The size left for strncat leaves room for the
    // terminating zero.
    panelLayoutName(m_win, sizeof m_win, baseName, g_gameOptions.screenWidth);
    snprintf(m_lyt, sizeof m_lyt, "%s", m_win);
    strncat(m_win, ".win", sizeof m_win - strlen(m_win) - 1);
    strncat(m_lyt, ".lyt", sizeof m_lyt - strlen(m_lyt) - 1);
    // The descriptor points into this object's own name buffers, so the panel must stay at one
    // address for as long as the descriptor is used.
    m_descriptor =
        ScreenDescriptor{m_win, nullptr, nullptr, m_lyt, nullptr, panelOnOpen, panelOnClose};
}

ScreenDescriptor* CBlackboxGroup::Descriptor() {
    return &m_descriptor;
}

// Runs inside dialogCreate, through panelOnOpen. The derived class finds its widgets first, then
// the three that the numbered panels share; one missing widget fails the whole load.
bool CBlackboxGroup::Load(Workspace* workspace) {
    m_pWorkspace = workspace;
    if (!LoadOwn(workspace)) return false;
    // Cleared first, so a lookup that fails leaves null pointers, which the show and hide methods
    // test for.
    m_pTitle = m_pTop = m_pBottom = nullptr;
    if (!workspace->GetSimpleBoss(&m_pTitle, "bbtop")) {
        _Error("Find(bbtop) failed in CBlackboxGroup::Load()\n");
        return false;
    }
    if (!workspace->GetStampArt(&m_pTop, "blackboxtop")) {
        _Error("Find(blackboxtop) failed in CBlackboxGroup::Load()\n");
        return false;
    }
    if (!workspace->GetStampArt(&m_pBottom, "blackboxbot")) {
        _Error("Find(blackboxbot) failed in CBlackboxGroup::Load()\n");
        return false;
    }
    // The contents are filled once before the panel becomes active, because PassHook ignores it
    // until m_fActive is set.
    RefreshPanel();
    m_fActive = 1;
    m_pTitle->Show();
    return true;
}

// Deactivates the panel first, so a pass that arrives while the window closes does nothing. A
// panel whose window was never opened goes through as well, which the failure paths of
// blackboxLoadAll rely on.
int32_t CBlackboxGroup::Unload() {
    m_fActive = 0;
    if (m_pDialog) wmCloseWindow(m_pDialog);
    m_pDialog = nullptr;
    m_pWorkspace = nullptr;
    m_fShown = 0;
    return 1;
}

void CBlackboxGroup::Tick() {
    blackboxPageTick();
}

bool CBlackboxGroup::Create() {
    // Must be set before dialogCreate, which opens the workspace and needs to know the panel, and
    // cleared after it so that no later opening is taken for this one.
    s_panels.creating = this;
    m_pDialog = dialogCreate(&m_descriptor);
    s_panels.creating = nullptr;
    if (!m_pDialog) {
        _Error("%s\n", "Could not create dialog");
        return false;
    }
    m_pDialog->SetIdleHook(panelPass);
    // The driver's keys are the driving screen's: no widget of a panel keeps the focus.
    m_pDialog->SetFocus(nullptr);
    m_pDialog->savedFocus = nullptr;
    return true;
}

void CBlackboxGroup::ShowTitle() {
    if (m_pTitle) m_pTitle->Show();
    // The top picture is hidden outside the cockpit view, where the title stands alone.
    if (m_pTop && !driveViewIsCockpit()) m_pTop->Hide();
}

void CBlackboxGroup::HideTitle() {
    if (m_pTitle) m_pTitle->Hide();
}

void CBlackboxGroup::ShowBottom() {
    if (m_pBottom) m_pBottom->Show();
}

void CBlackboxGroup::HideBottom() {
    if (m_pBottom) m_pBottom->Hide();
}

Rect CBlackboxGroup::TitleRect() {
    return widgetScreenRect(m_pTitle, m_pDialog);
}

Rect CBlackboxGroup::BottomRect() {
    return widgetScreenRect(m_pBottom, m_pDialog);
}

// Spans from the title's upper left corner to the bottom picture's lower right, which takes the
// title to lie above the bottom part.
Rect CBlackboxGroup::WholeRect() {
    const Rect t = TitleRect(), b = BottomRect();
    return Rect(t.x0, t.y0, b.x1, b.y1);
}

// Raised to the front as well as shown, so the driving view's window does not cover it.
void CBlackboxGroup::ShowPanel() {
    if (!m_pDialog) return;
    wmShowWindow(m_pDialog);
    wmBringToFront(m_pDialog);
    m_fShown = 1;
}

void CBlackboxGroup::HidePanel() {
    if (m_pDialog) wmHideWindow(m_pDialog);
    m_fShown = 0;
}

void CBlackboxGroup::PassHook() {
    if (!m_fActive) return;
    // The speed and gear panel has number 0 and is refreshed on each pass. A numbered panel goes
    // on only while it is the one on show.
    if (m_number > 0) {
        if (s_panels.shown != m_number) return;
        // The cockpit's rectangle follows the title: the whole panel while it is up, just the
        // bottom part once the countdown reaches 0.
        if (blackboxTitleCountdown() != 0) {
            ShowTitle();
            giveCockpit(WholeRect());
        } else {
            HideTitle();
            giveCockpit(BottomRect());
        }
        // Until the tick and publish catch up with a new choice, the published values belong to
        // another page, so the old contents stay for that pass.
        if (blackboxPublishedType() != m_number) return;
    }
    RefreshPanel();
}

// ---- all panels ----

CBlackboxGroup* blackboxPanel(int32_t n) {
    // Slot 0 is refused, so a shown value of 0 looks up as no panel, and 8 gives null from its
    // empty slot.
    return n >= 1 && n <= 9 ? s_panels.panel[n] : nullptr;
}

CSpeedGearGroup* speedGearPanel(void) {
    // The cast holds because constructAll puts nothing but a CSpeedGearGroup in slot 0; a null
    // slot stays null.
    return static_cast<CSpeedGearGroup*>(s_panels.panel[0]);
}

int32_t blackboxShownPanel(void) {
    return s_panels.shown;
}

namespace {

// Fills the slots without opening any window. On failure the panels already made stay in s_panels,
// and the caller frees them with blackboxUnloadAll.
bool constructAll(void) {
    static const char* const kClasses[PANEL_SLOTS] = {
        "CSpeedGearGroup", "CF1Group", "CF2Group",   "CF3Group", "CF4Group",
        "CF5Group",        "CF6Group", "CF7GroupVE", nullptr,    "CF9GroupVE"};
    for (int32_t n = 0; n < PANEL_SLOTS; ++n) {
        if (!kClasses[n]) continue;
        CBlackboxGroup* p = n == 0 ? new (std::nothrow) CSpeedGearGroup()
                                   : (n <= 3 ? panelMakeRace(n) : panelMakeCar(n));
        if (!p) {
            _Error("%s constructor failed in CBlackboxGroup::ConstructAll()\n", kClasses[n]);
            return false;
        }
        // Set before the window exists, as PassHook depends on the number to tell the panels
        // apart.
        p->m_number = n;
        s_panels.panel[n] = p;
    }
    return true;
}

} // namespace

// Either all the panels load or none stay: each failure unloads everything, including panels whose
// layout or window was never made.
bool blackboxLoadAll(void) {
    if (!constructAll()) {
        blackboxUnloadAll();
        return false;
    }
    for (CBlackboxGroup* p : s_panels.panel) {
        if (!p) continue;
        if (!p->LoadLayout()) {
            _Error("%s\n", "Could not load layout");
            blackboxUnloadAll();
            return false;
        }
        if (!p->Create()) {
            blackboxUnloadAll();
            return false;
        }
        // Panels start hidden, and afterwards just the one remembered from the last race is shown.
        p->HidePanel();
    }
    if (CBlackboxGroup* p = blackboxPanel(s_panels.shown)) {
        p->ShowPanel();
        p->HideTitle();
        if (driveViewIsCockpit()) {
            p->ShowBottom();
            giveCockpit(p->BottomRect());
        } else {
            p->HideBottom();
        }
    } else {
        // The remembered number has no panel, so it becomes 0 and the rest of the code sees that
        // nothing is on show.
        s_panels.shown = 0;
    }
    return true;
}

void blackboxUnloadAll(void) {
    // Taken by reference so that the slot itself is nulled, which makes a second call harmless.
    // Each window closes before its layout is unloaded. The shown number is kept for the next
    // load.
    for (CBlackboxGroup*& p : s_panels.panel) {
        if (!p) continue;
        p->Unload();
        p->UnloadLayout();
        delete p;
        p = nullptr;
    }
}

// Handles a panel key. With panel 3 on show, 5 hides 3 and opens 5, while 3 hides it and leaves
// none. A number without a panel, such as 8, changes nothing.
void blackboxSelectPanel(int32_t n) {
    CBlackboxGroup* p = blackboxPanel(n);
    if (!p) return;
    if (CBlackboxGroup* old = blackboxPanel(s_panels.shown)) {
        old->HidePanel();
        if (CSpeedGearGroup* g = speedGearPanel()) g->ReShow();
    }
    // The old panel is already hidden here, so what remains is to stop its page, free the
    // cockpit's rectangle and forget the number.
    if (n == s_panels.shown) {
        blackboxClearPage();
        s_panels.shown = 0;
        giveCockpit(Rect());
        return;
    }
    // Choosing the page restarts the title countdown, so it comes before the title is shown.
    blackboxSetPage(n);
    p->ShowPanel();
    if (driveViewIsCockpit())
        p->ShowBottom();
    else
        p->HideBottom();
    p->HideTitle();
    giveCockpit(p->BottomRect());
    p->ShowTitle();
    // The title is up from the start, so this larger rectangle is the one that stands until
    // PassHook shrinks it.
    giveCockpit(p->WholeRect());
    // Stored last, because the steps above still need the old number to hide its panel and to spot
    // a repeated key.
    s_panels.shown = n;
}

// Arranges the panels for the cockpit view. The rectangle is set directly, without asking
// driveViewIsCockpit, and is emptied when no panel is shown.
void blackboxPlaceCockpit(void) {
    if (CSpeedGearGroup* g = speedGearPanel()) {
        g->ShowPanel();
        g->CockpitVisibility();
    }
    if (CBlackboxGroup* p = blackboxPanel(s_panels.shown)) {
        p->ShowPanel();
        p->ShowBottom();
        cockpitWindow()->SetPanelRect(p->BottomRect());
    } else {
        cockpitWindow()->SetPanelRect(Rect());
    }
}

// The counterpart for the chase view: the chosen panel stays without its bottom picture, and the
// speed and gear panel is put away.
void blackboxPlaceChase(void) {
    if (CBlackboxGroup* p = blackboxPanel(s_panels.shown)) {
        p->ShowPanel();
        p->HideBottom();
    }
    if (CSpeedGearGroup* g = speedGearPanel()) {
        g->HidePanel();
        g->ChaseVisibility();
    }
}

void speedGearToggle(void) {
    if (CSpeedGearGroup* g = speedGearPanel()) g->Toggle();
}

// ---- the speed and gear panel ----

CSpeedGearGroup::CSpeedGearGroup() : CBlackboxGroup("CSpeedGearGroup", "gear") {}

// Replaces the base Load, so this panel needs no title or top and bottom pictures. The remembered
// values start at -1 so that the first refresh writes the digits for any other reading.
bool CSpeedGearGroup::Load(Workspace* workspace) {
    m_pWorkspace = workspace;
    if (!LoadOwn(workspace)) return false;
    m_lastMph = m_lastGear = m_earlierMph = m_earlierGear = -1;
    RefreshPanel();
    m_fActive = 1;
    return true;
}

int32_t CSpeedGearGroup::Unload() {
    // The window is closed before the fonts are removed, since its labels draw with them.
    CBlackboxGroup::Unload();
    fontRemove("GEARNUM");
    fontRemove("MPHNUM");
    return 1;
}

bool CSpeedGearGroup::LoadOwn(Workspace* workspace) {
    // The digits' fonts live as long as the panel; the labels made before them take them now.
    fontLoad("GEARNUM");
    fontLoad("MPHNUM");
    m_pBoss = m_pMph = m_pGear = nullptr;
    if (!workspace->GetSimpleBoss(&m_pBoss, "boss")) {
        _Error("Find(boss) failed in CSpeedGearGroup::Load()\n");
        return false;
    }
    if (!workspace->GetLabel(&m_pMph, "mph")) {
        _Error("Find(mph) failed in CSpeedGearGroup::Load()\n");
        return false;
    }
    if (!workspace->GetLabel(&m_pGear, "gear")) {
        _Error("Find(gear) failed in CSpeedGearGroup::Load()\n");
        return false;
    }
    // Anything that is not a label, or a label without a sprite yet, is passed over.
    for (Widget* w : {m_pMph, m_pGear})
        if (Label* l = dynamic_cast<Label*>(w))
            if (l->sprite) l->Text()->SetFont(l->record->FontName());
    return true;
}

void CSpeedGearGroup::RefreshPanel() {
    const int32_t mph = cockpitGaugeValue(5), gear = cockpitGaugeValue(6);
    // With a single buffer each reading is compared with the last one; with more, with the one
    // before it. A speed going from 50 to 51 and staying there is then written on two refreshes,
    // one for each buffer.
    const bool earlier = blackboxCompareEarlier();
    char text[16];
    if (mph != (earlier ? m_earlierMph : m_lastMph)) {
        snprintf(text, sizeof text, "%d", mph);
        panelSetText(m_pMph, text);
    }
    if (gear != (earlier ? m_earlierGear : m_lastGear)) {
        snprintf(text, sizeof text, "%d", gear);
        panelSetText(m_pGear, text);
    }
    // The last values move to the earlier ones before they are overwritten; the other order would
    // make both the same.
    if (earlier) {
        m_earlierMph = m_lastMph;
        m_earlierGear = m_lastGear;
    }
    m_lastMph = mph;
    m_lastGear = gear;
}

// The player's toggle decides whether the digits show in the cockpit; without the boss widget
// there is nothing to switch.
void CSpeedGearGroup::CockpitVisibility() {
    if (!m_pBoss) return;
    if (g_gameOptions.panelToggle)
        m_pBoss->Show();
    else
        m_pBoss->Hide();
}

void CSpeedGearGroup::ChaseVisibility() {
    if (m_pBoss) m_pBoss->Hide();
}

void CSpeedGearGroup::Toggle() {
    // The new setting is stored first because ReShow and CockpitVisibility both read it. Outside
    // the cockpit the digits stay hidden, but the choice is kept for the return.
    g_gameOptions.panelToggle = g_gameOptions.panelToggle ? 0 : 1;
    ReShow();
    if (driveViewIsCockpit())
        CockpitVisibility();
    else
        ChaseVisibility();
}

void CSpeedGearGroup::ReShow() {
    // Brings the window back in front after another panel is hidden, unless the player has
    // switched it off.
    if (g_gameOptions.panelToggle) ShowPanel();
}

// Chooses the layout for a screen width: "gear" at 800 becomes "gear_800". At 1024 the gear name
// has no underscore, unlike the others, and widths other than 640 and 800 take the 1024 name too.
void panelLayoutName(char* out, size_t size, const char* base, int32_t width) {
    const bool gear = strcmp(base, "gear") == 0;
    if (width == 640)
        snprintf(out, size, "%s", base);
    else if (width == 800)
        snprintf(out, size, "%s_800", base);
    else
        snprintf(out, size, gear ? "%s1024" : "%s_1024", base);
}

void panelTimeText(char* out, size_t size, int32_t ms) {
    char text[64] = "";
    // Times from 1000 up to 16777215 ms are formatted; the rest give an empty text, so 999 or a
    // negative value leaves the field blank. The local buffer takes the formatted text, and the
    // copy is cut to the caller's size.
    if (ms > 999 && ms < 0x1000000 && ms > -0x1000000) lapTimeOrSpeedText(text, "", ms, false);
    snprintf(out, size, "%s", text);
}

void panelSetText(Widget* label, const char* text) {
    if (label) label->SetText(text);
}

void panelSetLook(Widget* label, int32_t look) {
    // The cast gives null for a null widget and for one that is not a label, and both are ignored.
    // Looks other than 2, 3 and 4 use the first colour.
    Label* l = dynamic_cast<Label*>(label);
    if (!l) return;
    switch (look) {
    case 2: l->UseColour2(); break;
    case 3: l->UseColour3(); break;
    case 4: l->UseColour4(); break;
    default: l->UseColour1(); break;
    }
}
