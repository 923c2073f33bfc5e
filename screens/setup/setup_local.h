// The car setup screen (the garage): its widgets, the named setups of the track, the fields
// of two decimals, the camber pictures. Shared by its files and their tests.
#ifndef SCREENS_SETUP_SETUP_LOCAL_H
#define SCREENS_SETUP_SETUP_LOCAL_H

#include <string>
#include <vector>

#include "screens/screens_find.h"
#include "screens/screens_local.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

// Wheel index of the per-wheel widgets and setup accessors: 0 right front, 1 right rear,
// 2 left rear, 3 left front.
enum { WHEEL_RF = 0, WHEEL_RR = 1, WHEEL_LR = 2, WHEEL_LF = 3 };

// The action rows' user data.
constexpr int32_t SU_EXIT = 0;
constexpr int32_t SU_PRESSURE = 10; // + the wheel
constexpr int32_t SU_REAR_WEIGHT = 20;
constexpr int32_t SU_LEFT_WEIGHT = 21;
constexpr int32_t SU_CROSS_WEIGHT = 22;
constexpr int32_t SU_STEERING = 23;
constexpr int32_t SU_SPOILER = 24;
constexpr int32_t SU_FUEL = 25;
constexpr int32_t SU_CAMBER = 30; // + the wheel
constexpr int32_t SU_SHOCK = 40;  // + the wheel
constexpr int32_t SU_GEAR = 50;   // + the gear (1 to 4)
constexpr int32_t SU_CURRENT_ROW = 60;
constexpr int32_t SU_CURRENT_NAME = 61;
constexpr int32_t SU_COMMENT = 62;
constexpr int32_t SU_RACE_ROW = 63;
constexpr int32_t SU_RACE_NAME = 64;
constexpr int32_t SU_QUAL_ROW = 65;
constexpr int32_t SU_QUAL_NAME = 66;
constexpr int32_t SU_SAVE = 67;
constexpr int32_t SU_DELETE = 68;
constexpr int32_t SU_EXPORT = 69;
constexpr int32_t SU_REAR_SWAY = 70;
constexpr int32_t SU_FRONT_SWAY = 71;
constexpr int32_t SU_GRILLE = 72;
constexpr int32_t SU_TEXT = 80; // + the decimal field: its text changed

// A spin control whose field holds hundredths with two decimals; the camber fields carry a
// sign.
struct DecimalSpin {
    Widget* spin = nullptr;
    bool camber = false;
    std::string shown; // the field's text as last put right
};

class CSetupSimWindow : public CSimWindow {
public:
    bool Load(Workspace* ws) override;
    int32_t Unload() override;
    void Tick() override;
    ScreenDescriptor* Descriptor() override;

    void Action(int32_t which, Widget* widget, int32_t value);
    void NamedSetupAction(int32_t which, Widget* widget, int32_t value);
    // The setup's values into every widget.
    void ShowAll();
    void ShowTemps(int32_t wheel);
    void ShowCamber(int32_t wheel);
    void ShowWeights(int32_t jack);
    void ShowCorners();
    // The named setups of the track folder into the three lists.
    void BuildList();
    void FillLists();
    // Once a pass: the decimal fields' typing put right.
    void Idle();
    // A decimal field's text for its spin control's value.
    void FormatDecimal(int32_t index);
    bool FindWidgets(Workspace* ws);

    // The named setups, in case-blind order.
    std::vector<std::string> m_names;
    char m_savedDir[VX_MAX_PATH] = {};
    Bitmap* m_camberOwn[2] = {};

    Widget *m_pFixed = nullptr, *m_pCurrent = nullptr, *m_pCurrentList = nullptr,
           *m_pComments = nullptr, *m_pRace = nullptr, *m_pRaceList = nullptr,
           *m_pQual = nullptr, *m_pQualList = nullptr;
    Widget* m_pTemps[4][3] = {};
    Widget* m_pPressure[4] = {};
    Widget* m_pShock[4] = {};
    Widget* m_pCamberPic[2] = {}; // right front, left front
    Widget *m_pSteering = nullptr, *m_pSteeringValue = nullptr, *m_pSpoiler = nullptr,
           *m_pSpoilerValue = nullptr, *m_pFuel = nullptr, *m_pFuelValue = nullptr;
    Widget *m_pRearSway = nullptr, *m_pFrontSway = nullptr, *m_pGrille = nullptr;
    Widget* m_pWeightPct[3] = {};
    Widget* m_pWeightLbs[3] = {};
    Widget* m_pWeightSlider[3] = {};
    Widget* m_pCorner[4] = {};
    // Cambers right front and left front, then gears 1 to 4.
    DecimalSpin m_decimal[6];
    int32_t m_suppress = 0;
};

CSetupSimWindow* setupWindow(void);
// Camber picture 0..28 (null when it did not load).
Bitmap* camberBitmap(int32_t index);

// The camber picture (0..28) of a wheel's camber: the left front's picture mirrors the sign.
int32_t camberPictureIndex(int32_t wheel, int32_t camber);
// The sway-bar list row of a value, and the value of a row (rows: 4 front, 6 rear).
int32_t swayRowOf(int32_t value, int32_t rows);
int32_t swayValueOf(int32_t row, int32_t rows);
// The weight of one corner in pounds (shares as Fixed30 fractions of the total).
int32_t cornerWeight(int32_t wheel, Fixed30 rear, Fixed30 left, Fixed30 cross);
// A typed setup name made a base name (cut at the first '.', at most 8 characters, the first
// upper case and the rest lower case); false, with out empty, when it holds anything but
// letters, digits and '_'.
bool setupTypedName(const char* typed, char* out, size_t size);

// Typing in a decimal field: the text after the player's edits of the text before (inserted
// or removed characters at one place), with the point and the sign put in by themselves; the
// cursor goes where the typing left it.
std::string decimalEdited(bool camber, const std::string& before, const std::string& after,
                          int32_t* cursor);
// The shown form of hundredths: "%d.%02d", or "%c%d.%02d" with the sign for a camber.
std::string decimalText(bool camber, int32_t hundredths);

#endif
