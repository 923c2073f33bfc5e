// The race panels: F1 the cars ahead and behind with the laps, F2 the standings, F3 the fuel.
#include "screens/drive/drive_local.h"

#include <stdio.h>
#include <string.h>

namespace {

// The panels below test for qualifying and the race; any other session value takes the general
// branch.
enum {
    SESSION_SINGLE = 1,
    SESSION_PRACTICE = 2,
    SESSION_WARMUP = 3,
    SESSION_QUALIFY = 4,
    SESSION_RACE = 5
};

} // namespace

// Serves the label panels of both panel files, so it stands outside the unnamed namespace. out[i]
// gets the label called names[i], which makes the order of the names the order of the indices. The
// first one missing ends the search, and those after it aren't looked up. stop just adds a full
// stop to the message.
bool panelFindLabels(Workspace* ws, const char* cls, const char* const* names, Widget** out,
                     int32_t count, bool stop) {
    for (int32_t i = 0; i < count; ++i) {
        if (!ws->GetLabel(&out[i], names[i])) {
            _Error("Find(%s) failed in %s::Load()%s\n", names[i], cls, stop ? "." : "");
            return false;
        }
    }
    return true;
}

namespace {

// ---- F1 ----

class CF1Group : public CBlackboxGroup {
public:
    CF1Group() : CBlackboxGroup("CF1Group", "f1") {}
    // The names must follow the order of the enum from AHEAD_NUM to LAPS_LEFT, by which the labels
    // are reached.
    bool LoadOwn(Workspace* ws) override {
        static const char* const kNames[8] = {"aheadcarnum", "aheadtime",    "ourcarnum",
                                              "ourtime",     "behindcarnum", "behindtime",
                                              "laps",        "lapsleft"};
        m_copies.valid = false;
        return panelFindLabels(ws, m_class, kNames, m_w, 8, false);
    }
    void RefreshPanel() override {
        const PageRace& p = blackboxPublished().race;
        const PageRace* old = m_copies.compare();
        if (old && memcmp(old, &p, sizeof p) == 0) return;
        // Outside the race nothing writes the two car numbers, the time ahead or the laps left.
        // Clearing all eight labels on a change of session keeps race values from staying up in
        // qualifying.
        if (!old || old->session != p.session)
            for (Widget* w : m_w) panelSetText(w, "");
        char text[64];
        panelTimeText(text, sizeof text, p.lastLap);
        panelSetText(m_w[OUR_TIME], text);
        placeText(text, sizeof text, p.place);
        panelSetText(m_w[OUR_NUM], text);
        if (p.session == SESSION_RACE) {
            raceLines(p);
        } else {
            // There is no car behind to time outside the race, so this label shows notAvailable,
            // put through the same time format.
            panelTimeText(text, sizeof text, p.notAvailable);
            panelSetText(m_w[BEHIND_TIME], text);
            if (p.session == SESSION_QUALIFY) {
                const int32_t total = qualLaps();
                // The lap is held at the total: with a total of 2, a lapCount of 3 still shows 2
                // and 2. Before the first lap the label is empty.
                if (p.lapCount > 0)
                    snprintf(text, sizeof text, msgText(543),
                             p.lapCount < total ? p.lapCount : total, total);
                else
                    text[0] = 0;
            } else if (p.lapCount >= 1) {
                // These sessions have no total, so the count alone follows the text, and a count
                // below 1 leaves the label empty.
                snprintf(text, sizeof text, "%s %d", msgText(542), p.lapCount);
            } else {
                text[0] = 0;
            }
            panelSetText(m_w[LAPS], text);
        }
        m_copies.drew(p);
    }

private:
    enum { AHEAD_NUM, AHEAD_TIME, OUR_NUM, OUR_TIME, BEHIND_NUM, BEHIND_TIME, LAPS, LAPS_LEFT };

