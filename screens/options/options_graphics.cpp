// The graphics tab: the fifteen detail levels, the resolution, the rasteriser and its
// anti-aliasing, the automatic detail's frame-rate limits, the cars drawn, the draw-ahead
// distance, the replay and skid-mark buffers.
#include "screens/options/options_local.h"

#include <string.h>

namespace {

// The table rows share this handler, and their user data says which control fired. The event goes
// on to the window's Action only while the graphics window is the current g_pSimWindow; otherwise
// it is dropped.
void graphicsAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == graphicsWindow()) graphicsWindow()->Action((int32_t)which, widget, value);
}

// The order is a contract: entry i names detail byte i of the options record, case i of detailKind
// and row i of the DETAIL entries below. Load puts "lst" before the name to find the list, while
// the action rows put "ddn" before it.
const char* const kDetailNames[DETAIL_LISTS] = {
    "Grass", "Clouds", "TrackObjs", "Grandstands", "Walls",    "Horizon",  "CarTexture", "Smoke",
    "Skids", "Trees",  "Billboards", "Vehicles",   "Infield", "Fence", "People"};

#define DETAIL(name, i) {"ddn" name, ACT_LIST_SELECTED, graphicsAction, GFX_DETAIL + (i)}
// The row is an index into g_bindGraphicsOptions, which Action gets back by subtracting GFX_BOUND:
// code 103 is binding row 3. Rows 0 and 1 are not listed as BOUND because the frame-rate spinners
// need extra work, done under GFX_RATE_MIN and GFX_RATE_MAX.
#define BOUND(name, code, row) {name, code, graphicsAction, GFX_BOUND + (row)}
const ActionEntry kGraphicsActions[] = {
    DETAIL("Grass", 0),
    DETAIL("Clouds", 1),
    DETAIL("TrackObjs", 2),
    DETAIL("Grandstands", 3),
    DETAIL("Walls", 4),
    DETAIL("Horizon", 5),
    DETAIL("CarTexture", 6),
    DETAIL("Smoke", 7),
    DETAIL("Skids", 8),
    DETAIL("Trees", 9),
    DETAIL("Billboards", 10),
    DETAIL("Vehicles", 11),
    DETAIL("Infield", 12),
    DETAIL("Fence", 13),
    DETAIL("People", 14),
    {"sliDrawAhead", ACT_SCROLL_CHANGED, graphicsAction, GFX_DRAW_AHEAD},
    {"spnReplayBuff", ACT_SCROLL_CHANGED, graphicsAction, GFX_REPLAY},
    {"lstSkidBuffer", ACT_LIST_SELECTED, graphicsAction, GFX_SKIDS},
    {"chkAlias", ACT_ACTIVATE, graphicsAction, GFX_ALIAS},
    {"spnFrameRateMin", ACT_SCROLL_CHANGED, graphicsAction, GFX_RATE_MIN},
    {"spnFrameRateMax", ACT_SCROLL_CHANGED, graphicsAction, GFX_RATE_MAX},
    BOUND("spnCarsAhead", ACT_SCROLL_CHANGED, 2),
    BOUND("spnCarsBehind", ACT_SCROLL_CHANGED, 3),
    BOUND("numFrameRateMin", ACT_ACTIVATE, 4),
    BOUND("numFrameRateMax", ACT_ACTIVATE, 5),
    BOUND("numCarsAhead", ACT_ACTIVATE, 6),
    BOUND("numCarsBehind", ACT_ACTIVATE, 7),
    {"ddnAccel", ACT_LIST_SELECTED, graphicsAction, GFX_ACCEL},
    {"radResolution", ACT_RADIO_CHANGED, graphicsAction, GFX_RESOLUTION},
    {"btnGraphics", ACT_ACTIVATE, graphicsAction, GFX_REFRESH},
    {"btnSound", ACT_ACTIVATE, optionsTabSwitch, TAB_SOUND},
    {"btnControls", ACT_ACTIVATE, optionsTabSwitch, TAB_CONTROLS},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {"btnExit", ACT_ACTIVATE, optionsExit, 0},
    {nullptr, 0, nullptr, 0},
};
#undef DETAIL
#undef BOUND

ScreenDescriptor s_graphicsDescriptor = {
    "optgraph.win", nullptr, kGraphicsActions, "optgraph.lyt", nullptr, screenOnOpen, screenOnClose,
};

CGraphicsSimWindow s_graphics;

// The position in this list is the value kept in skidBuffer: Load selects the row by it.
const char* const kSkidSizes[] = {"Low", "Medium", "High"};

