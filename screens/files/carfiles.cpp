// The car files screen: the entry lists of the cars folder against its driver files. The
// left table holds every driver not in the current list, the right table the list; the
// player moves drivers across, orders and sorts them, chooses, creates and saves lists,
// makes and erases driver files and opens the driver information.
#include "screens/files/files_local.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>

namespace {

// Codes that HandleEvent looks for besides the capital letters. KEY_TIMER goes straight to the
// base class and starts no command.
enum : int32_t {
    KEY_TIMER = 9,
    KEY_DELETE = 0x2E,
    KEY_COMMA = 188,
    KEY_PERIOD = 190,
};

// Load points g_pSimWindow at this window and Unload clears it, so an action that arrives while
// the screen isn't current is dropped.
void carFilesAction(Workspace*, Widget* widget, intptr_t which, int32_t value) {
    if (g_pSimWindow == carFilesWindow()) carFilesWindow()->Action((int32_t)which, widget, value);
}

// Each widget gives a CF_ code to the same handler, so the buttons and the keys of HandleEvent end
// in one switch in Action. The null entry closes the table.
const ActionEntry kCarFileActions[] = {
    {"tblAllDrivers", ACT_LIST_SELECTED, carFilesAction, CF_SELECT},
    {"tblEntryList", ACT_LIST_SELECTED, carFilesAction, CF_SELECT},
    {"btnMoveUp", ACT_ACTIVATE, carFilesAction, CF_MOVE_UP},
    {"btnMoveDwn", ACT_ACTIVATE, carFilesAction, CF_MOVE_DOWN},
    {"lstCarList", ACT_LIST_SELECTED, carFilesAction, CF_CAR_LIST},
    {"lstAllEntryList", ACT_LIST_SELECTED, carFilesAction, CF_CHOOSE_LIST},
    {"btnAddCar", ACT_ACTIVATE, carFilesAction, CF_ADD},
    {"btnRemoveCar", ACT_ACTIVATE, carFilesAction, CF_REMOVE},
    {"btnNewList", ACT_ACTIVATE, carFilesAction, CF_NEW_LIST},
    {"btnNewDriver", ACT_ACTIVATE, carFilesAction, CF_NEW_DRIVER},
    {"btnDelDriver", ACT_ACTIVATE, carFilesAction, CF_DELETE},
    {"btnSave", ACT_ACTIVATE, carFilesAction, CF_SAVE},
    {"btnSortName", ACT_ACTIVATE, carFilesAction, CF_SORT_NAME},
    {"btnSort#", ACT_ACTIVATE, carFilesAction, CF_SORT_NUMBER},
    {"btnInfo", ACT_ACTIVATE, carFilesAction, CF_INFO},
    {"btnPlayerInfo", ACT_ACTIVATE, carFilesAction, CF_PLAYER_INFO},
    {"btnExit", ACT_ACTIVATE, carFilesAction, CF_EXIT},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_carFilesDescriptor = {
    "entrylst.win", nullptr, kCarFileActions, "entrylst.lyt", nullptr, screenOnOpen, screenOnClose,
};

// One static window serves every visit, so its selections outlive a trip to another screen. Load
// resets them when the screen is opened by SCREEN_PUSH.
CCarFileWindow s_carFiles;

// The selection r of a table of count rows: the last row for one below the end, -1 when the
// table is empty.
int32_t clampRow(int32_t r, int32_t count) {
    // A row below zero becomes the first one, not "no selection": with 5 rows, -1 gives 0 and 7
    // gives 4.
    if (count <= 0) return -1;
    return r < 0 ? 0 : r >= count ? count - 1 : r;
}

// Writes the entries straight into the cell buffers, two columns at most. The count label shows
// the size of the whole list, even if the table could take fewer rows.
void fillTable(Widget* w, const DriverFiles& list, int32_t selection, Widget* count) {
    Table* t = static_cast<Table*>(w);
    int32_t rows = 0;
    for (const EntryListEntry& e : list) {
        for (int32_t c = 0; c < 2 && c < t->GetColumnCount(); ++c)
            if (char* cell = t->GetCellBuffer(c, rows))
                carFileCellText(&e, c, cell, (size_t)t->GetCellSize(c, rows));
        // A row with no buffer in column 0 marks the end of the table, so rows counts just the
        // entries that fitted.
        if (!t->GetCellBuffer(0, rows)) break;
        ++rows;
    }
    t->SetUsedRows(rows);
    // A selection past the rows that fitted would point at an unused line, so it becomes -1.
    t->SetSelection(selection < rows ? selection : -1);
    widgetPrintf(count, "%d", (int32_t)list.size());
}

} // namespace

// The range is tested first because isalnum() is undefined for values that are neither EOF nor an
// unsigned char. Spaces, dots and path separators are refused.
bool fileNameCharOk(int32_t c) {
    return c >= 0 && c < 128 && (isalnum(c) || c == '_');
}

// Car numbers 100 to 109 stand for 00 to 09 with their leading zero, so 107 shows as #07 in column
// 0. A null entry gives an empty text.
void carFileCellText(const EntryListEntry* e, int32_t column, char* out, size_t size) {
    // entryListFieldText isn't told a size, so it writes into this larger buffer and the last
    // snprintf cuts the text to the caller's cell.
    char text[200] = "";
    if (column == 0 && e && e->carNumber >= 100 && e->carNumber <= 109)
        snprintf(text, sizeof text, "#0%d", e->carNumber - 100);
    else if (e)
        entryListFieldText(e, text, column);
    snprintf(out, size, "%s", text);
}

CCarFileWindow* carFilesWindow(void) {
    return &s_carFiles;
}

CSimWindow* carFilesWindowGet(void) {
    return &s_carFiles;
}

ScreenDescriptor* CCarFileWindow::Descriptor() {
    return &s_carFilesDescriptor;
}

// Stores the widget pointers the other methods work with. lstCarList may be missing, which leaves
// m_pCarList null; the result for the others comes from screenFindAll and decides whether Load
// goes on.
bool CCarFileWindow::EncacheWidgets(Workspace* ws) {
    m_pWorkspace = ws;
    if (!ws->GetListbox(&m_pCarList, "lstCarList")) m_pCarList = nullptr;
    using W = Workspace;
    const char* where = "CCarFileWindow::EncacheWidgets()";
    const WidgetFind finds[] = {
        {&W::GetListbox, &m_pLists, "lstAllEntryList", "m_pEntryListBox"},
        {&W::GetTable, &m_pAllTable, "tblAllDrivers", "m_pCarFileTable"},
        {&W::GetLabel, &m_pAllCount, "valDriversList", "m_pCarFileTable"},
        {&W::GetTable, &m_pEntryTable, "tblEntryList", "m_pEntryTable"},
        {&W::GetLabel, &m_pEntryCount, "valEntryList", "m_pEntryTable"},
        {&W::GetButton, &m_pAdd, "btnAddCar", "m_pAddCarButton"},
        {&W::GetButton, &m_pRemove, "btnRemoveCar", "m_pRemoveCarButton"},
        {&W::GetButton, &m_pUp, "btnMoveUp", "m_pMoveUpButton"},
        {&W::GetButton, &m_pDown, "btnMoveDwn", "m_pMoveDownButton"},
    };
    return screenFindAll(ws, finds, sizeof finds / sizeof finds[0], where);
}

// The order matters: the widgets must be found before they are filled, the season lists scanned
// before the choice shows them, and the rows built by Rescan before Refresh draws them.
bool CCarFileWindow::Load(Workspace* ws) {
    CSimWindow::Load(ws);
    if (!EncacheWidgets(ws)) {
        _Error("EncacheWidgets() failed in CCarFileWindow::Load()\n");
        return false;
    }
    static_cast<Table*>(m_pAllTable)->SetSelection(-1);
    static_cast<Table*>(m_pEntryTable)->SetSelection(-1);
    // A fresh opening starts on the first entry with nothing chosen on the left. Otherwise the old
    // selections stay, and Rescan fits them to lists that may have changed meanwhile.
    if (screenTransition() == SCREEN_PUSH) {
        m_allSel = -1;
        m_allTop = 0;
        m_entrySel = 0;
        m_entryTop = 0;
    }
    m_fUnsaved = 0;
    seasonListsScan();
    FillListChoice();
    Rescan();
    Refresh();
    // Set once the tables are filled, as carFilesAction lets actions through only when this points
    // here.
    g_pSimWindow = this;
    return true;
}

int32_t CCarFileWindow::Unload() {
    raceoptsSave();
    g_pSimWindow = nullptr;
    m_pLists = m_pAllTable = m_pEntryTable = nullptr;
    return 1;
}

// The names go in by index, so a listbox row is also the season list index that CF_CHOOSE_LIST
// passes to entryListRead. Calling this again puts the selection back on the current list.
void CCarFileWindow::FillListChoice() {
    Listbox* lists = static_cast<Listbox*>(m_pLists);
    lists->Clear();
    for (int32_t i = 0; i < seasonListCount(); ++i) lists->AddString(seasonListName(i));
    const int32_t current = seasonListCurrentIndex();
    if (current >= 0) lists->SetSelection(current);
}

// Rebuilds both sides from the cars folder and the current entry list. A driver in the list is
// taken out of m_all, matched by file name without regard to case, so that he shows on one side.
// Iterators and pointers to rows from before the call no longer hold.
void CCarFileWindow::Rescan() {
    // The scan writes into plain memory, so the vector is sized to its limit first and then cut to
    // the number found.
    m_all.assign(ENTRY_LIST_SLOTS, EntryListEntry{});
    m_all.resize((size_t)carFilesScan(m_all.data(), ENTRY_LIST_SLOTS));
    m_entries.clear();
    for (int32_t i = 0; i < entryListCount(); ++i) {
        const EntryListEntry* e = entryListEntry(i);
        m_entries.push_back(*e);
        auto at = std::find_if(m_all.begin(), m_all.end(), [e](const EntryListEntry& a) {
            return strcasecmp(a.fileName, e->fileName) == 0;
        });
        if (at != m_all.end())
            m_all.erase(at);
        else
            _Error("Entry list refers to a car file which doesn't exist.\n");
    }
    // Puts the left side back in car number order, so a sort by name there lasts until the next
    // rescan.
    entryListSortEntries(m_all.data(), (int)m_all.size(), false);
    // A selection on the right goes first. Select clamps the old index, so removing the last row
    // moves the selection to the new last one.
    if (m_entrySel >= 0)
        Select(true, m_entrySel);
    else
        Select(false, m_allSel);
}

void CCarFileWindow::Refresh() {
    // Unload clears this pointer, so a refresh after it does nothing.
    if (!m_pAllTable) return;
    fillTable(m_pAllTable, m_all, m_allSel, m_pAllCount);
    fillTable(m_pEntryTable, m_entries, m_entrySel, m_pEntryCount);
}

// At most one side holds a selection, and the other index becomes -1, which is how the commands
// tell the sides apart. Add goes with a row on the left; Remove and the two moves go with one on
// the right.
void CCarFileWindow::Select(bool entryTable, int32_t row) {
    m_pUp->Disable();
    m_pDown->Disable();
    if (entryTable) {
        m_pRemove->Enable();
        m_pAdd->Disable();
        m_entrySel = clampRow(row, (int32_t)m_entries.size());
        m_allSel = -1;
        // An empty entry list hands the selection to the left side. The call goes one level deep,
        // since that branch doesn't call back.
        if (m_entrySel < 0) {
            Select(false, 0);
            return;
        }
        m_pUp->Enable();
        m_pDown->Enable();
    } else {
        m_pAdd->Enable();
        m_pRemove->Disable();
        m_allSel = clampRow(row, (int32_t)m_all.size());
        m_entrySel = -1;
    }
}

// The unsaved mark goes away only when the write succeeded, so after a failure the player is still
// asked about the changes.
bool CCarFileWindow::WriteList() {
    if (entryListWrite()) {
        m_fUnsaved = 0;
        return true;
    }
    char text[96];
    snprintf(text, sizeof text, "Couldn't save %s.", entryListCurrentFile());
    g_screenBoxes.error(text);
    return false;
}

// True lets the caller go on: nothing was unsaved, the player answered no, or the save worked.
// Cancel and a failed save give false. A no leaves the mark set, so the next command that asks
// will ask again.
bool CCarFileWindow::AskToSave() {
    if (!m_fUnsaved) return true;
    char text[96];
    snprintf(text, sizeof text, msgText(541), g_raceOptions.seasonName);
    const int32_t answer = g_screenBoxes.yesNoCancel(text);
    if (answer == DLG_NO) return true;
    if (answer != DLG_OK) return false;
    return WriteList();
}

// Hands over the address of this window's own vector, and row is an index into that same vector. A
// row of -1 or an empty list opens nothing.
void CCarFileWindow::OpenInfo(const DriverFiles* list, int32_t row) {
    if (!list || row < 0 || row >= (int32_t)list->size()) return;
    CDriverSimWindow* info = driverWindow();
    info->SetList(list);
    info->SelectDriver(row);
    screenPush(info);
}

// Turns keys into the codes the buttons use. While a dialog is open the keys go to the base class,
// so an S typed into a name box doesn't start a sort.
int32_t CCarFileWindow::HandleEvent(UiEvent* e) {
    if (!e || e->Type() != UI_EVENT_KEY || dialogIsOpen() || e->KeyCode() == KEY_TIMER)
        return CSimWindow::HandleEvent(e);
    int32_t which = -1;
    switch (e->KeyCode()) {
    case KEY_DELETE: which = CF_DELETE; break;
    case 'A': which = CF_SORT_NAME; break;
    case 'I': which = CF_INFO; break;
    case 'N': which = CF_NEW_DRIVER; break;
    case 'S': which = CF_SORT_NUMBER; break;
    case KEY_COMMA: which = CF_MOVE_UP; break;
    case KEY_PERIOD: which = CF_MOVE_DOWN; break;
    default: return CSimWindow::HandleEvent(e);
    }
    // The commands that keys can start use neither the widget nor the value, so null and 0 will
    // do.
    Action(which, nullptr, 0);
    return UI_HANDLED;
}

// Edits to the entry list keep one order: change the list, set m_fUnsaved if it changed, then
// Rescan for the rows and Refresh to draw them.
void CCarFileWindow::Action(int32_t which, Widget* widget, int32_t value) {
    switch (which) {
    case CF_SELECT:
        Select(widget == m_pEntryTable, value);
        Refresh();
        break;
    case CF_MOVE_UP:
    case CF_MOVE_DOWN:
        if (m_entrySel < 0) break;
        // The selection follows the car, so moving row 3 up leaves row 2 selected. If the swap is
        // refused, neither the selection nor the unsaved mark changes.
        if (entryListSwap(m_entrySel, which == CF_MOVE_UP ? -1 : 1)) {
            m_entrySel += which == CF_MOVE_UP ? -1 : 1;
            m_fUnsaved = 1;
            Rescan();
        }
        Refresh();
        break;
    case CF_ADD:
        if (m_allSel < 0 || m_allSel >= (int32_t)m_all.size()) break;
        // The file name is what ties a row on the left to the entry list. An added driver leaves
        // m_all in the rescan, and the old index then selects whoever has taken that place.
        if (entryListAdd(m_all[(size_t)m_allSel].fileName)) m_fUnsaved = 1;
        Rescan();
        Refresh();
        break;
    case CF_REMOVE:
        if (m_entrySel < 0) break;
        if (entryListRemove(m_entrySel)) m_fUnsaved = 1;
        Rescan();
        Refresh();
        break;
    // Means two things: on the right it takes the driver off the list and leaves his file alone,
    // on the left it erases the file itself after asking.
    case CF_DELETE:
        if (m_entrySel >= 0) {
            if (entryListRemove(m_entrySel)) m_fUnsaved = 1;
            Rescan();
            Refresh();
        } else if (m_allSel >= 0 && m_allSel < (int32_t)m_all.size()) {
            // A copy, so the question, the deletion and the error message use the same name
            // whatever happens to m_all while the dialog is open.
            const std::string file = m_all[(size_t)m_allSel].fileName;
            char text[200];
            snprintf(text, sizeof text, "Erase car file %s?", file.c_str());
            if (g_screenBoxes.okCancel(text) != DLG_OK) break;
            if (!carsChDir()) break;
            // The name is relative to the folder set by carsChDir(). One that vxIsPlainName
            // refuses never reaches libfileDelete, and both failures show the same message.
            if (!vxIsPlainName(file.c_str()) || !libfileDelete(file.c_str())) {
                snprintf(text, sizeof text, "Couldn't erase %s.", file.c_str());
                g_screenBoxes.error(text);
            }
            Rescan();
            Refresh();
        }
        break;
    case CF_SAVE:
        WriteList();
        break;
    case CF_SORT_NAME:
    case CF_SORT_NUMBER: {
        const bool byName = which == CF_SORT_NAME;
        if (g_screenBoxes.okCancel(byName ? "Sort column by name?" : "Sort column by car number?") !=
            DLG_OK)
            break;
        // On the right the sort changes the entry list itself and needs saving. On the left just
        // the rows in m_all are reordered, without a Rescan, which would put them back in number
        // order.
        if (m_entrySel >= 0) {
            entryListSort(byName);
            m_fUnsaved = 1;
            Rescan();
        } else if (m_allSel >= 0) {
            entryListSortEntries(m_all.data(), (int)m_all.size(), byName);
        }
        Refresh();
        break;
    }
    case CF_INFO:
        if (!AskToSave()) break;
        if (m_allSel >= 0)
            OpenInfo(&m_all, m_allSel);
        else if (m_entrySel >= 0)
            OpenInfo(&m_entries, m_entrySel);
        break;
    case CF_PLAYER_INFO:
        if (!AskToSave()) break;
        // Opens the first entry whatever is selected.
        OpenInfo(&m_entries, 0);
        break;
    case CF_CHOOSE_LIST:
        // Asks the same question as AskToSave, but each way of stopping also calls FillListChoice,
        // because the player's click has already moved the listbox off the current list.
        if (m_fUnsaved) {
            char text[96];
            snprintf(text, sizeof text, msgText(541), g_raceOptions.seasonName);
            const int32_t answer = g_screenBoxes.yesNoCancel(text);
            if (answer != DLG_OK && answer != DLG_NO) {
                FillListChoice();
                break;
            }
            if (answer == DLG_OK && !WriteList()) {
                FillListChoice();
                break;
            }
        }
        entryListRead(value);
        m_fUnsaved = 0;
        Rescan();
        Refresh();
        break;
    case CF_NEW_LIST: {
        char name[FILE_BOX_NAME_SIZE] = "";
        if (!carsChDir() ||
            g_screenFileBoxes.create(nullptr, "lst", name, true, sizeof name) != DLG_OK)
            break;
        // From here on the entry list in memory is being changed, which is why a failed save below
        // reads the current list back.
        entryListSetCapacity(ENTRY_LIST_CAPACITY);
        entryListAdd("t_player.car");
        if (!entryListSaveAs(name)) {
            char text[96];
            snprintf(text, sizeof text, "Couldn't save %s.", name);
            g_screenBoxes.error(text);
            entryListRead(seasonListCurrentIndex());
            Rescan();
            Refresh();
            break;
        }
        // The lookup below takes the name without its extension: season.lst becomes season.
        if (char* dot = strchr(name, '.')) *dot = 0;
        // The earlier scan doesn't know the new file, so the folder is scanned and the listbox
        // filled before found is looked up and used as a row.
        seasonListsScan();
        FillListChoice();
        const int32_t found = seasonListFind(name);
        entryListRead(found);
        m_fUnsaved = 0;
        Rescan();
        Refresh();
        if (found >= 0) static_cast<Listbox*>(m_pLists)->SetSelection(found);
        break;
    }
    case CF_NEW_DRIVER: NewDriver(); break;
    case CF_EXIT:
        if (!AskToSave()) break;
        onBtnExit(m_pWorkspace, widget, 0, 0);
        break;
    default: break;
    }
}

// Makes a driver file from one of two default files, writes it under the chosen name and opens its
// information. The CDriver is a working object that is deleted on both ways out; the new row comes
// from scanning the folder again.
void CCarFileWindow::NewDriver() {
    char name[FILE_BOX_NAME_SIZE] = "";
    int32_t make = 0;
    // The dialogs let the game lock go while they are shown.
    if (!carsChDir() ||
        g_screenFileBoxes.createRadio(nullptr, "car", name, &make, true, sizeof name) != DLG_OK)
        return;
    // Asked before the driver is made, so a cancel here leaves no new file behind.
    if (!AskToSave()) return;
    CDriver* d = new CDriver;
    d->Clear();
    // Makes 1 and 2 start from default2, others, 0 included, from default1. This name is for
    // reading; the chosen name replaces it before WriteCarFile.
    d->SetFileName(make == 1 || make == 2 ? "default2" : "default1");
    if (!d->ReadCarFile()) {
        delete d;
        g_screenBoxes.error("Could not create new driver - missing default driver files.  "
                            "Please reinstall your game and try again");
        return;
    }
    d->SetCarMake(make);
    d->ReadDriverPicture();
    d->SetName("New Driver");
    char shortName[40];
    d->SetShortName(d->GetAbbreviatedName(shortName));
    d->SetFileName(name);
    // Copied now because d is gone by the time the new row is looked for.
    const std::string base = d->GetBaseName();
    const bool made = d->WriteCarFile();
    d->SetCarObject(nullptr, false);
    d->SetPicture(nullptr);
    // The palette is unloaded by hand and its pointer then cleared, so the driver no longer refers
    // to it when it is deleted.
    if (Palette* p = d->GetPicturePalette()) paletteUnload(p);
    d->SetPicturePalette(nullptr);
    delete d;
    if (!made) {
        char text[128];
        snprintf(text, sizeof text, "Couldn't save %s.", name);
        g_screenBoxes.error(text);
        return;
    }
    Rescan();
    // The base name must match in full and be followed by a dot: blue finds blue.car but not
    // bluebird.car. A match over base.size() characters also means that fileName[base.size()] lies
    // within the string.
    auto at = std::find_if(m_all.begin(), m_all.end(), [&](const EntryListEntry& e) {
        return strncasecmp(e.fileName, base.c_str(), base.size()) == 0 &&
               e.fileName[base.size()] == '.';
    });
    // If the file isn't found the row is -1: Select then falls back to the first row, while
    // OpenInfo opens nothing.
    const int32_t row = at == m_all.end() ? -1 : (int32_t)(at - m_all.begin());
    Select(false, row);
    Refresh();
    OpenInfo(&m_all, row);
}
