// The standings: the texts of the columns from rows of known values, the rows filled from a
// race state of the sample field, the tables of the practice screen, and a season race's
// qualifying places read from a file.
#include "tests/screens/screens_fixture.h"

#include <cstring>
#include <utility>

#include "core/core_session.h"
#include "screens/standings/standings_local.h"

namespace {

StandingsRow row(int32_t position) {
    StandingsRow r{};
    r.slot = (uint8_t)position;
    r.position = (uint8_t)position;
    r.gapMs = RACE_NO_TIME;
    r.timeMs = RACE_NO_TIME;
    return r;
}

std::string cell(int32_t index, int32_t column) {
    char out[64];
    standingsCellText(index, column, out);
    return out;
}

TEST(StandingsCells, TheRaceStatusOfARow) {
    standingsClear(8);
    struct Case {
        int32_t index;
        int32_t gapMs, lapsDown, outCode, inPits, laps;
        const char* status;
    } const cases[] = {
        {0, 61000, 0, 0, 0, 0, ""},  // the leader before its first lap
        {0, 61000, 0, 0, 0, 3, "-"}, // the leader once it has one
        {1, 1960, 0, 0, 0, 3, "-2.0"},     {2, 61250, 0, 0, 0, 3, "-1:01.3"},
        {3, 500, 2, 0, 0, 1, "-2L"},       {4, 500, 0, 0, 1, 3, "Pit"}, // whatever the gap
        {5, 500, 0, 2, 1, 3, "Engine"},                                 // out of the race
        {6, RACE_NO_TIME, 0, 0, 0, 3, ""}, {7, 500, -1, 0, 0, 3, ""},
    };
    for (const Case& c : cases) {
        StandingsRow& r = standingsRows[c.index];
        r = row(c.index + 1);
        r.gapMs = c.gapMs;
        r.lapsDown = (int16_t)c.lapsDown;
        r.outCode = (uint8_t)c.outCode;
        r.inPits = c.inPits;
        r.laps = (int16_t)c.laps;
        EXPECT_EQ(cell(c.index, COL_STATUS), c.status) << c.index;
    }
}

TEST(StandingsCells, TheOtherColumns) {
    standingsClear(2);
    StandingsRow& r = standingsRows[0];
    r = row(3);
    r.startPosition = 7;
    r.laps = 12;
    r.lapsLed = 4;
    r.points = 141;
    r.outCode = 22;
    r.carNumber = 105;
    std::snprintf(r.name, sizeof r.name, "Ivo Jessup");
    std::snprintf(r.owner, sizeof r.owner, "Jessup Racing");
    const struct {
        int32_t column;
        const char* text;
    } cases[] = {{COL_START, "7"},
                 {COL_POSITION, "3"},
                 {COL_LAPS, "12"},
                 {COL_LED, "4"},
                 {COL_POINTS, "141"},
                 {COL_OUT, "DQ"},
                 {COL_NAME, "Ivo Jessup"},
                 {COL_OWNER, "   Jessup Racing"},
                 {COL_NUMBER, "05"},
                 {3, ""},
                 {COL_TIME, ""}};
    for (const auto& c : cases) EXPECT_EQ(cell(0, c.column), c.text) << c.column;
    // A time below a second, or none, leaves the cell empty.
    r.timeMs = 999;
    EXPECT_EQ(cell(0, COL_TIME), "");
    r.timeMs = 42984;
    EXPECT_NE(cell(0, COL_TIME), "");
    EXPECT_EQ(standingsOutText(24), std::string(""));
    EXPECT_EQ(standingsOutText(21), std::string("DNF"));
    EXPECT_EQ(standingsOutText(23), std::string("DNS"));
    EXPECT_EQ(standingsOutText(20), std::string("Gasket"));
}

TEST(StandingsPoints, AShortRaceEarnsAShare) {
    const struct {
        int64_t miles;
        int32_t points, expected;
    } cases[] = {{249, 100, 33}, {250, 100, 66}, {393, 100, 66}, {394, 100, 100}, {500, 7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(standingsScalePoints(c.points, c.miles), c.expected) << c.miles;
}

class Standings : public ScreensTest {};

TEST_F(Standings, TheFillsFollowTheRunningOrder) {
    ASSERT_TRUE(StartWeekend());
    standingsClear(rulesCarCount() - 1);
    standingsFillPractice();
    ASSERT_GT(standingsRowCount, 22);
    const RaceCar* head = raceOrderHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(standingsRows[0].slot, raceCarSlot(head));
    for (int32_t i = 0; i < standingsRowCount; ++i) {
        EXPECT_EQ(standingsRows[i].position, i + 1);
        EXPECT_NE(standingsRows[i].slot, paceCarSlot());
        EXPECT_EQ(standingsRows[i].laps, 0);
    }
    char abbreviated[64];
    rosterAbbreviatedName(standingsRows[0].slot, abbreviated);
    EXPECT_STREQ(standingsRows[0].name, abbreviated);
    EXPECT_NE(abbreviated[0], 0);

    // The race: nobody is behind yet, the leader's cell stays empty before its first lap.
    standingsClear(rulesCarCount() - 1);
    standingsFillRace();
    EXPECT_EQ(standingsRows[0].lapsDown, 0);
    EXPECT_EQ(cell(0, COL_STATUS), "");

    // The final result: a disqualified car earns nothing, whatever its place.
    RaceCar* second = raceCarAt(standingsRows[1].slot);
    ASSERT_NE(second, nullptr);
    second->status = CAR_DISQUALIFIED;
    standingsClear(rulesCarCount() - 1);
    standingsFillRaceEnd();
    EXPECT_EQ(standingsRows[1].outCode, CAR_DISQUALIFIED);
    EXPECT_EQ(standingsRows[1].points, 0);
    EXPECT_GT(standingsRows[0].points, 0);
    EXPECT_STREQ(standingsRows[0].name, rosterDriverName(standingsRows[0].slot));
    second->status = CAR_RUNNING;
}

// A client's final result is the host's places as they came, not its own order of the cars
// on the track (which had the two players the other way round), and so are its points.
TEST_F(Standings, AClientsResultIsTheHostsOrder) {
    ASSERT_TRUE(StartWeekend());
    // The host's places: the cars of the client's own order with its first two swapped.
    int32_t host[RACE_CAR_SLOTS] = {};
    int32_t n = 0;
    for (RaceCar* c = raceOrderHead(); c && n < RACE_CAR_SLOTS; c = raceCarAt(c->orderNext)) {
        if (raceCarSlot(c) != paceCarSlot()) host[n++] = raceCarSlot(c);
        if (c->orderNext == raceCarSlot(raceOrderHead())) break;
    }
    ASSERT_GE(n, 3);
    std::swap(host[0], host[1]);
    netRoleSet(NET_SLAVE);
    runningOrderSetSlots(host, n);
    standingsClear(n);
    standingsFillRaceEnd();
    netRoleSet(NET_SINGLE);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(standingsRows[i].slot, host[i]) << "place " << i + 1;
    EXPECT_GT(standingsRows[0].points, standingsRows[1].points);
}

TEST_F(Standings, ASeasonRacesQualifyingPlacesStayInTheTable) {
    g_seasonHeader.carSlots = 4;
    g_raceStats = RaceStatistics{};
    const struct { uint8_t slot, place; } stored[] = {{1, 3}, {2, 250}, {3, 1}};
    for (int i = 0; i < 3; ++i) {
        g_raceStats.cars[i].slot = stored[i].slot;
        g_raceStats.cars[i].qualPosition = stored[i].place;
        g_raceStats.cars[i].qualTime = 40000 + i;
    }
    standingsSeasonView = true;
    standingsClear(3);
    standingsFillQualifying();
    standingsSeasonView = false;
    EXPECT_EQ(standingsRows[0].slot, 3);
    EXPECT_EQ(standingsRows[1].slot, 2) << "a place beyond the table keeps the car's own row";
    EXPECT_EQ(standingsRows[1].position, 2);
    EXPECT_EQ(standingsRows[2].slot, 1);
}

TEST_F(Standings, ThePracticeScreenShowsTwentyTwoLinesATable) {
    ASSERT_TRUE(StartWeekend());
    CSimWindow* screen = standingsForSession();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(standingsKind, STANDINGS_PRACTICE);
    ASSERT_NE(Open(screen), nullptr);
    auto* first = static_cast<Table*>(Find(screen, "TablePos1_20"));
    auto* second = static_cast<Table*>(Find(screen, "TablePos21_40"));
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->GetCellBuffer(0, 0), "1");
    EXPECT_STREQ(first->GetCellBuffer(0, 21), "22");
    EXPECT_STREQ(second->GetCellBuffer(0, 0), "23") << "row 22 is the second table's line 0";
    EXPECT_STREQ(first->GetCellBuffer(2, 0), standingsRows[0].name);
    EXPECT_EQ(Text(screen, "Speed/Time1"), "Time");
    EXPECT_EQ(Text(screen, "valTrackName"), trackFullName());
    // The player's line is highlighted.
    for (int32_t i = 0; i < standingsRowCount && i < 22; ++i)
        EXPECT_EQ(first->Grid()->states[i], standingsRows[i].slot == playerCarSlot() ? 1 : 0);
}

TEST_F(Standings, TheFinalResultShowsEveryColumnOfACarsLine) {
    ASSERT_TRUE(StartWeekend());
    CSimWindow* screen = standingsForSeasonRace();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(Open(screen), nullptr);
    auto* table = static_cast<Table*>(Find(screen, "lblRaceFinTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_GT(standingsRowCount, 0);
    // Two lines a car: the result, then the owner under the name.
    const int32_t columns[7] = {COL_POSITION, COL_START,  COL_NUMBER, COL_NAME,
                                COL_LAPS,     COL_POINTS, COL_OUT};
    for (int32_t j = 0; j < 7; ++j) {
        ASSERT_NE(table->GetCellBuffer(j, 0), nullptr) << "column " << j;
        EXPECT_EQ(std::string(table->GetCellBuffer(j, 0)), cell(0, columns[j])) << "column " << j;
    }
    EXPECT_STREQ(table->GetCellBuffer(4, 0), "0") << "no lap run yet";
}

// The season table's headers are in the table's font, each stands over its column as the
// column's cells do (the same edge and justification), and no header runs into the next.
TEST_F(Standings, TheSeasonTablesHeadersStandOverTheirColumns) {
    CSimWindow* screen = seasonStandingsWindowGet();
    Workspace* ws = Open(screen);
    ASSERT_NE(ws, nullptr);
    const LayoutRecord* tableRecord = layoutFindRecord(ws->Records(), "TableSeason");
    auto* table = static_cast<Table*>(Find(screen, "TableSeason"));
    ASSERT_TRUE(tableRecord && table);
    const Font* font = fontFind(tableRecord->FontName());
    ASSERT_NE(font, nullptr);
    const char* const headers[] = {"hdPos",  "hdDriver", "hdBonus",  "hdPoints",
                                   "hdNext", "hdLead",   "hdStarts", "hdPoles",
                                   "hdWins", "hdTop5",   "hdTop10",  "hdDNF"};
    ASSERT_EQ(table->GetColumnCount(), 12);
    int32_t previousRight = 0;
    for (int32_t k = 0; k < 12; ++k) {
        const LayoutRecord* r = layoutFindRecord(ws->Records(), headers[k]);
        ASSERT_NE(r, nullptr) << headers[k];
        EXPECT_STREQ(r->FontName(), tableRecord->FontName()) << headers[k];
        const TableSprite::Column& column = table->Grid()->columns[k];
        EXPECT_EQ(r->Justification(), column.justification) << headers[k];
        EXPECT_EQ(r->X(), tableRecord->X() + column.x) << headers[k];
        const std::string caption = Text(screen, headers[k]);
        ASSERT_FALSE(caption.empty()) << headers[k];
        const int32_t w = fontTextWidthOf(font, caption.c_str());
        const int32_t left = r->Justification() == JUSTIFY_RIGHT ? r->X() - w : r->X();
        EXPECT_GE(left, previousRight + 3) << headers[k] << " runs into the header before it";
        previousRight = left + w;
    }
    EXPECT_LE(previousRight, tableRecord->X() + tableRecord->Width());
}

} // namespace
