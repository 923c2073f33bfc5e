// The sound tab: the volumes, the opponent engines heard, the spotter's level and how it
// speaks, the sample width and the sound reflections, all in the options record.
#include "screens/options/options_local.h"

#include "sound/sound.h"

namespace {

// Passes a control's event on only while the sound window is the current g_pSimWindow, so one
// arriving under another screen is dropped.
void soundAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == soundWindow()) soundWindow()->Action((int32_t)which, widget, value);
}

// The row is an index into g_bindSoundOptions, and since SND_BOUND is 0 it is also the action
// code. Codes must stay below SND_QUALITY, where the single actions begin.
#define BOUND(name, code, row) {name, code, soundAction, SND_BOUND + (row)}
const ActionEntry kSoundActions[] = {
    BOUND("sliMasterSound", ACT_SCROLL_CHANGED, 0),
    BOUND("sliOurEngine", ACT_SCROLL_CHANGED, 1),
    BOUND("sliOppEngines", ACT_SCROLL_CHANGED, 2),
    BOUND("sliOurSkid", ACT_SCROLL_CHANGED, 3),
    BOUND("sliCrash", ACT_SCROLL_CHANGED, 4),
    BOUND("sliSfx", ACT_SCROLL_CHANGED, 5),
    BOUND("sliSpeech", ACT_SCROLL_CHANGED, 6),
    BOUND("numNOppEngines", ACT_FOCUS_LOST, 7),
    BOUND("spnNOppEngines", ACT_SCROLL_CHANGED, 8),
    BOUND("sclSpotLevel", ACT_LIST_SELECTED, 9),
    {"radSoundQual", ACT_RADIO_CHANGED, soundAction, SND_QUALITY},
    {"ddnSoundRefl", ACT_LIST_SELECTED, soundAction, SND_REFLECTIONS},
    {"radRadio", ACT_RADIO_CHANGED, soundAction, SND_RADIO},
    {"SetDefault", ACT_ACTIVATE, soundAction, SND_DEFAULTS},
    {"btnSound", ACT_ACTIVATE, soundAction, SND_REFRESH},
    {"btnGraphics", ACT_ACTIVATE, optionsTabSwitch, TAB_GRAPHICS},
    {"btnControls", ACT_ACTIVATE, optionsTabSwitch, TAB_CONTROLS},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, optionsExit, 0},
    {nullptr, 0, nullptr, 0},
};
#undef BOUND

ScreenDescriptor s_soundDescriptor = {
    "optsound.win", nullptr, kSoundActions, "optsound.lyt", nullptr, screenOnOpen, screenOnClose,
};

CSoundSimWindow s_sound;

const char* const kSpotLevels[] = {"Full", "Novice", "Experienced", "Professional", "Off"};
// The row equals the low two bits of sound3D: 1 for the cars, 2 for the walls, 3 for both.
const char* const kReflections[] = {"None", "Opponent Cars", "Track Walls", "All"};

} // namespace

CSoundSimWindow* soundWindow(void) {
    return &s_sound;
}

ScreenDescriptor* CSoundSimWindow::Descriptor() {
    return &s_soundDescriptor;
}

