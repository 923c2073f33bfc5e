// The car setup screen: during a race weekend the player tunes the car's setup, sees the
// tyre temperatures of the last run and the corner weights, and keeps named setups of the
// track. The values and their ranges are the race simulation's; the screen shows and sets
// them through its setup accessors.
#include "screens/setup/setup_local.h"

#include <stdio.h>
#include <string.h>

#include "net/net.h"

namespace {

// Links the widgets of the setup screen to the setup accessors of the simulation. Load finds the
// widgets, fills the lists and shows the values; from then on a change by the player goes through
// kSetupActions and setupAction to Action, which sets the value and, for most controls, shows what
// the accessor then returns. Code that writes to widgets raises m_suppress, so that its own writes
// do not come back as changes. FindWidgets must succeed before anything is shown, since most
// widget pointers are used without a null test. Unload stores the default setup and undoes what
// Load set up.
const char* const kWheels[4] = {"RF", "RR", "LR", "LF"};
// Entry g belongs to gear g + 1 and to m_decimal[2 + g].
const char* const kGears[4] = {"1st", "2nd", "3rd", "4th"};

// Drops actions that arrive while this window is not the current one, which includes those sent
// before Load sets g_pSimWindow or after Unload clears it.
void setupAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == setupWindow()) setupWindow()->Action((int32_t)which, widget, value);
}

void setupIdle(Workspace*) {
    setupWindow()->Idle();
}

