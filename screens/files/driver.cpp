// The driver information screen: one driver file of a list at a time, with its texts, the
// eight rating ranges, the driver's picture and badges, the car's make and the car in 3D.
// The player steps through the list, saves or reloads the file, loads a picture, switches
// the chassis and opens the paint shop.
#include "screens/files/files_local.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// Runs the driver screen on one static window and one CDriver record that is refilled for each
// file. SetList and SelectDriver fill the record, Load binds the widgets, and Refresh copies the
// record into them. Widget actions come back through driverAction to Action, which stores the
// fields in the record, moves to another file or starts a save. m_fChanged marks edits not yet in
// the file, and AskToSave consults it before the driver is left. m_fPictureChanged tells Refresh
// to put up the picture again.
enum : int32_t { KEY_TIMER = 9 };

// Passes an action on only while this window is the current one. Load makes it current as its last
// steps and Unload clears it, so actions that arrive outside that span are dropped. The row's user
// data arrives as which, one of the DI_ codes.
void driverAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == driverWindow()) driverWindow()->Action((int32_t)which, widget, value);
}

// One text field takes three rows: activation stores all fields, loss of focus first commits the
// typed text, and each text change marks the driver as changed. The braces are left open so that
// the macro fits inside the table's initialiser.
#define FIELD(name)                                                                                \
    {name, ACT_ACTIVATE, driverAction, DI_STORE},                                                  \
        {name, ACT_FOCUS_LOST, driverAction, DI_FIELD_DONE}, {                                     \
        name, ACT_TEXT_CHANGED, driverAction, DI_CHANGED                                           \
    }
// Every rating field stores its range when its editing ends, the qualifying pair too.
#define RATING(name)                                                                               \
    {name, ACT_ACTIVATE, driverAction, DI_NOTHING},                                                \
        {name, ACT_FOCUS_LOST, driverAction, DI_RATING_DONE}, {                                    \
        name, ACT_TEXT_CHANGED, driverAction, DI_CHANGED                                           \
    }
// Widget names tied to actions and DI_ codes. The row with the null name ends the table and must
// stay last.
const ActionEntry kDriverActions[] = {
    {"DriverBio", ACT_EDITOR_CHANGED, driverAction, DI_CHANGED},
    {"txtStatistics", ACT_EDITOR_CHANGED, driverAction, DI_CHANGED},
    FIELD("valName"),
    FIELD("valCarNum"),
    FIELD("valCarName"),
    FIELD("valHometown"),
    FIELD("valBirthdate"),
    FIELD("valOwner"),
    RATING("NumAggMin"),
    RATING("NumAggMax"),
    RATING("NumDragMin"),
    RATING("NumDragMax"),
    RATING("NumPowerMin"),
    RATING("NumPowerMax"),
    RATING("NumTracMin"),
    RATING("NumTracMax"),
    RATING("NumShortMin"),
    RATING("NumShortMax"),
    RATING("NumRoadMin"),
    RATING("NumRoadMax"),
    RATING("NumSpeedMin"),
    RATING("NumSpeedMax"),
    RATING("NumQualMin"),
    RATING("NumQualMax"),
    {"btnDriverLeft", ACT_ACTIVATE, driverAction, DI_LEFT},
    {"btnDriverRight", ACT_ACTIVATE, driverAction, DI_RIGHT},
    {"btnPaintCar", ACT_ACTIVATE, driverAction, DI_PAINT},
    {"btnCarType", ACT_ACTIVATE, driverAction, DI_CHASSIS},
    {"btnSave", ACT_ACTIVATE, driverAction, DI_SAVE},
    {"btnLoad", ACT_ACTIVATE, driverAction, DI_RELOAD},
    {"btnLoadPcx", ACT_ACTIVATE, driverAction, DI_PICTURE},
    {"btnExit", ACT_ACTIVATE, driverAction, DI_EXIT},
    {nullptr, 0, nullptr, 0},
};
#undef FIELD
#undef RATING

