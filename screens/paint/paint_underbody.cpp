// The underbody shop: the parts of the car the body texture does not cover, drawn flat from
// the model's colour numbers through the car's colour pairs; a click gives a part the paint
// colour, and the autoshade buttons shade a group of parts along one ramp.
#include "screens/paint/paint_local.h"

#include "app/app.h"

namespace {

class UnderbodyState : public RecolourShop {
public:
    bool Accepts(int32_t n) const override { return n >= 0 && n <= 35; }
    void WriteBack() override {
        uint8_t pairs[PAINT_PAIRS][2];
        if (!paintPairsGet(pairs)) return;
        underbodyMapApply(map, pairs);
        if (!paintPairsSet(pairs)) _Error("Couldn't set colors\n");
    }
};
UnderbodyState s_shop;

uint8_t openUnderbody(Workspace* ws) {
    uint8_t pairs[PAINT_PAIRS][2];
    if (!paintPairsGet(pairs)) {
        _Error("Couldn't get colors\n");
        return 0;
    }
    underbodyMapBuild(pairs, s_shop.map);
    // The torino's regions 3 and 4 are empty: their swatches show nothing of it.
    if (g_paintCarType == 3)
        s_shop.swatches = {{"as_region1", 1}, {"as_region2", 8}};
    else
        s_shop.swatches = {{"as_region1", 1}, {"as_region2", 8}, {"as_region3", 23},
                           {"as_region4", 12}};
    static const int32_t kSwatch[2][4] = {{512, 301, 526, 315}, {636, 374, 654, 392}};
    if (!s_shop.OpenCommon(ws, kSwatch, 1)) {
        _Error("Unable to create color sprites\n");
        s_shop.CloseCommon(ws);
        return 0;
    }
    return 1;
}

void closeUnderbody(Workspace* ws) {
    s_shop.CloseCommon(ws);
}

enum {
    UB_EXIT,
    UB_SAVE,
    UB_NEXT,
    UB_PREVIOUS,
    UB_UNDO,
    UB_SUIT,
    UB_DETAIL,
    UB_EYE_ON,
    UB_EYE_OFF,
};

void onButton(Workspace*, Widget*, intptr_t which, int32_t) {
    switch (which) {
    case UB_EXIT: paintShopLeave(); break;
    case UB_SAVE: paintShopSave(); break;
    case UB_NEXT: paintShopNextCar(); break;
    case UB_PREVIOUS: paintShopPreviousCar(); break;
    case UB_UNDO: s_shop.Undo(); break;
    case UB_SUIT: paintShopRequest(PAINT_NEXT_PITCREW); break;
    case UB_DETAIL: paintShopRequest(PAINT_NEXT_DETAIL); break;
    case UB_EYE_ON:
        if (s_shop.area) s_shop.area->SetTool(s_shop.eyeTool);
        break;
    case UB_EYE_OFF:
        if (s_shop.area) s_shop.area->SetTool(s_shop.colourTool);
        break;
    default: break;
    }
}

void onRegion(Workspace*, Widget*, intptr_t region, int32_t) {
    s_shop.Shade(underbodyRegion(g_paintCarType, int32_t(region)),
                 "Gradient is too small--single shading");
}

constexpr ActionEntry kActions[] = {
    {"exit", ACT_ACTIVATE, onButton, UB_EXIT},
    {"btnSave", ACT_ACTIVATE, onButton, UB_SAVE},
    {"btnCarRight", ACT_ACTIVATE, onButton, UB_NEXT},
    {"btnCarLeft", ACT_ACTIVATE, onButton, UB_PREVIOUS},
    {"undo", ACT_ACTIVATE, onButton, UB_UNDO},
    {"suit", ACT_ACTIVATE, onButton, UB_SUIT},
    {"detail", ACT_ACTIVATE, onButton, UB_DETAIL},
    {"eye", ACT_BUTTON_PRESSED, onButton, UB_EYE_ON},
    {"eye", ACT_BUTTON_RELEASED, onButton, UB_EYE_OFF},
    {"as_region1", ACT_ACTIVATE, onRegion, 1},
    {"as_region2", ACT_ACTIVATE, onRegion, 2},
    {"as_region3", ACT_ACTIVATE, onRegion, 3},
    {"as_region4", ACT_ACTIVATE, onRegion, 4},
    {"as_region5", ACT_ACTIVATE, onRegion, 5},
    {"as_region1i", ACT_ACTIVATE, onRegion, 1},
    {"as_region2i", ACT_ACTIVATE, onRegion, 2},
    {"as_region3i", ACT_ACTIVATE, onRegion, 3},
    {"as_region4i", ACT_ACTIVATE, onRegion, 4},
    {"as_region5i", ACT_ACTIVATE, onRegion, 5},
    {nullptr, 0, nullptr, 0},
};

ScreenDescriptor s_sup = {"ubod_sup.win", nullptr,       kActions,       "ubod_sup.lyt",
                          nullptr,        openUnderbody, closeUnderbody};
ScreenDescriptor s_tor = {"ubod_tor.win", nullptr,       kActions,       "ubod_tor.lyt",
                          nullptr,        openUnderbody, closeUnderbody};

} // namespace

RecolourShop* underbodyShop(void) {
    return &s_shop;
}

const ActionEntry* paintUnderbodyActions(void) {
    return kActions;
}

bool UnderbodyBegin(void) {
    s_shop.colourToolFailure = "Couldn't create color_tool";
    return s_shop.Begin();
}

void UnderbodyEnd(void) {
    s_shop.End();
}

void UnderbodyShop(void) {
    s_shop.Run(g_paintCarType == 3 ? &s_tor : &s_sup, "Unable to create UnderbodyShop dialog");
}