// The last column comes back as the which of Action. Per-wheel rows add the wheel to a base that
// Action takes off again: spnLFShock sends 40 + 3 = 43, and 43 - 40 gives wheel 3, left front. The
// row with the null name ends the table.
const ActionEntry kSetupActions[] = {
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {"spnLFPress", ACT_SCROLL_CHANGED, setupAction, SU_PRESSURE + WHEEL_LF},
    {"spnRFPress", ACT_SCROLL_CHANGED, setupAction, SU_PRESSURE + WHEEL_RF},
    {"spnRRPress", ACT_SCROLL_CHANGED, setupAction, SU_PRESSURE + WHEEL_RR},
    {"spnLRPress", ACT_SCROLL_CHANGED, setupAction, SU_PRESSURE + WHEEL_LR},
    {"sliFrontRearWt", ACT_SCROLL_CHANGED, setupAction, SU_REAR_WEIGHT},
    {"sliLeftRightWt", ACT_SCROLL_CHANGED, setupAction, SU_LEFT_WEIGHT},
    {"sliCrossWt", ACT_SCROLL_CHANGED, setupAction, SU_CROSS_WEIGHT},
    {"spinSteeringGear", ACT_SCROLL_CHANGED, setupAction, SU_STEERING},
    {"spinRearSpoiler", ACT_SCROLL_CHANGED, setupAction, SU_SPOILER},
    {"spinFuelLevel", ACT_SCROLL_CHANGED, setupAction, SU_FUEL},
    {"spnLFCamber", ACT_SCROLL_CHANGED, setupAction, SU_CAMBER + WHEEL_LF},
    {"spnRFCamber", ACT_SCROLL_CHANGED, setupAction, SU_CAMBER + WHEEL_RF},
    {"spnLFShock", ACT_SCROLL_CHANGED, setupAction, SU_SHOCK + WHEEL_LF},
    {"spnRFShock", ACT_SCROLL_CHANGED, setupAction, SU_SHOCK + WHEEL_RF},
    {"spnRRShock", ACT_SCROLL_CHANGED, setupAction, SU_SHOCK + WHEEL_RR},
    {"spnLRShock", ACT_SCROLL_CHANGED, setupAction, SU_SHOCK + WHEEL_LR},
    {"spn1stGear", ACT_SCROLL_CHANGED, setupAction, SU_GEAR + 1},
    {"spn2ndGear", ACT_SCROLL_CHANGED, setupAction, SU_GEAR + 2},
    {"spn3rdGear", ACT_SCROLL_CHANGED, setupAction, SU_GEAR + 3},
    {"spn4thGear", ACT_SCROLL_CHANGED, setupAction, SU_GEAR + 4},
    {"sclCurrentSetup", ACT_LIST_SELECTED, setupAction, SU_CURRENT_ROW},
    {"ValCurrent", ACT_FOCUS_LOST, setupAction, SU_CURRENT_NAME},
    {"SetupComments", ACT_EDITOR_FOCUS_LOST, setupAction, SU_COMMENT},
    {"sclRaceSetup", ACT_LIST_SELECTED, setupAction, SU_RACE_ROW},
    {"ValRace", ACT_FOCUS_LOST, setupAction, SU_RACE_NAME},
    {"sclQualSetup", ACT_LIST_SELECTED, setupAction, SU_QUAL_ROW},
    {"ValQual", ACT_FOCUS_LOST, setupAction, SU_QUAL_NAME},
    {"btnsave", ACT_ACTIVATE, setupAction, SU_SAVE},
    {"btndelete", ACT_ACTIVATE, setupAction, SU_DELETE},
    {"btnExport", ACT_ACTIVATE, setupAction, SU_EXPORT},
    {"lstRearSway", ACT_LIST_SELECTED, setupAction, SU_REAR_SWAY},
    {"lstFrontSway", ACT_LIST_SELECTED, setupAction, SU_FRONT_SWAY},
    {"spinGrilleTape", ACT_SCROLL_CHANGED, setupAction, SU_GRILLE},
    {"ChatInput", ACT_ACTIVATE, onChatInput, 0},
    {"btnChat", ACT_ACTIVATE, onBtnChat, 0},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_setupDescriptor = {
    "setuplog.win", nullptr, kSetupActions, "setuplog.lyt", nullptr, screenOnOpen, screenOnClose,
};

// One object serves every opening of the screen, so its fields outlive Unload unless they are
// cleared there.
CSetupSimWindow s_setup;

// The widgets of one group; the first missing one is logged with the group's text and then
// the group's summary line.
bool findGroup(Workspace* ws, const WidgetFind* finds, size_t count, const char* format,
               const char* summary) {
    // Stops at the first miss, so the pointers of later entries are not touched. The format must
    // hold one %s, for the widget's name.
    for (size_t i = 0; i < count; ++i) {
        if ((ws->*finds[i].get)(finds[i].out, finds[i].name)) continue;
        *finds[i].out = nullptr;
        char text[160];
        snprintf(text, sizeof text, format, finds[i].name);
        _Error("%s\n", text);
        _Error("%s() failed in CSetupSimWindow::Load()\n", summary);
        return false;
    }
    return true;
}

void setText(Widget* w, const char* format, int32_t value) {
    widgetPrintf(w, format, value);
}

// The jack's value (rear 0, left 1, cross 2).
int32_t jackValue(int32_t jack) {
    return jack == 0 ? setupRearWeight() : jack == 1 ? setupLeftWeight() : setupCrossWeight();
}

} // namespace

CSetupSimWindow* setupWindow(void) {
    return &s_setup;
}

CSimWindow* setupWindowGet(void) {
    return &s_setup;
}

ScreenDescriptor* CSetupSimWindow::Descriptor() {
    return &s_setupDescriptor;
}