ScreenDescriptor s_driverDescriptor = {
    "dinfo.win", nullptr, kDriverActions, "dinfo.lyt", nullptr, screenOnOpen, screenOnClose,
};

// The single instance lives as long as the program, so the record, the list pointer and m_index
// outlast one showing of the screen.
CDriverSimWindow s_driver;

// Where the car view stands the car: position, then heading, pitch and bank (143, 13 and 6
// degrees).
const int32_t kPlacement[6] = {178800, -9000, -76200, (int32_t)0x65B05B05, 0x093E93E9, 0x04444444};

// The sixteen fields, each range's low end then its high end, in this order.
const char* const kRatingNames[RATING_FIELDS] = {
    "NumAggMin",   "NumAggMax",   "NumDragMin",  "NumDragMax",  "NumPowerMin", "NumPowerMax",
    "NumTracMin",  "NumTracMax",  "NumShortMin", "NumShortMax", "NumRoadMin",  "NumRoadMax",
    "NumSpeedMin", "NumSpeedMax", "NumQualMin",  "NumQualMax"};

// Reads and sets one rating range through CDriver's member functions. Row k of kRanges belongs to
// fields 2k and 2k+1 of kRatingNames, so both tables must keep the same order: field 5,
// NumPowerMax, is the high end of row 2.
struct RatingRange {
    int32_t (CDriver::*low)() const;
    int32_t (CDriver::*high)() const;
    void (CDriver::*set)(int32_t, int32_t);
};
const RatingRange kRanges[RATING_FIELDS / 2] = {
    {&CDriver::GetAggMin, &CDriver::GetAggMax, &CDriver::SetAggRange},
    {&CDriver::GetDragMin, &CDriver::GetDragMax, &CDriver::SetDragRange},
    {&CDriver::GetPowerMin, &CDriver::GetPowerMax, &CDriver::SetPowerRange},
    {&CDriver::GetTracMin, &CDriver::GetTracMax, &CDriver::SetTracRange},
    {&CDriver::GetShortMin, &CDriver::GetShortMax, &CDriver::SetShortRange},
    {&CDriver::GetRoadMin, &CDriver::GetRoadMax, &CDriver::SetRoadRange},
    {&CDriver::GetSpeedMin, &CDriver::GetSpeedMax, &CDriver::SetSpeedRange},
    {&CDriver::GetQualMin, &CDriver::GetQualMax, &CDriver::SetQualRange},
};

// Copies the editor's text out. The string gets its full length first because GetText writes
// straight into its memory.
std::string editorText(Widget* w) {
    EditorSprite* e = static_cast<TextEditor*>(w)->Editor();
    std::string text((size_t)e->buffer.length, '\0');
    e->buffer.GetText(text.data());
    return text;
}

// Replaces the editor's whole text and redraws it. The text must not be null, since strlen reads
// it.
void editorSet(Widget* w, const char* text) {
    static_cast<TextEditor*>(w)->Editor()->copyDataIn(text, (int32_t)strlen(text));
    w->Redraw();
}

// Shows a numbered message in the error box. The message text itself serves as the format and
// takes the name as its argument; a result over 199 characters is cut.
void message(int32_t number, const char* name) {
    char text[200];
    snprintf(text, sizeof text, msgText(number), name);
    g_screenBoxes.error(text);
}

} // namespace

// Turns typed text into a stored car number. "7" gives 7, while "07" reads as 7 but starts with 0
// and becomes 107, which keeps the two apart. "012" gives 12, because only values below 10 are
// moved up. Null or non-numeric text gives back current, and a value above CAR_NUMBER_MAX is held
// to it.
int32_t driverTypedNumber(const char* text, int32_t current) {
    unsigned short value = 255;
    if (!text || sscanf(text, "%hu", &value) != 1) value = 255;
    // The low byte 255 stands for no number.
    if ((value & 0xFF) == 255) return current;
    if (value < 10 && text[0] == '0') value = (unsigned short)(100 + value);
    return value > CAR_NUMBER_MAX ? CAR_NUMBER_MAX : value;
}