// The display modes the rasteriser offers (none without its mode entries).
int32_t modeCount(void) {
    if (!g_rasterProcs.screenGetFirstMode || !g_rasterProcs.screenGetNextMode) return 0;
    ScreenMode m;
    memset(&m, 0, sizeof m);
    int32_t n = 0;
    // The cap of 1000 ends the loop even if the rasteriser keeps reporting another mode.
    for (bool more = screenGetFirstMode(&m); more && n < 1000; more = screenGetNextMode(&m)) ++n;
    return n;
}

// Only the yes or no matters here; the mode that the scan fills in is dropped.
bool has1024Mode(void) {
    if (!g_rasterProcs.screenGetFirstMode || !g_rasterProcs.screenGetNextMode) return false;
    ScreenMode m;
    return videoModesScan(&m, VIDEO_MODE_1024);
}

void antialiasApply(void) {
    // The entry is optional. Without it the choice stays in the options record and nothing is
    // applied.
    if (g_rasterProcs.setFxAA) setFxAA(g_gameOptions.antialias != 0);
}

} // namespace

// ---- the detail lists ----

int32_t detailKind(int32_t index) {
    // Kinds 0 and 2 show the same three rows but store different levels: "Off" is level 0 in kind
    // 0 and level 2 in kind 2. Kind 1 has a fourth row, "None", stored as level 2.
    switch (index) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6: return 0;
    case 2:
    case 10:
    case 11: return 1;
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:
    case 14: return 2;
    default: return -1;
    }
}

// The count includes the "Automatic" row, which is the last one of each kind. An unknown kind has
// no rows, and this is how detailRowText and detailFromRow come to reject it.
int32_t detailRowCount(int32_t kind) {
    return kind == 1 ? 4 : kind == 0 || kind == 2 ? 3 : 0;
}

const char* detailRowText(int32_t kind, int32_t row) {
    if (row < 0 || row >= detailRowCount(kind)) return nullptr;
    // This is tested before the table is read because the row moves with the kind: row 2 in kinds
    // 0 and 2, row 3 in kind 1. So "None" is reached only in kind 1.
    if (row == detailRowCount(kind) - 1) return "Automatic";
    static const char* const kRows[3] = {"Off", "On", "None"};
    return kRows[row];
}

int32_t detailRowOf(int32_t kind, uint8_t value) {
    if (kind < 0 || kind > 2) return -1;
    // Bit 3 marks automatic and wins over the level in the low three bits: 0x09 in kind 0 gives
    // row 2, not row 1.
    if (value & 8) return detailRowCount(kind) - 1;
    const int32_t level = value & 7;
    switch (kind) {
    case 0: return level == 0 ? 0 : 1;
    // Levels 3 to 7 are held at row 2, so that a stray level cannot show as "Automatic", which is
    // row 3.
    case 1: return level > 2 ? 2 : level;
    default: return level == 2 ? 0 : 1; // smoke and the like: level 2 is off
    }
}

int32_t detailFromRow(int32_t kind, int32_t row, uint8_t old) {
    if (row < 0 || row >= detailRowCount(kind)) return -1;
    // Automatic only adds its bit and keeps the level beneath it: 0x01 becomes 0x09.
    if (row == detailRowCount(kind) - 1) return old | 8;
    const int32_t level = kind == 2 ? (row == 0 ? 2 : 1) : row;
    // A fixed level clears the automatic bit along with the old level and keeps the upper four
    // bits. In kind 2, row 0 turns 0x29 into 0x22.
    return (old & ~0x0F) | level;
}

// ---- the screen ----

CGraphicsSimWindow* graphicsWindow(void) {
    return &s_graphics;
}

ScreenDescriptor* CGraphicsSimWindow::Descriptor() {
    return &s_graphicsDescriptor;
}