bool CSetupSimWindow::FindWidgets(Workspace* ws) {
    using W = Workspace;
    // This group, the two sway lists and the grille spin may be missing: their pointers become
    // null and are tested before use. Every other widget is required, and a miss makes the whole
    // search fail.
    if (!ws->GetSimpleBoss(&m_pFixed, "grpFixed")) m_pFixed = nullptr;
    const WidgetFind current[] = {{&W::GetInputField, &m_pCurrent, "ValCurrent", nullptr},
                                  {&W::GetScrollList, &m_pCurrentList, "sclCurrentSetup", nullptr},
                                  {&W::GetTextEditor, &m_pComments, "SetupComments", nullptr}};
    const WidgetFind race[] = {{&W::GetInputField, &m_pRace, "ValRace", nullptr},
                               {&W::GetScrollList, &m_pRaceList, "sclRaceSetup", nullptr}};
    const WidgetFind qual[] = {{&W::GetInputField, &m_pQual, "ValQual", nullptr},
                               {&W::GetScrollList, &m_pQualList, "sclQualSetup", nullptr}};
    if (!findGroup(ws, current, 3, "Find(%s) in CSetupSimWindow::LoadCurrentSetup.",
                   "LoadCurrentSetup") ||
        !findGroup(ws, race, 2, "Find(%s) in CSetupSimWindow::LoadRaceSetup.", "LoadRaceSetup") ||
        !findGroup(ws, qual, 2, "Find(%s) in CSetupSimWindow::LoadQualSetup.", "LoadQualSetup"))
        return false;

    // The WidgetFind entries point into these buffers, so the buffers must live until findGroup
    // has run.
    char names[4][3][24];
    WidgetFind temps[12];
    for (int32_t w = 0; w < 4; ++w)
        for (int32_t k = 0; k < 3; ++k) {
            static const char* const kParts[3] = {"In", "Mid", "Out"};
            // Wheel 3 with part 1 gives "valLFMidTemp", stored in entry 3 * 3 + 1 = 10. The order
            // of kWheels must therefore match the wheel indexes.
            snprintf(names[w][k], sizeof names[w][k], "val%s%sTemp", kWheels[w], kParts[k]);
            temps[w * 3 + k] = {&W::GetLabel, &m_pTemps[w][k], names[w][k], nullptr};
        }
    if (!findGroup(ws, temps, 12, "Find(%s) in CSetupSimWindow::LoadTireTemps()", "LoadTireTemps"))
        return false;

    char press[4][24], shock[4][24];
    WidgetFind presses[4], shocks[4];
    // Both sets of names are built in one pass, but the shocks are looked up only after the gears,
    // so these arrays stay in scope until then.
    for (int32_t w = 0; w < 4; ++w) {
        snprintf(press[w], sizeof press[w], "spn%sPress", kWheels[w]);
        snprintf(shock[w], sizeof shock[w], "spn%sShock", kWheels[w]);
        presses[w] = {&W::GetSpinControl, &m_pPressure[w], press[w], nullptr};
        shocks[w] = {&W::GetSpinControl, &m_pShock[w], shock[w], nullptr};
    }
    if (!findGroup(ws, presses, 4, "Find(%s) in CSetupSimWindow::LoadTirePressures()",
                   "LoadTirePressures"))
        return false;
    // Slot 0 is the right front and slot 1 the left front, for the spin controls and the pictures
    // alike; ShowCamber relies on this.
    const WidgetFind cambers[] = {{&W::GetSpinControl, &m_decimal[0].spin, "spnRFCamber", nullptr},
                                  {&W::GetSpinControl, &m_decimal[1].spin, "spnLFCamber", nullptr},
                                  {&W::GetStampArt, &m_pCamberPic[0], "gfxRFCamber", nullptr},
                                  {&W::GetStampArt, &m_pCamberPic[1], "gfxLFCamber", nullptr}};
    if (!findGroup(ws, cambers, 4, "Find(%s) in CSetupSimWindow::LoadCambers()", "LoadCambers"))
        return false;
    char gear[4][24];
    WidgetFind gears[4];
    for (int32_t g = 0; g < 4; ++g) {
        snprintf(gear[g], sizeof gear[g], "spn%sGear", kGears[g]);
        gears[g] = {&W::GetSpinControl, &m_decimal[2 + g].spin, gear[g], nullptr};
    }
    if (!findGroup(ws, gears, 4, "Find(%s) in CSetupSimWindow::LoadGears()", "LoadGears") ||
        !findGroup(ws, shocks, 4, "Find(%s) in CSetupSimWindow::LoadShocks()", "LoadShocks"))
        return false;
    const WidgetFind steering[] = {
        {&W::GetSpinControl, &m_pSteering, "spinSteeringGear", nullptr},
        {&W::GetInputField, &m_pSteeringValue, "valSteeringGear", nullptr}};
    if (!findGroup(ws, steering, 2, "Find(%s) in CSetupSimWindow::LoadSteeringLock()",
                   "LoadSteeringLock"))
        return false;
    if (!ws->GetListbox(&m_pRearSway, "lstRearSway")) m_pRearSway = nullptr;
    if (!ws->GetListbox(&m_pFrontSway, "lstFrontSway")) m_pFrontSway = nullptr;
    if (!ws->GetSpinControl(&m_pGrille, "spinGrilleTape")) m_pGrille = nullptr;
    const WidgetFind spoiler[] = {
        {&W::GetSpinControl, &m_pSpoiler, "spinRearSpoiler", nullptr},
        {&W::GetInputField, &m_pSpoilerValue, "valRearSpoiler", nullptr}};
    const WidgetFind fuel[] = {{&W::GetSpinControl, &m_pFuel, "spinFuelLevel", nullptr},
                               {&W::GetInputField, &m_pFuelValue, "valFuel", nullptr}};
    if (!findGroup(ws, spoiler, 2, "Find(%s) in CSetupSimWindow::LoadSpoiler()", "LoadSpoiler") ||
        !findGroup(ws, fuel, 2, "Find(%s) in CSetupSimWindow::LoadFuelLevel()", "LoadFuelLevel"))
        return false;
    // Rows follow the jack numbers: rear, left, cross. The '%' in some widget names does no harm,
    // because findGroup prints the names as arguments and never as a format.
    static const char* const kJacks[3][3] = {
        {"valFRWeight%", "valFRWeightlbs", "sliFrontRearWt"},
        {"valLRWeight%", "valLRWeightlbs", "sliLeftRightWt"},
        {"valCWeight%", "valCWeightlbs", "sliCrossWt"}};
    static const char* const kJackGroups[3] = {"LoadRearWeight", "LoadLeftWeight",
                                               "LoadCrossWeight"};
    for (int32_t j = 0; j < 3; ++j) {
        const WidgetFind jack[] = {
            {&W::GetLabel, &m_pWeightPct[j], kJacks[j][0], nullptr},
            {&W::GetLabel, &m_pWeightLbs[j], kJacks[j][1], nullptr},
            {&W::GetSpinControl, &m_pWeightSlider[j], kJacks[j][2], nullptr}};
        char format[64];
        // "%%s" comes out as "%s", left for findGroup to fill in. Jack 1 gives "Find(%s) in
        // CSetupSimWindow::LoadLeftWeight()".
        snprintf(format, sizeof format, "Find(%%s) in CSetupSimWindow::%s()", kJackGroups[j]);
        if (!findGroup(ws, jack, 3, format, kJackGroups[j])) return false;
    }
    char corner[4][24];
    WidgetFind corners[4];
    for (int32_t w = 0; w < 4; ++w) {
        snprintf(corner[w], sizeof corner[w], "val%sWeight", kWheels[w]);
        corners[w] = {&W::GetLabel, &m_pCorner[w], corner[w], nullptr};
    }
    return findGroup(ws, corners, 4, "Find(%s) in CSetupSimWindow::LoadTireWeights()",
                     "LoadTireWeights");
}

