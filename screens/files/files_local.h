// The car files screen (entry lists against the driver files of the cars folder) and the
// driver information screen. Shared by their files and their tests.
#ifndef SCREENS_FILES_FILES_LOCAL_H
#define SCREENS_FILES_FILES_LOCAL_H

#include <vector>

#include "screens/screens_find.h"
#include "screens/screens_local.h"
#include "sim/data/data.h"

// A list of driver files the driver information screen steps through.
using DriverFiles = std::vector<EntryListEntry>;

// The car files screen's action cases (the rows' user data).
enum : int32_t {
    CF_MOVE_UP = 0,
    CF_MOVE_DOWN = 1,
    CF_ADD = 2,
    CF_REMOVE = 3,
    CF_NEW_LIST = 4,
    CF_NEW_DRIVER = 5,
    CF_DELETE = 6,
    CF_SAVE = 7,
    CF_INFO = 8,
    CF_SELECT = 9,
    CF_CHOOSE_LIST = 10,
    CF_CAR_LIST = 11,
    CF_PLAYER_INFO = 13,
    CF_SORT_NAME = 14,
    CF_SORT_NUMBER = 15,
    CF_EXIT = 16,
};

class CCarFileWindow : public CSimWindow {
public:
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* ws);

    void Action(int32_t which, Widget* widget, int32_t value);
    // The driver files not entered, the entry list's own copy, and the selections again.
    void Rescan();
    void FillListChoice();
    void Select(bool entryTable, int32_t row);
    // The save question when the list was changed: false when the action stops (cancel, or
    // the list could not be written).
    bool AskToSave();
    // Writes the current list; on failure the unsaved flag stays and the player is told.
    bool WriteList();
    void NewDriver();
    void OpenInfo(const DriverFiles* list, int32_t row);

    DriverFiles m_all;     // the cars folder's driver files not in the entry list
    DriverFiles m_entries; // the current entry list, as the driver screen reads it
    int32_t m_allSel = -1, m_allTop = 0, m_entrySel = 0, m_entryTop = 0;
    uint8_t m_fUnsaved = 0;
    Widget *m_pCarList = nullptr, *m_pLists = nullptr, *m_pAllTable = nullptr,
           *m_pAllCount = nullptr, *m_pEntryTable = nullptr, *m_pEntryCount = nullptr,
           *m_pAdd = nullptr, *m_pRemove = nullptr, *m_pUp = nullptr, *m_pDown = nullptr;
};

CCarFileWindow* carFilesWindow(void);
// The table text of an entry's column (0 the number, 1 the driver's name): numbers 100 to 109,
// the two-digit 00 to 09, lose their first digit.
void carFileCellText(const EntryListEntry* entry, int32_t column, char* out, size_t size);

// ---- the driver information screen ----

enum : int32_t {
    DI_STORE = 0,
    DI_CHANGED = 1,
    DI_NOTHING = 2,
    DI_FIELD_DONE = 3,
    DI_RATING_DONE = 4,
    DI_RIGHT = 5,
    DI_LEFT = 6,
    DI_SAVE = 7,
    DI_RELOAD = 8,
    DI_PICTURE = 9,
    DI_PAINT = 12,
    DI_CHASSIS = 18,
    DI_EXIT = 19,
};

enum { RATING_FIELDS = 16 };

class CDriverSimWindow : public CSimWindow {
public:
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    void Tick() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* ws);
    virtual void StoreFields();
    virtual void SetList(const DriverFiles* list);
    virtual bool SelectDriver(int32_t n);
    virtual int32_t GetCurrentIndex();

    void Action(int32_t which, Widget* widget, int32_t value);
    void StoreRatings();
    void ShowRatings();
    // The save question before leaving a changed driver: false when the player stays
    // (cancel, or the file could not be written).
    bool AskToSave();
    // Writes the driver file; the changed flag is cleared only when the file was written.
    bool WriteFile();
    void ReleaseDriver();
    void LoadPicture();
    void PaintCar();

    CDriver m_driver{};
    const DriverFiles* m_list = nullptr;
    int32_t m_index = -1;
    uint8_t m_fChanged = 0;
    uint8_t m_fPictureChanged = 0;
    Bitmap* m_keptPicture = nullptr;
    DriverCarView m_view;
    Widget *m_pName = nullptr, *m_pNameCaps = nullptr, *m_pNumber = nullptr,
           *m_pCarName = nullptr, *m_pBirthdate = nullptr, *m_pHometown = nullptr,
           *m_pOwner = nullptr, *m_pPicture = nullptr, *m_pBio = nullptr, *m_pStats = nullptr,
           *m_pNumberLabel = nullptr, *m_pCar = nullptr, *m_pRatings = nullptr;
    Widget* m_pRating[RATING_FIELDS] = {};
};

CDriverSimWindow* driverWindow(void);
CSimWindow* driverWindowGet(void);
// A car number typed into the number field: 0 followed by a digit is the two-digit 00 to 09
// (stored as 100 to 109); text that is not a number leaves the number as it was.
int32_t driverTypedNumber(const char* text, int32_t current);

#endif