bool CGraphicsSimWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    // Filling the lists fires their selections: the record is put back afterwards.
    const GameOptions kept = g_gameOptions;
    // While this count is above zero Action ignores events. It is a count, not a flag, so raised
    // sections can nest, and each raise needs its matching decrement.
    ++m_suppress;
    bool ok = true;
    if (ws->GetListbox(&m_pSkid, "lstSkidBuffer")) {
        Listbox* list = static_cast<Listbox*>(m_pSkid);
        list->Clear();
        for (const char* t : kSkidSizes) list->AddString(t);
        list->SetSelection(kept.skidBuffer);
    } else {
        m_pSkid = nullptr;
        _Error("Could not find skid buffer size listbox\n");
    }
    if (ws->GetMixedButton(&m_pAlias, "chkAlias")) {
        // The box is offered only for rasteriser 1; the GFX_ACCEL case of Action follows the same
        // rule when the choice changes.
        if (gameoptsRasterIndex() == 1)
            m_pAlias->SetValue(kept.antialias);
        else
            m_pAlias->Hide();
    } else {
        m_pAlias = nullptr;
        _Error("Could not find AA checkbox\n");
    }
    if (ws->GetListbox(&m_pAccel, "lstAccel")) {
        Listbox* list = static_cast<Listbox*>(m_pAccel);
        // Rows are added in slot order up to the first empty slot, so a row number is also an
        // index into g_rasterNames. Action relies on that.
        list->Clear();
        // Row 0 is the software rasteriser, whose configured name is "None".
        for (int32_t i = 0; i < RASTER_NAME_SLOTS && g_rasterNames[i]; ++i)
            list->AddString(i == 0 ? "Software" : g_rasterNames[i]);
        list->SetSelection(gameoptsRasterIndex());
    } else {
        m_pAccel = nullptr;
        _Error("Could not find accelerators listbox\n");
    }
    for (int32_t i = 0; i < DETAIL_LISTS && ok; ++i) {
        char name[24];
        // The longest name, "lstGrandstands", takes 15 bytes with its terminator. A longer entry
        // in kDetailNames must still fit the 24.
        snprintf(name, sizeof name, "lst%s", kDetailNames[i]);
        ok = screenFind(ws, {&Workspace::GetListbox, &m_pDetail[i], name, nullptr},
                        "CGraphicsSimWindow::Load()");
        if (!ok) break;
        Listbox* list = static_cast<Listbox*>(m_pDetail[i]);
        list->Clear();
        const int32_t kind = detailKind(i);
        for (int32_t r = 0; r < detailRowCount(kind); ++r) list->AddString(detailRowText(kind, r));
    }
    ok = ok && screenFind(ws, {&Workspace::GetRadioBoss, &m_pResolution, "radResolution", nullptr},
                          "CGraphicsSimWindow::Load()");
    // A missing detail list or resolution control also passes through here before the return, so
    // the record is restored and the suppress count balanced on failure too.
    g_gameOptions = kept;
    --m_suppress;
    if (!ok) return false;

    ws->GetSpinControl(&m_pRateMax, "spnFrameRateMax");
    ws->GetSpinControl(&m_pRateMin, "spnFrameRateMin");
    ws->GetButton(&m_p1024, "resolut1024");
    // Each spinner is bounded by the other's value so the limits cannot cross. With a minimum of
    // 20 and a maximum of 60, the upper spinner starts at 20 and the lower one ends at 60.
    if (m_pRateMax && m_pRateMin) {
        if (kept.frameRateMin > kept.frameRateMax)
            _Error("%s\n", "Whoa! Something is really screwed up here!");
        ScrollBoss* hi = static_cast<ScrollBoss*>(m_pRateMax);
        ScrollBoss* lo = static_cast<ScrollBoss*>(m_pRateMin);
        hi->SetRange(nullptr, kept.frameRateMin, hi->max);
        lo->SetRange(nullptr, lo->min, kept.frameRateMax);
    }
    // With fewer than two modes there is nothing to choose, which includes a rasteriser without
    // mode entries. The width is set after the record was put back, so it stays.
    if (modeCount() < 2) {
        m_pResolution->Disable();
        g_gameOptions.screenWidth = 800;
    }
    m_has1024 = has1024Mode();
    widgetSetShown(m_p1024, m_has1024);
    Widget* tab = nullptr;
    ws->GetButton(&tab, "btnGraphics");
    m_pBtnGraphics = tab;
    Activate(m_pBtnGraphics, TAB_GRAPHICS);
    return true;
}

void CGraphicsSimWindow::Refresh() {
    if (!m_pWorkspace || !m_pResolution) return;
    // Setting the widgets below can fire their actions; the raised count keeps those from writing
    // back into the record being shown.
    ++m_suppress;
    GameOptions& o = g_gameOptions;
    widgetBindLoad(&o, m_pWorkspace, g_bindGraphicsOptions);
    for (int32_t i = 0; i < DETAIL_LISTS; ++i) {
        if (!m_pDetail[i]) {
            _Error("%s\n", kDetailNames[i]);
            continue;
        }
        // The stored byte is not a row number, so the detail lists are set here after the bound
        // widgets. A row of -1 means an unknown kind and leaves the list alone.
        const int32_t row = detailRowOf(detailKind(i), o.detail[i]);
        if (row < 0)
            _Error("%s\n", "Bad DetailValueType");
        else
            static_cast<Listbox*>(m_pDetail[i])->SetSelection(row);
    }
    RadioBoss* res = static_cast<RadioBoss*>(m_pResolution);
    // The rows are 640, 800 and 1024 in that order. A stored 1024 without such a mode is changed
    // to 800 in the record; another unknown width only shows as the 800 row and stays stored.
    if (o.screenWidth == 640) {
        res->SetSelection(0);
    } else if (o.screenWidth == 1024 && m_has1024) {
        res->SetSelection(2);
    } else {
        if (o.screenWidth == 1024) o.screenWidth = 800;
        res->SetSelection(1);
    }
    --m_suppress;
}