bool CSetupSimWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    if (!fontLoad("CORPOBLK")) {
        _Error("LoadFont(CORPOBLK) failed in CSetupSimWindow::Load()\n");
        return false;
    }
    if (!fontLoad("HANDBLU")) {
        _Error("LoadFont(HANDBLU) failed in CSetupSimWindow::Load()\n");
        return false;
    }
    // Needed at each Load, since Unload resets the whole of m_decimal, and before ShowAll formats
    // the fields.
    m_decimal[0].camber = m_decimal[1].camber = true;
    if (!FindWidgets(ws)) return false;
    // With a fixed setup in force the group of widgets is disabled here, and Unload does not store
    // the default setup.
    if (m_pFixed && fixedSetupActive()) m_pFixed->Disable();
    // The art's own pictures have to be fetched before ShowAll, which replaces them through
    // ShowCamber.
    for (int32_t i = 0; i < 2; ++i)
        m_camberOwn[i] = static_cast<StampArt*>(m_pCamberPic[i])->GetPicture();
    // The tank is chosen for the single session only; a weekend's car starts full.
    if (sessionCurKind() != 1) {
        m_pFuel->Disable();
        // Set ahead of ShowAll, which then shows (2200 + 5) / 100 = 22 in the disabled control.
        setupSetFuel(2200);
    }
    m_fActive = 1;
    // From here on setupAction passes actions through, so the filling below depends on m_suppress
    // to keep its own writes out of Action.
    g_pSimWindow = this;
    BuildList();
    FillLists();
    ShowAll();
    // Hooked up last, when the decimal fields have been found and filled.
    ws->SetIdleHook(setupIdle);
    return true;
}