    // A negative slot means no car on that side. Its number and its gap are both blanked, so the
    // gap text worked out for it isn't shown.
    void raceLines(const PageRace& p) {
        char text[64] = "";
        if (p.aheadSlot >= 0) carNumberTextHash(text, p.aheadSlot);
        panelSetText(m_w[AHEAD_NUM], p.aheadSlot >= 0 ? text : "");
        text[0] = 0;
        if (p.behindSlot >= 0) carNumberTextHash(text, p.behindSlot);
        panelSetText(m_w[BEHIND_NUM], p.behindSlot >= 0 ? text : "");
        gapText(text, "+", p.aheadLaps, "+", p.aheadTime);
        panelSetText(m_w[AHEAD_TIME], p.aheadSlot >= 0 ? text : "");
        gapText(text, "-", p.behindLaps, "-", p.behindTime);
        panelSetText(m_w[BEHIND_TIME], p.behindSlot >= 0 ? text : "");
        // Message 18 takes the place of the lap count and the laps left are blanked. The lines for
        // the cars ahead and behind have already been written by then.
        if (p.playerOut) {
            panelSetText(m_w[LAPS], msgText(18));
            panelSetText(m_w[LAPS_LEFT], "");
            return;
        }
        snprintf(text, sizeof text, msgText(543), p.lapCount < p.lapTotal ? p.lapCount : p.lapTotal,
                 p.lapTotal);
        panelSetText(m_w[LAPS], text);
        // Counts from the leader's laps, not the player's: with 200 laps and the leader on 198, 2
        // are left even for a player who is laps down. A leader past the total gives 0.
        const int32_t left = p.lapTotal - p.leaderLaps;
        snprintf(text, sizeof text, msgText(544), left > 0 ? left : 0);
        panelSetText(m_w[LAPS_LEFT], text);
    }

    Widget* m_w[8] = {};
    PanelCopies<PageRace> m_copies;
};

// ---- F2 ----

class CF2Group : public CBlackboxGroup {
public:
    CF2Group() : CBlackboxGroup("CF2Group", "f2") {}
    bool LoadOwn(Workspace* ws) override {
        // Cleared first, so that no table from an earlier load stays in place if the lookup fails.
        m_table = nullptr;
        if (!ws->GetTable(&m_table, "tblf2standings")) {
            _Error("Find(tblf2standings) failed in CF2Group::Load()\n");
            return false;
        }
        m_copies.valid = false;
        m_force = true;
        return true;
    }
    void RefreshPanel() override {
        const PageStandings& p = blackboxPublished().standings;
        const PageStandings* old = m_copies.compare();
        Table* t = static_cast<Table*>(m_table);
        const int32_t shown = blackboxRowsShown();
        // A shorter list leaves old text in the lines past its new end, so a full pass is forced.
        if (old && p.count < old->count) m_force = true;
        // Each of these can put another row on a line or change what its columns mean, so
        // comparing row by row is no longer enough.
        const bool moved =
            !old || old->scroll != p.scroll || old->count != p.count || old->around != p.around;
        for (int32_t i = 0; i < shown; ++i) {
            const int32_t row = p.scroll + i;
            if (row >= p.count || p.rows[row].slot == BB_NO_DRIVER) {
                if (moved || m_force) clearRow(t, i);
                continue;
            }
            // The count is tested before memcmp, so rows past the end of the old page aren't
            // compared. A new playerRow rewrites the lines even when their rows are equal, because
            // the row state depends on it.
            const bool same = old && !moved && !m_force && row < old->count &&
                              memcmp(&old->rows[row], &p.rows[row], sizeof p.rows[row]) == 0 &&
                              old->playerRow == p.playerRow;
            if (!same) writeRow(t, i, row, p);
        }
        t->SetUsedRows(shown);
        // Reset after the loop, since each line above reads it.
        m_force = false;
        m_copies.drew(p);
    }

private:
    // Writes straight into the table's own buffer, cut to the size of the cell. A cell without a
    // buffer is passed over.
    static void cell(Table* t, int32_t column, int32_t row, const char* text) {
        char* c = t->GetCellBuffer(column, row);
        if (c) snprintf(c, size_t(t->GetCellSize(column, row)), "%s", text);
    }
    static void clearRow(Table* t, int32_t i) {
        for (int32_t k = 0; k < 4; ++k) cell(t, k, i, "");
        t->SetRowState(i, 0);
    }
    // Fills place, car number, name, and time or status, then sets the row state. In around mode
    // the place comes from the entry and is blank when it isn't positive; otherwise it is the row
    // number plus one, so row 12 reads 13.
    void writeRow(Table* t, int32_t i, int32_t row, const PageStandings& p) {
        const StandingsRow& r = p.rows[row];
        char text[64];
        if (p.around)
            r.place > 0 ? (void)snprintf(text, sizeof text, "%d", r.place) : (void)(text[0] = 0);
        else
            snprintf(text, sizeof text, "%d", row + 1);
        cell(t, 0, i, text);
        carNumberTextHash(text, r.slot);
        cell(t, 1, i, text);
        if (p.session == SESSION_RACE && !p.around)
            carDriverNameText(text, r.slot);
        else
            carMakeNameText(text, r.slot);
        cell(t, 2, i, text);
        text[0] = 0;
        if (p.around) {
            // The sign is split off and passed as text, so the time itself is never negative: -350
            // becomes "-" and 350.
            const int32_t gap = r.time < 0 ? -r.time : r.time;
            gapText(text, "", 0, r.time < 0 ? "-" : "", gap);
        } else if (p.session == SESSION_RACE) {
            // Being out comes before being in the pits, and either one replaces the gap. Row 0 has
            // nobody to trail, so its cell stays empty.
            if (r.outCode)
                snprintf(text, sizeof text, "%s", msgText(546));
            else if (r.pit)
                snprintf(text, sizeof text, "%s", msgText(545));
            else if (row > 0)
                gapText(text, "-", r.laps, "-", r.time);
        } else {
            panelTimeText(text, sizeof text, r.time);
        }
        cell(t, 3, i, text);
        // State 1 marks the player and wins over the others. In around mode during a race, a
        // posDiff of 91 or more gives 2, -91 or less gives 3, and -90 to 90 stays 0.
        int32_t state = row == p.playerRow ? 1 : 0;
        if (p.around && p.session == SESSION_RACE && state == 0) {
            if (r.posDiff >= 91) state = 2;
            if (r.posDiff <= -91) state = 3;
        }
        t->SetRowState(i, state);
    }