bool CSoundSimWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    const char* where = "CSoundSimWindow::Load()";
    Widget* spotList = nullptr;
    // Any widget missing here or below makes Load return false before the tab is activated.
    if (!screenFind(ws, {&Workspace::GetButton, &m_pBtnSound, "btnsound", nullptr}, where) ||
        !screenFind(ws, {&Workspace::GetListbox, &spotList, "lstSpotLevel", nullptr}, where))
        return false;
    // Filling the lists can fire their selections, and Action must not store those as the player's
    // choice.
    ++m_suppress;
    Listbox* spot = static_cast<Listbox*>(spotList);
    spot->Clear();
    for (const char* t : kSpotLevels) spot->AddString(t);
    const WidgetFind finds[] = {
        {&Workspace::GetRadioBoss, &m_pSoundQual, "radSoundQual", nullptr},
        {&Workspace::GetScrollList, &m_pReflList, "sclSoundRefl", nullptr},
        {&Workspace::GetDropDown, &m_pReflDrop, "ddnSoundRefl", nullptr},
        {&Workspace::GetRadioBoss, &m_pRadio, "radRadio", nullptr},
    };
    // The lookups come in two steps because the reflection list has to be found before it can be
    // filled.
    bool ok = screenFind(ws, finds[0], where) && screenFind(ws, finds[1], where);
    if (ok) {
        ScrollList* refl = static_cast<ScrollList*>(m_pReflList);
        refl->Clear();
        for (const char* t : kReflections) refl->AddString(t);
        ok = screenFind(ws, finds[2], where) && screenFind(ws, finds[3], where);
    }
    // Lowered before the failure return as well; otherwise Action would go on ignoring events.
    --m_suppress;
    if (!ok) return false;
    m_pSpotLevel = spotList;
    Activate(m_pBtnSound, TAB_SOUND);
    return true;
}

void CSoundSimWindow::Refresh() {
    if (!m_pWorkspace || !m_pSoundQual) return;
    ++m_suppress;
    GameOptions& o = g_gameOptions;
    widgetBindLoad(&o, m_pWorkspace, g_bindSoundOptions);
    // Row 1 is 16 bits; another stored width shows as row 0.
    static_cast<RadioBoss*>(m_pSoundQual)->SetSelection(o.sampleBits == 16 ? 1 : 0);
    // The enable call comes before the query, whose answer decides whether the reflections can be
    // chosen.
    sound3DEnable();
    if (!sound3DIsOn()) {
        m_pReflDrop->Disable();
    } else {
        m_pReflDrop->Enable();
        // Only the low two bits pick the row. Besides showing it, this branch switches the cars'
        // 3D sound on or off, so Refresh changes the sound as well as the widgets.
        const int32_t bits = o.sound3D & 3;
        if (bits == 0) {
            carSoundDisable3D();
            static_cast<ScrollList*>(m_pReflList)->SetSelection(0);
        } else {
            carSoundEnable3D();
            static_cast<ScrollList*>(m_pReflList)->SetSelection(bits == 3 ? 3 : bits == 1 ? 1 : 2);
        }
    }
    // The rows run opposite to the flag: a set spotterRadio selects row 0, a clear one row 1.
    static_cast<RadioBoss*>(m_pRadio)->SetSelection(o.spotterRadio ? 0 : 1);
    --m_suppress;
}

void CSoundSimWindow::Action(int32_t which, Widget* widget, int32_t value) {
    if (m_suppress) return;
    GameOptions& o = g_gameOptions;
    if (which >= SND_BOUND && which < SND_QUALITY) {
        if (widget) widgetBindStoreValue(widget, &o, &g_bindSoundOptions[which - SND_BOUND]);
        return;
    }
    switch (which) {
    case SND_QUALITY: {
        // The value is the width in bits, and anything but 8 counts as 16. The comparison below
        // keeps the restart message from appearing when the width has not changed.
        const int32_t bits = value == 8 ? 8 : 16;
        if (bits != o.sampleBits) {
            o.sampleBits = bits;
            g_screenBoxes.error(
                "New sound quality choice will not take effect until restart of game.");
        }
        break;
    }
    case SND_REFLECTIONS:
        // Values outside 1 to 3 are stored as 0, "None". The Refresh that follows is what applies
        // the choice to the cars' sound.
        o.sound3D = value >= 1 && value <= 3 ? value : 0;
        Refresh();
        break;
    case SND_RADIO: o.spotterRadio = value == 1 ? 1 : 0; break;
    case SND_DEFAULTS:
        // Only the volumes are reset; the engine count, spotter, sample width and reflections keep
        // their values. Refresh then moves the sliders to the new numbers.
        o.volMaster = 100;
        o.volOurEngine = o.volOppEngines = o.volOurSkid = o.volCrash = o.volSfx = 75;
        o.volSpeech = 90;
        Refresh();
        break;
    case SND_REFRESH: Refresh(); break;
    default: break;
    }
}