int32_t CSetupSimWindow::Unload() {
    if (!fixedSetupActive()) setupSaveDefault();
    // Must come before the picture pointers are cleared below.
    for (int32_t i = 0; i < 2; ++i)
        if (m_pCamberPic[i]) static_cast<StampArt*>(m_pCamberPic[i])->SetPictureKeep(m_camberOwn[i]);
    // If BuildList never ran, m_savedDir is empty and the home directory stays current.
    libfileChDir(homedir);
    if (m_savedDir[0]) libfileChDir(m_savedDir);
    m_names.clear();
    fontRemove("HANDBLU");
    fontRemove("CORPOBLK");
    blackboxPitRequestsReset();
    m_fActive = 0;
    g_pSimWindow = nullptr;
    // The pointers not named here or held in m_decimal keep their old values until the next
    // FindWidgets, so they must not be used in between.
    for (Widget** w : {&m_pCamberPic[0], &m_pCamberPic[1], &m_pCurrent, &m_pFixed}) *w = nullptr;
    // This clears the camber flags along with the pointers and the remembered texts.
    for (DecimalSpin& d : m_decimal) d = DecimalSpin{};
    return 1;
}

void CSetupSimWindow::Tick() {
    if (netRole() != NET_SINGLE) multiFrame(4);
}

// ---- showing the values ----

void CSetupSimWindow::ShowTemps(int32_t w) {
    // The readings go to the In, Mid and Out labels in the order in which playerTireTemps returns
    // them.
    int32_t t[3] = {};
    playerTireTemps(w, &t[0], &t[1], &t[2]);
    for (int32_t k = 0; k < 3; ++k) setText(m_pTemps[w][k], "%d", t[k]);
}

void CSetupSimWindow::ShowCamber(int32_t w) {
    // Every wheel but the right front lands in the left front's slot, so only front wheels may be
    // passed. Callers raise m_suppress first, because SetValue below writes to a control that has
    // an action.
    const int32_t i = w == WHEEL_RF ? 0 : 1;
    const int32_t camber = setupCamber(w);
    m_decimal[i].spin->SetValue(camber);
    // Must follow SetValue, as the text is made from the control's value.
    FormatDecimal(i);
    // When the picture did not load, the one already on show stays.
    if (Bitmap* b = camberBitmap(camberPictureIndex(w, camber)))
        static_cast<StampArt*>(m_pCamberPic[i])->SetPictureKeep(b);
}

