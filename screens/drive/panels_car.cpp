// The car panels: F4 tyre temperatures, F5 tyres with their pressures and wear, F6 the cross
// weight, F7 the screw jacks and F9 the stop summary.
#include "screens/drive/drive_local.h"

#include <stdio.h>
#include <string.h>

namespace {

// Wheel positions as the panels' widget names spell them.
const char* const kWheels[4] = {"RF", "RR", "LR", "LF"};
// A changed wear bar is redrawn on this many refreshes in a row, counting the one that painted it.
constexpr int32_t WEAR_REDRAW_FRAMES = 3;

// The cast decides whether anything happens: a null pointer or a widget that isn't a Button is
// passed over without a message.
void pressIf(Widget* w, bool pressed) {
    Button* b = dynamic_cast<Button*>(w);
    if (!b) return;
    if (pressed)
        b->SetPressed();
    else
        b->Release();
}

// ---- F4 ----

class CF4Group : public CBlackboxGroup {
public:
    CF4Group() : CBlackboxGroup("CF4Group", "f4") {}
    // Builds the twelve names wheel by wheel and zone by zone, so label w * 3 + z belongs to zone
    // z of wheel w: LR_MID is 2 * 3 + 1 = 7. RefreshPanel counts on the same order.
    bool LoadOwn(Workspace* ws) override {
        static const char* const kZones[3] = {"OUT", "MID", "IN"};
        char names[12][8];
        const char* p[12];
        for (int32_t w = 0; w < 4; ++w)
            for (int32_t z = 0; z < 3; ++z) {
                // The longest names, such as RF_OUT, need six characters and the terminator, which
                // fits the eight bytes.
                snprintf(names[w * 3 + z], sizeof names[0], "%s_%s", kWheels[w], kZones[z]);
                p[w * 3 + z] = names[w * 3 + z];
            }
        // The labels are looked up anew, so the remembered page says nothing about what they show
        // and is marked as out of date.
        m_copies.valid = false;
        return panelFindLabels(ws, m_class, p, m_w, 12, false);
    }
    // Compares the published page with the one drawn before and touches just the labels whose
    // temperature differs. A null old page means there is nothing to compare with, and all twelve
    // are written.
    void RefreshPanel() override {
        const PageTemps& p = blackboxPublished().temps;
        const PageTemps* old = m_copies.compare();
        for (int32_t w = 0; w < 4; ++w)
            for (int32_t z = 0; z < 3; ++z) {
                const int32_t t = p.temp[w][z];
                if (old && old->temp[w][z] == t) continue;
                char text[16];
                snprintf(text, sizeof text, "%d", t);
                panelSetText(m_w[w * 3 + z], text);
                panelSetLook(m_w[w * 3 + z], tyreTempLook(t));
            }
        m_copies.drew(p);
    }
    // 0 the fourth appearance (no tyre), below 190 the first, below 210 the second, else the
    // third.
    static int32_t tyreTempLook(int32_t t) {
        // The zero test comes first, because 0 is also below 190 and would take the first
        // appearance. The limits are exclusive: 189 gives 1, 190 and 209 give 2, and 210 gives 3.
        return t == 0 ? 4 : (t < 190 ? 1 : (t < 210 ? 2 : 3));
    }

private:
    Widget* m_w[12] = {};
    PanelCopies<PageTemps> m_copies;
};

// ---- F5 ----

class CF5Group : public CBlackboxGroup {
public:
    CF5Group() : CBlackboxGroup("CF5Group", "f5") {}
    // Looks up four widgets for each wheel and gives up at the first one missing. The message
    // tells the kind of widget but not the wheel.
    bool LoadOwn(Workspace* ws) override {
        for (int32_t w = 0; w < 4; ++w) {
            char name[24];
            snprintf(name, sizeof name, "%sbox", kWheels[w]);
            if (!ws->GetButton(&m_box[w], name))
                return fail("Couldn't load tire box in CF5Group::Load().\n");
            snprintf(name, sizeof name, "num%spsi", kWheels[w]);
            if (!ws->GetLabel(&m_psi[w], name))
                return fail("Couldn't load tire pressure in CF5Group::Load().\n");
            snprintf(name, sizeof name, "%schange", kWheels[w]);
            if (!ws->GetButton(&m_change[w], name))
                return fail("Couldn't load tire change in CF5Group::Load().\n");
            snprintf(name, sizeof name, "%swearbar", kWheels[w]);
            // The stamp must already carry a picture, since paintWear draws into it without
            // testing for null.
            if (!ws->GetStampArt(&m_wear[w], name) ||
                !static_cast<StampArt*>(m_wear[w])->GetPicture())
                return fail("Couldn't load tire wear in CF5Group::Load().\n");
            m_redraw[w] = 0;
        }
        m_copies.valid = false;
        return true;
    }
    // Pressure, tyre change, selection and wear are compared separately for each wheel, so a new
    // pressure doesn't repaint the wear bar.
    void RefreshPanel() override {
        const PageTyres& p = blackboxPublished().tyres;
        const PageTyres* old = m_copies.compare();
        for (int32_t w = 0; w < 4; ++w) {
            const bool selected = p.selected == w;
            if (!old || old->pressure[w] != p.pressure[w]) {
                char text[16];
                snprintf(text, sizeof text, "%d", p.pressure[w]);
                panelSetText(m_psi[w], text);
            }
            if (!old || old->change[w] != p.change[w]) pressIf(m_change[w], p.change[w] != 0);
            // Compares whether this wheel was selected with whether it is now, so moving the
            // selection from wheel 0 to wheel 2 updates those two and leaves the others alone. A
            // value outside 0..3 selects no wheel.
            if (!old || (old->selected == w) != selected) {
                pressIf(m_box[w], selected);
                panelSetLook(m_psi[w], selected ? 2 : 1);
            }
            if (!old || old->life[w] != p.life[w]) {
                paintWear(w, p.life[w]);
                // The bar is painted straight into the bitmap, so the widget has to be told to
                // redraw. The count of 3 is used up by this refresh and the next two.
                m_redraw[w] = WEAR_REDRAW_FRAMES;
            }
            // Stands outside the comparison above, so the redraws still owed go on when the life
            // no longer changes.
            if (m_redraw[w] > 0) {
                --m_redraw[w];
                m_wear[w]->Redraw();
            }
        }
        m_copies.drew(p);
    }
    // The bar's colour by the life left: red up to a third, yellow to a half, then green.
    static uint32_t wearColour(int32_t life) { return life <= 32 ? 78 : (life <= 49 ? 116 : 176); }

private:
    // Reports and gives false in one step, so a failed lookup can return it directly. The message
    // goes through "%s", which keeps a percent sign in it from being read as a format.
    bool fail(const char* message) {
        _Error("%s", message);
        return false;
    }
    // Fills the bar from the left and blanks the rest with colour 0. With a bitmap 60 wide and a
    // life of 45, filled is 60 * 45 / 100 = 27 columns in colour 116, and the other 33 are
    // cleared.
    void paintWear(int32_t w, int32_t life) {
        Bitmap* b = static_cast<StampArt*>(m_wear[w])->GetPicture();
        const int32_t width = bitmapWidth(b), height = bitmapHeight(b);
        // Held to 0..100 so that filled stays between 0 and the width and neither rectangle
        // reaches outside the bitmap.
        const int32_t l = life < 0 ? 0 : (life > 100 ? 100 : life);
        const int32_t filled = width * l / 100;
        if (filled > 0) fillRect(b, wearColour(l), 0, 0, filled, height);
        if (filled < width) fillRect(b, 0, filled, 0, width - filled, height);
    }