void CGraphicsSimWindow::Action(int32_t which, Widget* widget, int32_t value) {
    if (m_suppress) return;
    GameOptions& o = g_gameOptions;
    // The code ranges do not overlap: 0 to 14 are detail bytes, 100 to 199 binding rows, and from
    // 200 on single actions.
    if (which >= GFX_DETAIL && which < GFX_DETAIL + DETAIL_LISTS) {
        const int32_t i = which - GFX_DETAIL;
        const int32_t b = detailFromRow(detailKind(i), value, o.detail[i]);
        if (b < 0)
            _Error("%s\n", "Bad detail type");
        else
            o.detail[i] = (uint8_t)b;
        return;
    }
    if (which >= GFX_BOUND && which < GFX_DRAW_AHEAD) {
        if (widget) widgetBindStoreValue(widget, &o, &g_bindGraphicsOptions[which - GFX_BOUND]);
        return;
    }
    switch (which) {
    case GFX_DRAW_AHEAD:
        o.drawAhead = value;
        DebugPrintf("Set draw ahead %d\n", value);
        break;
    case GFX_REPLAY:
        o.replayBufferMb = value;
        DebugPrintf("Set replayLengthMegabytes: %d\n", value);
        break;
    case GFX_SKIDS:
        o.skidBuffer = value;
        DebugPrintf("Set skidBufferSize: %d\n", value);
        break;
    case GFX_ALIAS:
        // The state is read from the check box itself, not from the event's value, and takes
        // effect at once.
        o.antialias = widgetValue(m_pAlias) > 0 ? 1 : 0;
        antialiasApply();
        DebugPrintf("Set antialias: %d\n", o.antialias);
        break;
    case GFX_RATE_MIN:
        // The new minimum becomes the floor of the maximum's spinner, keeping up the link that
        // Load set. The value itself is then stored through binding row 0.
        if (m_pRateMax) {
            ScrollBoss* hi = static_cast<ScrollBoss*>(m_pRateMax);
            hi->SetRange(nullptr, value, hi->max);
        }
        if (widget) widgetBindStoreValue(widget, &o, &g_bindGraphicsOptions[0]);
        break;
    case GFX_RATE_MAX:
        // The mirror case: the new maximum becomes the ceiling of the minimum's spinner, and
        // binding row 1 stores it.
        if (m_pRateMin) {
            ScrollBoss* lo = static_cast<ScrollBoss*>(m_pRateMin);
            lo->SetRange(nullptr, lo->min, value);
        }
        if (widget) widgetBindStoreValue(widget, &o, &g_bindGraphicsOptions[1]);
        break;
    case GFX_ACCEL: {
        DebugPrintf("Got accel choice %d\n", value);
        // A row outside the table or on an empty slot changes nothing and shows no message.
        if (value < 0 || value >= RASTER_NAME_SLOTS || !g_rasterNames[value]) break;
        // The field is zeroed and the copy stops one byte short of its size, so a long name is cut
        // but still terminated.
        memset(o.rasterName, 0, sizeof o.rasterName);
        strncpy(o.rasterName, g_rasterNames[value], sizeof o.rasterName - 1);
        if (value == 1) {
            widgetSetShown(m_pAlias, true);
            if (m_pAlias) m_pAlias->SetValue(o.antialias);
        } else {
            widgetSetShown(m_pAlias, false);
        }
        antialiasApply();
        g_screenBoxes.error("New 3D accelerator choice will not take effect until restart of game.");
        break;
    }
    case GFX_RESOLUTION:
        // The radio's action delivers the width itself, whereas Refresh selects by row number.
        if (value == 640 || value == 800 || value == 1024)
            o.screenWidth = value;
        else
            _Error("%s\n", "Bad video resolution");
        break;
    case GFX_REFRESH: Refresh(); break;
    default: break;
    }
}