CDriverSimWindow* driverWindow(void) {
    return &s_driver;
}

CSimWindow* driverWindowGet(void) {
    return &s_driver;
}

ScreenDescriptor* CDriverSimWindow::Descriptor() {
    return &s_driverDescriptor;
}

// Keeps only the pointer, so the caller's list must stay alive and in place while the screen steps
// through it. Nothing is read until SelectDriver.
void CDriverSimWindow::SetList(const DriverFiles* list) {
    m_list = list;
}

int32_t CDriverSimWindow::GetCurrentIndex() {
    return m_index;
}

// Binds the widgets to the member pointers. The name field, the other widgets and then the ratings
// are looked up in turn, and a failure ends the search with false, which makes Load fail.
bool CDriverSimWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    using W = Workspace;
    const char* where = "CDriverSimWindow::EncacheWidgets()";
    if (!screenFind(ws, {&W::GetInputField, &m_pName, "valName", nullptr},
                    "CDriverSimWindow::BitmapLoad()"))
        return false;
    const WidgetFind finds[] = {
        {&W::GetLabel, &m_pNameCaps, "lblDriverName", nullptr},
        {&W::GetInputField, &m_pNumber, "valCarNum", nullptr},
        {&W::GetInputField, &m_pCarName, "valCarName", nullptr},
        {&W::GetInputField, &m_pBirthdate, "valBirthdate", nullptr},
        {&W::GetInputField, &m_pHometown, "valHometown", nullptr},
        {&W::GetInputField, &m_pOwner, "valOwner", nullptr},
        {&W::GetStampArt, &m_pPicture, "stpDriver", nullptr},
        {&W::GetTextEditor, &m_pBio, "DriverBio", nullptr},
        {&W::GetTextEditor, &m_pStats, "txtStatistics", nullptr},
        {&W::GetLabel, &m_pNumberLabel, "lblCar#", "lblCarNum"},
        {&W::GetTrackArt, &m_pCar, "gfxCar", nullptr},
    };
    if (!screenFindAll(ws, finds, sizeof finds / sizeof finds[0], where)) return false;
    bool ok = ws->GetSimpleBoss(&m_pRatings, "grpRatings");
    // The ok test in the loop condition stops at the first rating field that isn't found.
    for (int32_t i = 0; i < RATING_FIELDS && ok; ++i)
        ok = ws->GetInputField(&m_pRating[i], kRatingNames[i]);
    if (!ok) _Error("Failure in CDriverSimWindow::EncacheRatingsWidgets()\n");
    return ok;
}

// Opens the screen on the record as it stands and chooses no driver itself, so SelectDriver has to
// run beforehand.
bool CDriverSimWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    // The font is loaded when the screen is pushed and removed in Unload when the player goes
    // back. Other transitions leave it alone, which keeps the two calls paired.
    if (screenTransition() == SCREEN_PUSH && !fontLoad("INDHVY60")) return false;
    if (!EncacheWidgets(ws)) {
        _Error("EncacheWidgets() failed in CDriverSimWindow::Load()\n");
        return false;
    }
    // The stamp's own picture is remembered here, before Refresh can replace it with a driver's,
    // so that Unload can put it back.
    m_keptPicture = static_cast<StampArt*>(m_pPicture)->GetPicture();
    m_fPictureChanged = 1;
    m_view.placement = kPlacement;
    // The view points at the one record that is reused for each driver. Stepping through the list
    // therefore needs no new callback, only the new argument that Refresh sets.
    m_view.driver = &m_driver;
    m_view.damage = 0;
    m_view.drawFlag = 1;
    if (m_pCar->sprite) {
        TrackSprite* view = static_cast<TrackArt*>(m_pCar)->View();
        view->SetCallback(&m_view, m_index + 1);
        m_pCar->Redraw();
        view->SetCenter(0, -150);
        m_pCar->Redraw();
        for (int32_t& w : view->userWords) w = 0;
        view->stale = 1;
        m_pCar->Redraw();
        const ScreenMode* mode = g_rasterProcs.screenCurrentMode ? screenCurrentMode() : nullptr;
        const int32_t aspect = mode ? mode->word12 : 0;
        // Without a current mode the aspect is 0, and zero or less falls back to a scale of 100.
        view->SetScale(aspect > 0 ? aspect : 100);
        m_pCar->Redraw();
    }
    m_fChanged = 0;
    Refresh();
    // From here on driverAction lets actions through. It comes after the fields are filled and
    // m_fChanged is cleared.
    g_pSimWindow = this;
    if (g_rasterProcs.screenReset) screenReset();
    return true;
}