    Widget* m_box[4] = {};
    Widget* m_psi[4] = {};
    Widget* m_change[4] = {};
    Widget* m_wear[4] = {};
    // Redraws still owed to each wheel's bar, from WEAR_REDRAW_FRAMES down to 0.
    int32_t m_redraw[4] = {};
    PanelCopies<PageTyres> m_copies;
};

// ---- F6 ----

void poundsText(char* out, size_t size, int32_t pounds) {
    // The sign goes in as a character and the amount without its sign, so message 547 must take a
    // character and then an integer. -250 passes '-' and 250, and zero gets '+'.
    snprintf(out, size, msgText(547), pounds < 0 ? '-' : '+', pounds < 0 ? -pounds : pounds);
}

// Writes a number of tenths with one decimal: 503 becomes 50.3%. The sign is taken off before the
// remainder, so -123 reads -12.3% with a single minus.
void tenthsPercent(char* out, size_t size, int32_t tenths) {
    snprintf(out, size, "%d.%d%%", tenths / 10, (tenths < 0 ? -tenths : tenths) % 10);
}

// Shows a current and a requested weight, each in pounds and as a percentage. The current
// percentage comes ready in the page, while the requested one is worked out here.
class CF6Group : public CBlackboxGroup {
public:
    CF6Group() : CBlackboxGroup("CF6Group", "f6") {}
    // The order of the names fixes the indices in RefreshPanel: 0 and 1 for the current values, 2
    // and 3 for the request.
    bool LoadOwn(Workspace* ws) override {
        static const char* const kNames[4] = {"numLBS", "numPctCross", "numLBSAdjust",
                                              "numPctAdjust"};
        m_copies.valid = false;
        return panelFindLabels(ws, m_class, kNames, m_w, 4, true);
    }
    void RefreshPanel() override {
        const PageCross& p = blackboxPublished().cross;
        const PageCross* old = m_copies.compare();
        char text[32];
        if (!old || old->current != p.current || old->currentPct != p.currentPct) {
            poundsText(text, sizeof text, p.current);
            panelSetText(m_w[0], text);
            tenthsPercent(text, sizeof text, p.currentPct);
            panelSetText(m_w[1], text);
        }
        if (!old || old->request != p.request) {
            poundsText(text, sizeof text, p.request);
            panelSetText(m_w[2], text);
            // Gives tenths of a percent of 3500 with a request of 0 in the middle: 1750 * 1000 /
            // 3500 = 500, shown as 50.0%. A request of 70 gives 1820 * 1000 / 3500 = 520, or
            // 52.0%.
            tenthsPercent(text, sizeof text, (p.request + 1750) * 1000 / 3500);
            panelSetText(m_w[3], text);
        }
        m_copies.drew(p);
    }

private:
    Widget* m_w[4] = {};
    PanelCopies<PageCross> m_copies;
};

// ---- F7 ----

class CF7GroupVE : public CBlackboxGroup {
public:
    CF7GroupVE() : CBlackboxGroup("CF7GroupVE", "f7") {}
    bool LoadOwn(Workspace* ws) override {
        for (int32_t w = 0; w < 4; ++w) {
            char name[24];
            snprintf(name, sizeof name, "%sbox", kWheels[w]);
            if (!ws->GetButton(&m_box[w], name)) {
                _Error("Couldn't load screw jack box in CF7GroupVE::Load().\n");
                return false;
            }
            snprintf(name, sizeof name, "jackVal%s", kWheels[w]);
            if (!ws->GetLabel(&m_value[w], name)) {
                _Error("Couldn't load screw jack value in CF7GroupVE::Load().\n");
                return false;
            }
        }
        m_copies.valid = false; // every value is drawn afresh
        return true;
    }
    void RefreshPanel() override {
        const PageJacks& p = blackboxPublished().jacks;
        const PageJacks* old = m_copies.compare();
        for (int32_t w = 0; w < 4; ++w) {
            if (!old || old->jack[w] != p.jack[w]) {
                char text[16];
                snprintf(text, sizeof text, "%d", p.jack[w]);
                panelSetText(m_value[w], text);
            }
            const bool selected = p.selected == w;
            // With no old page each wheel comes through here, so the first draw also releases the
            // boxes that aren't selected and gives their values appearance 1.
            if (!old || (old->selected == w) != selected) {
                pressIf(m_box[w], selected);
                panelSetLook(m_value[w], selected ? 2 : 1);
            }
        }
        m_copies.drew(p);
    }

private:
    Widget* m_box[4] = {};
    Widget* m_value[4] = {};
    PanelCopies<PageJacks> m_copies;
};

// ---- F9 ----

class CF9GroupVE : public CBlackboxGroup {
public:
    CF9GroupVE() : CBlackboxGroup("CF9GroupVE", "f9") {}
    // The three info lines must stay together at the end, since RefreshPanel reaches them as m_w[2
    // + i].
    bool LoadOwn(Workspace* ws) override {
        static const char* const kNames[5] = {"numFuel", "numTires", "infoline3", "infoline4",
                                              "infoline5"};
        m_copies.valid = false;
        return panelFindLabels(ws, m_class, kNames, m_w, 5, false);
    }
    void RefreshPanel() override {
        const PageSummary& p = blackboxPublished().summary;
        const PageSummary* old = m_copies.compare();
        // The panel is drawn whole or not at all, because one warning coming or going moves the
        // lines after it. A page equal in every byte ends here.
        if (old && memcmp(old, &p, sizeof p) == 0) return;
        char text[64];
        // A selection outside 0..3 counts as 3, which keeps the message number within 548..551: 1
        // gives 549, while -1 and 7 give 551.
        const int32_t sel = p.selection >= 0 && p.selection <= 3 ? p.selection : 3;
        panelSetText(m_w[1], msgText(548 + sel));
        snprintf(text, sizeof text, msgText(552), p.fuelGallons);
        panelSetText(m_w[0], text);
        char lines[3][64];
        int32_t used = 0;
        // Adds a line while there is room and drops a fourth, so the order of the tests below is
        // an order of priority.
        auto line = [&](const char* t) {
            if (used < 3) snprintf(lines[used++], sizeof lines[0], "%s", t);
        };
        if (p.pressuresDiffer) line(msgText(553));
        if (p.crossDiffers) line(msgText(556));
        if (p.jacksDiffer) line(msgText(558));
        if (p.damaged) {
            // Message 559 is a format that takes the text of 560 or 561, so the two are joined
            // before they are added as one line.
            snprintf(text, sizeof text, msgText(559), msgText(p.doRepairs ? 560 : 561));
            line(text);
        }
        // Used lines are packed from the top and the remaining labels hidden, so an old warning
        // doesn't stay on the screen.
        for (int32_t i = 0; i < 3; ++i) {
            Widget* w = m_w[2 + i];
            if (i < used) {
                panelSetText(w, lines[i]);
                w->Show();
            } else {
                w->Hide();
            }
        }
        m_copies.drew(p);
    }

private:
    Widget* m_w[5] = {};
    PanelCopies<PageSummary> m_copies;
};

} // namespace

// Lets code outside this unnamed namespace use the F4 panel's own limits, so the two can't drift
// apart.
int32_t panelTyreTempLook(int32_t t) {
    return CF4Group::tyreTempLook(t);
}

// Takes the life as it comes, without the clamping of paintWear: a negative life gives 78 and one
// above 100 gives 176.
uint32_t panelWearColour(int32_t life) {
    return CF5Group::wearColour(life);
}

// Gives null for a number with no car panel, such as 8, and also when memory runs out, because of
// std::nothrow. No reference to the new object is kept here.
CBlackboxGroup* panelMakeCar(int32_t n) {
    switch (n) {
    case 4: return new (std::nothrow) CF4Group();
    case 5: return new (std::nothrow) CF5Group();
    case 6: return new (std::nothrow) CF6Group();
    case 7: return new (std::nothrow) CF7GroupVE();
    case 9: return new (std::nothrow) CF9GroupVE();
    default: return nullptr;
    }
}