    Widget* m_table = nullptr;
    bool m_force = true;
    PanelCopies<PageStandings> m_copies;
};

// ---- F3 ----

class CF3Group : public CBlackboxGroup {
public:
    CF3Group() : CBlackboxGroup("CF3Group", "f3") {}
    bool LoadOwn(Workspace* ws) override {
        static const char* const kNames[5] = {"numFuel", "numMileage", "numProjLaps", "numFillTo",
                                              "numAdjustTo"};
        m_copies.valid = false;
        return panelFindLabels(ws, m_class, kNames, m_w, 5, true);
    }
    void RefreshPanel() override {
        const PageFuel& p = blackboxPublished().fuel;
        const PageFuel* old = m_copies.compare();
        char text[32];
        if (!old || old->fuelTenths != p.fuelTenths) {
            // Splits the tenths into whole and decimal part: 185 reads 18.5.
            snprintf(text, sizeof text, "%d.%1d", p.fuelTenths / 10, p.fuelTenths % 10);
            panelSetText(m_w[0], text);
        }
        if (!old || old->mileage != p.mileage) {
            // The value is in hundredths, and the two-digit field keeps the zero in 405, which
            // reads 4.05.
            snprintf(text, sizeof text, "%d.%02d", p.mileage / 100, p.mileage % 100);
            panelSetText(m_w[1], text);
        }
        if (!old || old->lapsLeft != p.lapsLeft) {
            snprintf(text, sizeof text, "%d", p.lapsLeft);
            panelSetText(m_w[2], text);
        }
        if (!old || old->suggested != p.suggested) {
            // The hundredths are cut off, not rounded: 1290 shows 12.
            snprintf(text, sizeof text, "%d", p.suggested / 100);
            panelSetText(m_w[3], text);
        }
        // A request of -1 makes the label follow the suggestion, so a change in either value has
        // to redraw it. With 1250 suggested it reads 12, and a request of 800 turns it into 8.
        if (!old || old->request != p.request || old->suggested != p.suggested) {
            snprintf(text, sizeof text, "%d", (p.request == -1 ? p.suggested : p.request) / 100);
            panelSetText(m_w[4], text);
        }
        m_copies.drew(p);
    }

private:
    Widget* m_w[5] = {};
    PanelCopies<PageFuel> m_copies;
};

} // namespace

// Gives null for a number outside 1..3 and, through std::nothrow, when memory runs out, so the
// result has to be tested before use.
CBlackboxGroup* panelMakeRace(int32_t n) {
    switch (n) {
    case 1: return new (std::nothrow) CF1Group();
    case 2: return new (std::nothrow) CF2Group();
    case 3: return new (std::nothrow) CF3Group();
    default: return nullptr;
    }
}