// Undoes Load: the driver's resources are released, the stamp gets its own picture back and the
// car view loses its callback. m_index is kept, so GetCurrentIndex still tells which driver was
// shown last.
int32_t CDriverSimWindow::Unload() {
    if (screenTransition() == SCREEN_BACK) fontRemove("INDHVY60");
    if (m_index >= 0) ReleaseDriver();
    if (m_pPicture) static_cast<StampArt*>(m_pPicture)->SetPictureKeep(m_keptPicture);
    if (m_pCar && m_pCar->sprite) static_cast<TrackArt*>(m_pCar)->View()->SetCallback(nullptr, 0);
    g_pSimWindow = nullptr;
    m_fActive = 0;
    // The null m_pName makes a later Refresh return at once instead of using widgets of a closed
    // screen.
    m_pName = m_pPicture = m_pCar = nullptr;
    return 1;
}

// Detaches the car object, picture and palette from the record. The palette is unloaded before its
// pointer is cleared, as the pointer is needed for the unload.
void CDriverSimWindow::ReleaseDriver() {
    m_driver.SetCarObject(nullptr, false);
    m_driver.SetPicture(nullptr);
    if (Palette* p = m_driver.GetPicturePalette()) paletteUnload(p);
    m_driver.SetPicturePalette(nullptr);
}

void CDriverSimWindow::Tick() {
    screenPostTimerTick(0);
}

// The timer key redraws both editors and the car view and is used up here; other events go to the
// base class.
int32_t CDriverSimWindow::HandleEvent(UiEvent* e) {
    if (e && e->Type() == UI_EVENT_KEY && e->KeyCode() == KEY_TIMER) {
        if (m_pStats) m_pStats->Redraw();
        if (m_pBio) m_pBio->Redraw();
        if (m_pCar) m_pCar->Redraw();
        return UI_HANDLED;
    }
    return CSimWindow::HandleEvent(e);
}

// Moves to file n of the list and reads it, wrapping at both ends: with five files, 5 becomes 0
// and -1 becomes 4. A missing or empty list leaves m_index at -1 and returns false. Both flags are
// reset before the read, so unsaved edits are lost unless the caller asked first.
bool CDriverSimWindow::SelectDriver(int32_t n) {
    if (g_rasterProcs.screenReset) screenReset();
    if (m_index >= 0) ReleaseDriver();
    const int32_t count = m_list ? (int32_t)m_list->size() : 0;
    if (n < 0) n = count - 1;
    if (n >= count) n = 0;
    m_index = count > 0 ? n : -1;
    m_fPictureChanged = 1;
    m_fChanged = 0;
    if (m_index < 0) return false;
    m_driver.SetFileName((*m_list)[(size_t)m_index].fileName);
    return m_driver.ReadCarFile();
}