void CSetupSimWindow::ShowWeights(int32_t jack) {
    const int32_t v = jackValue(jack);
    const int32_t pct = jack == 0   ? setupRearWeightPct()
                        : jack == 1 ? setupLeftWeightPct()
                                    : setupCrossWeightPct();
    // The share is in tenths of a percent: 523 is shown as "52.3%".
    widgetPrintf(m_pWeightPct[jack], "%d.%0d%%", pct / 10, pct % 10);
    // Rear and left are scaled by 3900 / 3500, multiplied first so that the whole-number division
    // loses less: 1750 becomes 1950 lbs. The cross value is shown as it is.
    setText(m_pWeightLbs[jack], "%d lbs", jack == 2 ? v : v * 3900 / 3500);
    // The slider moves in steps of 5 pounds, and left runs backwards. Rear 1750 gives 30, left
    // 1750 gives 60 - 30 = 30, cross 0 gives 60. Action holds the inverse formulas, so the two
    // must be changed together.
    const int32_t slider = jack == 0 ? (v - 1600) / 5 : jack == 1 ? 60 - (v - 1600) / 5 : v / 5 + 60;
    m_pWeightSlider[jack]->SetValue(slider);
}

void CSetupSimWindow::ShowCorners() {
    // All four corners are worked out from the same three shares, so a change of one jack can
    // alter every corner.
    const Fixed30 r = setupRearShare(), l = setupLeftShare(), x = setupCrossShare();
    for (int32_t w = 0; w < 4; ++w) setText(m_pCorner[w], "%03d", cornerWeight(w, r, l, x));
}

void CSetupSimWindow::ShowAll() {
    // A count and not a flag, so that a nested rise and fall cannot let actions through while an
    // outer one is still filling widgets.
    ++m_suppress;
    for (int32_t w = 0; w < 4; ++w) ShowTemps(w);
    for (int32_t w = 0; w < 4; ++w) m_pPressure[w]->SetValue(setupTirePressure(w));
    ShowCamber(WHEEL_LF);
    ShowCamber(WHEEL_RF);
    for (int32_t g = 0; g < 4; ++g) {
        m_decimal[2 + g].spin->SetValue(setupGearRatio(g + 1));
        FormatDecimal(2 + g);
    }
    for (int32_t w = 0; w < 4; ++w) m_pShock[w]->SetValue(setupShock(w));
    m_pSteering->SetValue(setupSteeringLock());
    // The control counts hundreds of the aero value; Action multiplies by 100 on the way back.
    m_pSpoiler->SetValue(setupAero(1) / 100);
    for (int32_t rear = 0; rear < 2; ++rear) {
        Listbox* list = static_cast<Listbox*>(rear ? m_pRearSway : m_pFrontSway);
        if (!list) continue;
        // These row counts must equal those Action passes to swayValueOf, or a picked row would
        // set another value than the one it shows.
        const int32_t rows = rear ? 6 : 4;
        list->Clear();
        for (int32_t r = 0; r < rows; ++r) list->AddString(setupSwayBarText(rear, swayValueOf(r, rows)));
        list->SetSelection(swayRowOf(setupSwayBar(rear), rows));
    }
    if (m_pGrille) m_pGrille->SetValue(setupGrilleTape());
    // Adding 5 lets a setting up to 5 short of a full hundred count as that hundred: 2195 shows
    // 22, while 2194 shows 21.
    m_pFuel->SetValue((setupFuelSetting() + 5) / 100);
    for (int32_t j = 0; j < 3; ++j) ShowWeights(j);
    ShowCorners();
    const char* comment = setupComment();
    // A null or empty comment is replaced by the prompt in the editor only; the setup's comment is
    // not changed here.
    const char* text = comment && *comment ? comment : "enter comment here";
    static_cast<TextEditor*>(m_pComments)->Editor()->copyDataIn(text, (int32_t)strlen(text));
    // The text went straight into the editor inside the widget, so the widget is redrawn
    // explicitly.
    m_pComments->Redraw();
    --m_suppress;
}

// ---- the player's changes ----

