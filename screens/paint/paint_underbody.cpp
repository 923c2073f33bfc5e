// The underbody shop: the parts of the car the body texture does not cover, drawn flat from
// the model's colour numbers through the car's colour pairs; a click gives a part the paint
// colour, and the autoshade buttons shade a group of parts along one ramp.
#include "screens/paint/paint_local.h"

#include "app/app.h"
#include "screens/screens_find.h"
#include "screens/screens_local.h"
#include "sim/data/data.h"

#include <new>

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

// The car's 3D view: the painted car as the driver information shows it, turning while the
// rotation button is down. The turn and the button's state last over openings.
struct Preview {
    CDriver driver;
    DriverCarView view;
    int32_t placement[6] = {178800, -9000, -76200, int32_t(0x65B05B05), 0x093E93E9, 0x04444444};
    Widget* art = nullptr;
    bool rotating = false;
    WmIdleFn previousIdle = nullptr;
};
Preview* s_preview = nullptr;

// The tyre colours, as the car's hubs are numbered, and the picture of each.
const char* const kTyreNames[10] = {"Black", "Blue Green", "Dark Blue",  "Gold",  "Gray",
                                    "Light Blue", "Red", "Silver", "White", "Yellow"};
const char* const kTyreArts[10] = {"tire_Blck", "tire_Cyan", "tire_DkBl", "tire_Gold",
                                   "tire_DkGy", "tire_LtBl", "tire_DkRd", "tire_DkSi",
                                   "tire_Whit", "tire_DkYl"};

// Of the ten tyre pictures the one of the car's tyre colour is shown.
void showTyre(Workspace* ws) {
    for (int32_t i = 0; i < 10 && ws; ++i) {
        Widget* art = nullptr;
        if (ws->GetStampArt(&art, kTyreArts[i])) widgetSetShown(art, i == g_paintTyre);
    }
}

void redrawPreview() {
    if (s_preview && s_preview->art) s_preview->art->Redraw();
}

void previewIdle() {
    if (!s_preview) return;
    if (s_preview->previousIdle) s_preview->previousIdle();
    if (s_preview->rotating) {
        s_preview->placement[3] = int32_t(uint32_t(s_preview->placement[3]) + (1u << 24));
        redrawPreview();
    }
}

void previewOpen(Workspace* ws) {
    Preview* p = s_preview;
    if (!p || !ws->GetTrackArt(&p->art, "car_art") || !p->art->sprite) {
        _Error("Couldn't find car_art\n");
        if (p) p->art = nullptr;
        return;
    }
    // The wheels and hubs are the class body's of the car's own chassis (the long-track one).
    p->driver.SetCarChassis(g_paintCarType == 3 ? 2 : 0);
    p->driver.SetCarObject(g_car.model, true);
    p->driver.SetHubSelect(g_paintTyre);
    p->view.placement = p->placement;
    p->view.driver = &p->driver;
    p->view.damage = 0;
    p->view.drawFlag = 1;
    TrackSprite* v = static_cast<TrackArt*>(p->art)->View();
    v->SetCallback(&p->view, 1);
    v->SetCenter(0, -150);
    for (int32_t& w : v->userWords) w = 0;
    v->stale = 1;
    // Framed as the driver information frames it.
    const ScreenMode* mode = g_rasterProcs.screenCurrentMode ? screenCurrentMode() : nullptr;
    v->SetScale(mode && mode->word12 > 0 ? mode->word12 : 100);
    Widget* b = nullptr;
    if (ws->GetButton(&b, "rotation") && p->rotating) static_cast<Button*>(b)->Press();
    redrawPreview();
}

void previewClose() {
    Preview* p = s_preview;
    if (!p) return;
    if (p->art && p->art->sprite) static_cast<TrackArt*>(p->art)->View()->SetCallback(nullptr, 0);
    p->art = nullptr;
    p->driver.SetCarObject(nullptr, false);
}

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
    previewOpen(ws);
    Widget* list = nullptr;
    if (ws->GetScrollList(&list, "sclTireColor")) {
        ScrollList* l = static_cast<ScrollList*>(list);
        l->Clear();
        for (const char* name : kTyreNames) l->AddString(name);
        l->SetSelection(g_paintTyre);
    } else {
        _Error("Couldn't find tire color scroll list\n");
    }
    showTyre(ws);
    return 1;
}

void closeUnderbody(Workspace* ws) {
    previewClose();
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
    UB_ROTATE_ON,
    UB_ROTATE_OFF,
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
    case UB_ROTATE_ON:
    case UB_ROTATE_OFF:
        if (s_preview) s_preview->rotating = which == UB_ROTATE_ON;
        break;
    default: break;
    }
}

void onTyre(Workspace* ws, Widget*, intptr_t, int32_t value) {
    // A line outside the list changes nothing.
    if (value < 0 || value > 9 || value == g_paintTyre) return;
    g_paintTyre = value;
    g_paint.modified = true;
    showTyre(ws);
    if (s_preview) s_preview->driver.SetHubSelect(value);
    redrawPreview();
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
    {"ddnTireColor", ACT_LIST_SELECTED, onTyre, 0},
    {"rotation", ACT_BUTTON_PRESSED, onButton, UB_ROTATE_ON},
    {"rotation", ACT_BUTTON_RELEASED, onButton, UB_ROTATE_OFF},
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
    s_preview = new (std::nothrow) Preview;
    if (!s_preview) {
        _Error("Couldn't alloc xform\n");
        return false;
    }
    s_preview->driver.Clear();
    if (s_shop.Begin()) return true;
    UnderbodyEnd();
    return false;
}

void UnderbodyEnd(void) {
    s_shop.End();
    delete s_preview;
    s_preview = nullptr;
}

void UnderbodyShop(void) {
    if (s_preview) {
        s_preview->previousIdle = wmGetIdleCallback();
        wmSetIdleCallback(previewIdle);
    }
    s_shop.Run(g_paintCarType == 3 ? &s_tor : &s_sup, "Unable to create UnderbodyShop dialog");
    if (s_preview) wmSetIdleCallback(s_preview->previousIdle);
}
