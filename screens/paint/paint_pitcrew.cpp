// The pit-crew shop: the crew's suits drawn from their colour numbers through the car's pit
// remap table; a click or a suit's colour button gives a number the paint colour, and a
// suit's button shades its three colours along one ramp.
#include "screens/paint/paint_local.h"

#include <stdio.h>

namespace {

class PitcrewState : public RecolourShop {
public:
    PitcrewState() {
        static char names[15][8];
        for (int32_t n = 1; n <= 5; ++n)
            for (int32_t k = 0; k < 3; ++k) {
                char* name = names[(n - 1) * 3 + k];
                snprintf(name, sizeof names[0], "suit%d%c", int(n), 'a' + k);
                swatches.push_back({name, pitSuitNumber(n, k)});
            }
        colourToolFailure = "Couldn't alloc color_tool";
    }
    // The suits' numbers: the picture's faces and hands keep their own colours, and a click
    // on them leaves the rest of the pit table alone.
    bool Accepts(int32_t n) const override { return n >= 1 && n <= 15; }
    void WriteBack() override {
        if (!paintRemapSet(map)) _Error("Couldn't set suit colors\n");
    }
    void Reset() {
        for (int32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
        for (int32_t i = 0; i < 32; ++i) map[i] = uint8_t(64 + i);
    }
};
PitcrewState s_shop;

uint8_t openPitcrew(Workspace* ws) {
    if (!paintRemapGet(s_shop.map)) _Error("Couldn't get suit colors\n");
    static const int32_t kSwatch[2][4] = {{540, 90, 554, 104}, {675, 112, 693, 130}};
    if (!s_shop.OpenCommon(ws, kSwatch, 2)) {
        s_shop.CloseCommon(ws);
        return 0;
    }
    return 1;
}

void closePitcrew(Workspace* ws) {
    s_shop.WriteBack();
    s_shop.CloseCommon(ws);
}

enum {
    PC_EXIT,
    PC_SAVE,
    PC_NEXT,
    PC_PREVIOUS,
    PC_UNDO,
    PC_UNDERBODY,
    PC_DETAIL,
    PC_EYE_ON,
    PC_EYE_OFF,
};

void onButton(Workspace*, Widget*, intptr_t which, int32_t) {
    switch (which) {
    case PC_EXIT: s_shop.WriteBack(), paintShopLeave(); break;
    case PC_SAVE: s_shop.WriteBack(), paintShopSave(); break;
    case PC_NEXT: s_shop.WriteBack(), paintShopNextCar(); break;
    case PC_PREVIOUS: s_shop.WriteBack(), paintShopPreviousCar(); break;
    case PC_UNDO: s_shop.Undo(); break;
    case PC_UNDERBODY: paintShopRequest(PAINT_NEXT_UNDERBODY); break;
    case PC_DETAIL: paintShopRequest(PAINT_NEXT_DETAIL); break;
    case PC_EYE_ON:
        if (s_shop.area) s_shop.area->SetTool(s_shop.eyeTool);
        break;
    case PC_EYE_OFF:
        if (s_shop.area) s_shop.area->SetTool(s_shop.colourTool);
        break;
    default: break;
    }
}

// User data: suit * 4 + 0 for the suit's shading, + 1..3 for its colour a, b or c.
void onSuit(Workspace*, Widget*, intptr_t data, int32_t) {
    const int32_t suit = int32_t(data / 4), which = int32_t(data % 4);
    if (which == 0) {
        s_shop.Shade({{pitSuitNumber(suit, 0)}, {pitSuitNumber(suit, 1)}, {pitSuitNumber(suit, 2)}},
                     "Gradient is too small");
        return;
    }
    s_shop.PaintNumber(pitSuitNumber(suit, which - 1));
}

#define SUIT_ACTIONS(n)                                                                            \
    {"suit" #n, ACT_ACTIVATE, onSuit, (n) * 4}, {"suit" #n "a", ACT_ACTIVATE, onSuit, (n) * 4 + 1}, \
        {"suit" #n "b", ACT_ACTIVATE, onSuit, (n) * 4 + 2},                                        \
        {"suit" #n "c", ACT_ACTIVATE, onSuit, (n) * 4 + 3}

constexpr ActionEntry kActions[] = {
    {"exit", ACT_ACTIVATE, onButton, PC_EXIT},
    {"btnSave", ACT_ACTIVATE, onButton, PC_SAVE},
    {"btnTeamRight", ACT_ACTIVATE, onButton, PC_NEXT},
    {"btnTeamLeft", ACT_ACTIVATE, onButton, PC_PREVIOUS},
    {"undo", ACT_ACTIVATE, onButton, PC_UNDO},
    {"underbody", ACT_ACTIVATE, onButton, PC_UNDERBODY},
    {"detail", ACT_ACTIVATE, onButton, PC_DETAIL},
    {"eye", ACT_BUTTON_PRESSED, onButton, PC_EYE_ON},
    {"eye", ACT_BUTTON_RELEASED, onButton, PC_EYE_OFF},
    SUIT_ACTIONS(1),
    SUIT_ACTIONS(2),
    SUIT_ACTIONS(3),
    SUIT_ACTIONS(4),
    SUIT_ACTIONS(5),
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_descriptor = {"pitcrew.win", nullptr,     kActions,    "pitcrew.lyt",
                                 nullptr,       openPitcrew, closePitcrew};

} // namespace

RecolourShop* pitcrewShop(void) {
    return &s_shop;
}

const ActionEntry* paintPitcrewActions(void) {
    return kActions;
}

bool PitcrewBegin(void) {
    s_shop.Reset();
    return s_shop.Begin();
}

void PitcrewEnd(void) {
    s_shop.End();
}

void PitcrewShop(void) {
    s_shop.Run(&s_descriptor, "Unable to create PitcrewShop dialog");
}