void CSetupSimWindow::Action(int32_t which, Widget* widget, int32_t value) {
    // Drops the actions that the code's own writes to the widgets may set off.
    if (m_suppress) return;
    if (which >= SU_PRESSURE && which < SU_PRESSURE + 4) {
        const int32_t w = which - SU_PRESSURE;
        // Nothing to set or show when the control already agrees with the setup.
        if (value == setupTirePressure(w)) return;
        setupSetTirePressure(w, value);
        ++m_suppress;
        // Read back from the setup rather than taken from value, so the control shows what the
        // simulation accepted.
        m_pPressure[w]->SetValue(setupTirePressure(w));
        --m_suppress;
        ShowTemps(w);
        return;
    }
    if (which == SU_CAMBER + WHEEL_RF || which == SU_CAMBER + WHEEL_LF) {
        const int32_t w = which - SU_CAMBER;
        // Setting is skipped for an equal value, but the display below is refreshed either way,
        // which also puts the field's text back in its proper form.
        if (value != setupCamber(w)) setupSetCamber(w, value);
        ++m_suppress;
        ShowCamber(w);
        --m_suppress;
        return;
    }
    if (which >= SU_SHOCK && which < SU_SHOCK + 4) {
        const int32_t w = which - SU_SHOCK;
        setupSetShock(w, value);
        ++m_suppress;
        m_pShock[w]->SetValue(setupShock(w));
        --m_suppress;
        return;
    }
    // The bounds leave out SU_GEAR itself, because gears count from 1.
    if (which > SU_GEAR && which <= SU_GEAR + 4) {
        const int32_t g = which - SU_GEAR;
        setupSetGearRatio(g, value);
        ++m_suppress;
        // Gear 3 is m_decimal[4], the same slot that ShowAll reaches as 2 + g with g counted from
        // 0.
        m_decimal[1 + g].spin->SetValue(setupGearRatio(g));
        FormatDecimal(1 + g);
        --m_suppress;
        return;
    }
    switch (which) {
    case SU_REAR_WEIGHT:
    case SU_LEFT_WEIGHT:
    case SU_CROSS_WEIGHT: {
        // Works only while the three weight constants stay consecutive in the order rear, left,
        // cross.
        const int32_t jack = which - SU_REAR_WEIGHT;
        // These undo the slider formulas of ShowWeights. Slider 40 gives rear 1600 + 200 = 1800,
        // left 1900 - 200 = 1700 and cross 200 - 300 = -100.
        if (jack == 0)
            setupSetRearWeight(1600 + 5 * value);
        else if (jack == 1)
            setupSetLeftWeight(1900 - 5 * value);
        else
            setupSetCrossWeight(5 * value - 300);
        ++m_suppress;
        ShowWeights(jack);
        // The corners depend on all three shares, so they are shown again whichever jack moved.
        ShowCorners();
        --m_suppress;
        break;
    }
    // This case and the simple ones below only set the value; the control is not written again, so
    // m_suppress is not needed.
    case SU_STEERING: setupSetSteeringLock(value); break;
    case SU_SPOILER: setupSetAero(1, value * 100); break;
    case SU_FUEL: setupSetFuel(value * 100); break;
    case SU_GRILLE: setupSetGrilleTape(value); break;
    // Here value is the row picked in the list. The first argument, 1 for rear and 0 for front, is
    // the same as in ShowAll.
    case SU_REAR_SWAY: setupSetSwayBar(1, swayValueOf(value, 6)); break;
    case SU_FRONT_SWAY: setupSetSwayBar(0, swayValueOf(value, 4)); break;
    case SU_COMMENT: {
        EditorSprite* e = static_cast<TextEditor*>(m_pComments)->Editor();
        // Sized from the buffer's length first, because GetText writes into storage the caller
        // supplies.
        std::string text((size_t)e->buffer.length, '\0');
        e->buffer.GetText(text.data());
        setupCommentSet(text.c_str());
        break;
    }
    // The named setups, their choices and the export are handled there; an id it does not know is
    // ignored.
    default: NamedSetupAction(which, widget, value); break;
    }
}
