// The championship screen, the season schedule and the online results file. Shared by their
// files and their tests.
#ifndef SCREENS_RACE_SEASON_LOCAL_H
#define SCREENS_RACE_SEASON_LOCAL_H

#include <string>
#include <vector>

#include "screens/race/race_local.h"
#include "screens/screens_find.h"

// The championship's action cases (the rows' user data); 0 to 7 are the binding rows.
enum : int32_t {
    CH_DAMAGE = 8,
    CH_DRIVE_MODE = 9,
    CH_CAR_LIST = 10,
    CH_ENTRY_LIST = 11,
    CH_WEATHER = 12,
    CH_WIND_DIR = 13,
    CH_TEMPERATURE = 14,
    CH_WIND_SPEED = 15,
    CH_RACE = 16,
    CH_DELETE = 18,
    CH_NEW = 19,
    CH_SWITCH = 20,
    CH_EXIT = 21,
    CH_SERIES = 22,
};

class CChampMenuWindow : public CSimWindow {
public:
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    int32_t HandleEvent(UiEvent* event) override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* ws);

    void ChangeScheudle(int32_t which, Widget* widget, int32_t value);
    // The season files of "SEASONS" into the list (a first season made when there is none).
    void ListSeasons();
    // The season header's race options, read and written in place.
    RaceOptions& Options();
    // Writes the header; says so when it could not be written.
    bool WriteHeader();

    std::vector<std::string> m_seasons;
    int32_t m_suppress = 0;
    Widget *m_pCarList = nullptr, *m_pDrivMode = nullptr, *m_pDamage = nullptr,
           *m_pSeasonName = nullptr, *m_pDoubleFile = nullptr, *m_pBreakdown = nullptr,
           *m_pWeather = nullptr, *m_pWindDir = nullptr, *m_pTemper = nullptr,
           *m_pWindSpeed = nullptr, *m_pWindDirDrop = nullptr, *m_pEntryList = nullptr,
           *m_pSchedule = nullptr, *m_pScheduleName = nullptr, *m_pV98Trophy = nullptr,
           *m_pOtherTrophy = nullptr, *m_pHalfTime = nullptr, *m_pEventRules = nullptr,
           *m_pSeasonList = nullptr, *m_pScheduleDrop = nullptr;
};

CChampMenuWindow* champWindow(void);

// ---- the season schedule ----

class CSeasonScheduleWindow : public CSimWindow {
public:
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    void Refresh() override;
    ScreenDescriptor* Descriptor() override;
    virtual bool EncacheWidgets(Workspace* ws);

    void doUpdateEventInfo();
    // The next race of the season into the weekend hub; false when it could not start.
    bool StartRace();

    uint8_t m_fTrackLoaded = 0;
    Bitmap* m_pLogoBitmap = nullptr;
    Widget *m_pSeasonTable = nullptr, *m_pEventNumber = nullptr, *m_pEventDate = nullptr,
           *m_pEventName = nullptr, *m_pEventLocation = nullptr, *m_pEventLaps = nullptr,
           *m_pEventLogo = nullptr, *m_pWinner = nullptr, *m_pPole = nullptr,
           *m_pTotalLaps = nullptr, *m_pRaceTime = nullptr, *m_pAvgSpeed = nullptr,
           *m_pAvgSpeedLabel = nullptr, *m_pVictoryMargin = nullptr, *m_pCautions = nullptr,
           *m_pCautionLaps = nullptr, *m_pLeadChanges = nullptr, *m_pViewStandings = nullptr,
           *m_pRace = nullptr, *m_pResults = nullptr;
};

CSeasonScheduleWindow* seasonScheduleWindow(void);
CSimWindow* seasonScheduleWindowGet(void);

// ---- the online results file ----

struct OxloRaceSummary {
    char trackName[41];
    int32_t raceLaps, racePercent;
    bool yellows, paceLap;
    char damage;                    // 0 off, 'A' arcade, 'D' realistic
    int32_t windSpeed, temperature; // times 10
    int32_t windAngle;
    int32_t cars; // in the race, less one
};

struct OxloDriverSummary {
    char name[21];
    int32_t number, startPos, finishPos, lapsRun, lapsLed;
    int32_t qualTime, avgTime, bestTime; // ms
    int32_t incidents, outCode;
};

// The race just run as the file reports it.
void oxloResultsBuild(OxloRaceSummary* race, std::vector<OxloDriverSummary>* drivers);
// The file's text (and the multiplayer log's copy of it).
std::string oxloResultsText(const OxloRaceSummary& race,
                            const std::vector<OxloDriverSummary>& drivers);
// The compass degrees of a wind direction angle (East 90, North 0).
int32_t oxloCompassDegrees(int32_t angle);
// A name made fit for a quoted field: no apostrophes, no line breaks or other control
// characters.
std::string oxloQuotedText(const char* text);
// The file's name from the host's settings: a plain base name, ".OXLO" added when it has no
// extension; empty when the name is refused.
std::string oxloResultsFileName(const char* setting);
// The file of the results text written into "EXPORTS"; false with a message when it could
// not be.
bool oxloResultsWrite(const char* fileName, const std::string& text);

#endif