// Writes the driver's ranges into the sixteen fields: i / 2 picks the range, and an odd i its high
// end. Field 7 shows the high end of range 3, NumTracMax.
void CDriverSimWindow::ShowRatings() {
    for (int32_t i = 0; i < RATING_FIELDS; ++i) {
        const RatingRange& r = kRanges[i / 2];
        widgetPrintf(m_pRating[i], "%d", (m_driver.*(i % 2 ? r.high : r.low))());
    }
}

// Copies the record into the widgets, without reading the driver file again. Edits that have not
// been stored in the record are overwritten.
void CDriverSimWindow::Refresh() {
    if (!m_pName) return;
    m_pName->SetText(m_driver.GetName());
    std::string caps = m_driver.GetName();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented letters give where char is signed.
    for (char& c : caps) c = (char)toupper((unsigned char)c);
    m_pNameCaps->SetText(caps.c_str());
    m_pNumberLabel->SetText("Car #");
    char number[16] = "";
    m_pNumber->SetText(m_driver.FormatCarNumber(number));
    m_pCarName->SetText(m_driver.GetCarName());
    m_pBirthdate->SetText(m_driver.GetBirthdate());
    m_pHometown->SetText(m_driver.GetHometown());
    m_pOwner->SetText(m_driver.GetOwner());
    // The same one-based number that Load handed over with the callback, renewed because m_index
    // may have moved since.
    if (m_pCar->sprite) static_cast<TrackArt*>(m_pCar)->View()->argument = m_index + 1;
    m_pCar->Redraw();
    editorSet(m_pBio, m_driver.GetBio());
    editorSet(m_pStats, m_driver.GetStatistics());
    ShowRatings();

    Widget *official = nullptr, *champion = nullptr, *sedge = nullptr, *tedge = nullptr,
           *make = nullptr;
    if (!m_pWorkspace->GetStampArt(&official, "gfxofficial"))
        _Error("Find(gfxofficial) failed in CDriverSimWindow::EncacheWidgets()\n");
    if (!m_pWorkspace->GetStampArt(&champion, "gfxChampion"))
        _Error("Find(gfxChampion) failed in CDriverSimWindow::EncacheWidgets()\n");
    widgetSetShown(official, false);
    widgetSetShown(champion, false);
    // Both badges are hidden first, so at most one shows: a custom driver has none, a champion
    // gets gfxChampion and other drivers gfxofficial.
    if (!m_driver.IsCustom()) widgetSetShown(m_driver.IsChampion() ? champion : official, true);
    if (!m_pWorkspace->GetStampArt(&sedge, "sedge"))
        _Error("Find(sedge) failed in CDriverSimWindow::EncacheWidgets()\n");
    if (!m_pWorkspace->GetStampArt(&tedge, "tedge"))
        _Error("Find(tedge) failed in CDriverSimWindow::EncacheWidgets()\n");
    widgetSetShown(sedge, false);
    widgetSetShown(tedge, false);
    const int32_t carMake = m_driver.GetCarMake();
    widgetSetShown(carMake == 1 || carMake == 2 ? tedge : sedge, true);
    if (m_pWorkspace->GetStampArt(&make, "gfxMake")) {
        // The home directory is entered first because LAYOUT is given relative to it.
        if (!libfileChDir(homedir)) {
            _Error("%s\n", "Unable to change to home directory");
        } else if (!libfileChDir("LAYOUT")) {
            _Error("%s\n", "Unable to change to layout directory");
        } else {
            char name[24];
            // Makes count from 0 and the image files from 1, so make 0 loads chassis1.tga and make
            // 3 loads chassis4.tga.
            snprintf(name, sizeof name, "chassis%d.tga", carMake + 1);
            file_tag* f = nullptr;
            if (libfileOpenRead(&f, name)) {
                Bitmap* b = nullptr;
                if (rasterBitmapLoadEx(&b, f, 1) && b) static_cast<StampArt*>(make)->SetPicture(b);
                libfileClose(f);
            }
        }
    } else {
        _Error("Find(m_pPcx) failed in CDriverSimWindow::EncacheWidgets()\n");
    }
    // The picture is touched only when flagged. The flag is cleared only once a picture is up;
    // without one the stamp is hidden and the next Refresh looks again.
    if (m_fPictureChanged) {
        Bitmap* picture = m_driver.GetDriverPicture();
        if (!picture) {
            m_pPicture->Hide();
        } else {
            m_pPicture->Show();
            static_cast<StampArt*>(m_pPicture)->SetPictureKeep(picture);
            sprMgrDirtyAllPages();
            m_fPictureChanged = 0;
        }
    }
}

// Copies the text fields into the record, not into the file. The name goes first because the short
// name and the capitals label are derived from it.
void CDriverSimWindow::StoreFields() {
    m_driver.SetName(m_pName->GetText());
    char abbreviated[40];
    m_driver.SetShortName(m_driver.GetAbbreviatedName(abbreviated));
    std::string caps = m_driver.GetName();
    for (char& c : caps) c = (char)toupper((unsigned char)c);
    m_pNameCaps->SetText(caps.c_str());
    m_driver.SetCarNumber(driverTypedNumber(m_pNumber->GetText(), m_driver.GetCarNumber()));
    m_driver.SetCarName(m_pCarName->GetText());
    m_driver.SetBirthdate(m_pBirthdate->GetText());
    m_driver.SetHometown(m_pHometown->GetText());
    m_driver.SetOwner(m_pOwner->GetText());
    // The two long texts are copied out of the editors only when something was changed; otherwise
    // the record keeps what it has.
    if (m_fChanged) {
        m_driver.SetStatistics(editorText(m_pStats).c_str());
        m_driver.SetBio(editorText(m_pBio).c_str());
    }
}

// Stores all eight ranges, whichever field was edited, since a setter takes both ends at once. For
// k = 3 the ends come from fields 6 and 7. Text that isn't a number leaves its end at 0. The
// fields are then filled again from the record, so they show what it holds.
void CDriverSimWindow::StoreRatings() {
    for (int32_t k = 0; k < RATING_FIELDS / 2; ++k) {
        int32_t low = 0, high = 0;
        sscanf(m_pRating[2 * k]->GetText(), "%d", &low);
        sscanf(m_pRating[2 * k + 1]->GetText(), "%d", &high);
        (m_driver.*kRanges[k].set)(low, high);
    }
    ShowRatings();
}

bool CDriverSimWindow::WriteFile() {
    if (m_driver.WriteCarFile()) {
        m_fChanged = 0;
        return true;
    }
    // The edits stay, and so does the flag that they are not in the file.
    char text[96];
    snprintf(text, sizeof text, "Couldn't save %s.", m_driver.GetFileName());
    g_screenBoxes.error(text);
    return false;
}

// True means the caller may go on. Nothing changed or an answer of No gives true without writing,
// and m_fChanged stays set on No. DLG_OK stores the fields and returns whether the file was
// written; other answers give false.
bool CDriverSimWindow::AskToSave() {
    if (!m_fChanged) return true;
    char text[96];
    snprintf(text, sizeof text, msgText(541), m_driver.GetFileName());
    const int32_t answer = g_screenBoxes.yesNoCancel(text);
    if (answer == DLG_NO) return true;
    if (answer != DLG_OK) return false;
    StoreFields();
    return WriteFile();
}

// Loads the picture named after the driver file with .tga added, from the cars folder. The file is
// opened once just to learn whether it is there, and an empty or non-plain name counts as not
// found.
void CDriverSimWindow::LoadPicture() {
    std::string name = m_driver.GetFileName();
    if (!name.empty()) name += ".tga";
    bool found = false;
    if (!carsChDir()) {
        _Error("%s\n", "Couldn't change to cars directory.");
    } else if (!name.empty() && vxIsPlainName(name.c_str())) {
        file_tag* f = nullptr;
        found = libfileOpenRead(&f, name.c_str());
        if (f) libfileClose(f);
    }
    if (!found) {
        message(611, name.c_str());
        return;
    }
    // The flag has to be set before Refresh, which would otherwise leave the old picture up.
    if (m_driver.LoadPictureFile(name.c_str())) m_fPictureChanged = 1;
    Refresh();
    m_fChanged = 1;
}

// Hands the car to the paint shop and takes the result back. The first request carries the hub
// choice both ways, the second the file name and car type: makes 1 and 2 go as type 3, all others
// as type 2. Action calls this only after AskToSave, because the driver file is read again
// afterwards.
void CDriverSimWindow::PaintCar() {
    PaintRequest requests[2] = {};
    requests[0].value = m_driver.GetHubSelect();
    snprintf(requests[1].fileName, sizeof requests[1].fileName, "%s", m_driver.GetFileName());
    const int32_t make = m_driver.GetCarMake();
    if (make == 1 || make == 2) {
        requests[1].carType = 3;
    } else {
        if (make != 0 && make != 3) DebugPrintf("Bad make type (%d) going to paintkit\n", make);
        requests[1].carType = 2;
    }
    wmHideWindow(m_pWorkspace);
    // The game lock is left as often as it is held, so the paint shop runs without it, and then
    // taken the same number of times. A depth of 2 means two leaves and two enters. This happens
    // before the result is tested, so the depth is restored on both paths.
    const int32_t depth = gameLockDepth();
    for (int32_t i = 0; i < depth; ++i) gameLockLeave();
    const bool ran = paintShopRun(1, 2, requests);
    for (int32_t i = 0; i < depth; ++i) gameLockEnter();
    wmShowWindow(m_pWorkspace);
    if (!ran) return;
    // Selecting the same index again reads the file anew. The hub choice is set after that, as the
    // read would overwrite it, and then goes into the file with WriteFile.
    SelectDriver(m_index);
    m_driver.ReadDriverPicture();
    m_driver.SetHubSelect(requests[0].value);
    WriteFile();
    Refresh();
}

// Carries out one DI_ code. DI_NOTHING has no case of its own and ends in the default.
void CDriverSimWindow::Action(int32_t which, Widget* widget, int32_t) {
    switch (which) {
    case DI_STORE: StoreFields(); break;
    case DI_CHANGED:
        // Set before StoreFields, which copies the statistics and the biography only when this
        // flag is on.
        m_fChanged = 1;
        StoreFields();
        break;
    case DI_FIELD_DONE:
        if (widget) static_cast<InputField*>(widget)->StoreText();
        StoreFields();
        break;
    case DI_RATING_DONE:
        if (widget) static_cast<InputField*>(widget)->StoreText();
        StoreRatings();
        break;
    case DI_LEFT:
    case DI_RIGHT:
        if (!AskToSave()) {
            // The player stays with this driver, and the widgets are filled again from the record.
            Refresh();
            break;
        }
        SelectDriver(m_index + (which == DI_RIGHT ? 1 : -1));
        Refresh();
        break;
    case DI_SAVE:
        if (m_fChanged) StoreFields();
        WriteFile();
        break;
    case DI_RELOAD:
        m_driver.ReadCarFile();
        // The reload may bring another picture, and Refresh replaces the shown one only when this
        // flag is set.
        m_fPictureChanged = 1;
        Refresh();
        break;
    case DI_PICTURE: LoadPicture(); break;
    case DI_PAINT:
        if (AskToSave()) PaintCar();
        break;
    case DI_CHASSIS: m_driver.SetChassisForTrackLength(!m_driver.HasLongTrackChassis()); break;
    case DI_EXIT:
        if (AskToSave()) onBtnExit(m_pWorkspace, widget, 0, 0);
        break;
    default: break;
    }
}
