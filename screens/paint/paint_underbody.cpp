// The underbody shop: the parts of the car the body texture does not cover, drawn flat from
// the model's colour numbers through the car's colour pairs; a click gives a part the paint
// colour, and the autoshade buttons shade a group of parts along one ramp.
#include "screens/paint/paint_local.h"

#include "core/core_math.h"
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

// The painted car at the world's origin, drawn from the orbit camera. Without decals it is
// drawn without its body texture, in its plain colours: the texture's render class also
// holds the whole car, so masking the class would hide the car itself.
class OrbitCarView : public DriverCarView {
public:
    void Draw(int32_t argument) override {
        CarModel* m = driver ? driver->GetCarObject() : nullptr;
        ObjMATERIAL* texture = !decals && m ? m->texture : nullptr;
        const uint16_t flags = texture ? texture->materialFlags : 0;
        Mip* mip = texture ? mipGetCurrent() : nullptr;
        if (texture) {
            texture->materialFlags = uint16_t(flags & ~1u);
            mipSetCurrent(nullptr);
        }
        viewPushMatrix(camera->position[0], camera->position[1], camera->position[2],
                       camera->angles[0], camera->angles[1], camera->angles[2]);
        DriverCarView::Draw(argument);
        viewPopMatrix();
        if (texture) {
            texture->materialFlags = flags;
            mipSetCurrent(mip);
        }
    }
    const OrbitCamera* camera = nullptr;
    bool decals = true;
};

// The preview's state lasts over openings and car changes: the camera, whether it turns by
// itself and whether decals are drawn.
struct Preview {
    CDriver driver;
    OrbitCarView view;
    OrbitCamera camera;
    const int32_t placement[6] = {0, 0, 0, 0, 0, 0};
    Widget* art = nullptr;
    Workspace* dialog = nullptr;
    bool rotating = false;
    WmIdleFn previousIdle = nullptr;
};
Preview* s_preview = nullptr;

// The tyre colours, as the car's hubs are numbered, and the picture of each.
const char* const kTyreNames[10] = {"Black",      "Blue Green", "Dark Blue", "Gold",  "Gray",
                                    "Light Blue", "Red",        "Silver",    "White", "Yellow"};
const char* const kTyreArts[10] = {"tire_Blck", "tire_Cyan", "tire_DkBl", "tire_Gold", "tire_DkGy",
                                   "tire_LtBl", "tire_DkRd", "tire_DkSi", "tire_Whit", "tire_DkYl"};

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
        s_preview->camera.yaw += 1u << 24;
        s_preview->camera.Place();
        redrawPreview();
    }
}

SpinControl* spin(const char* name) {
    Widget* w = nullptr;
    if (!s_preview || !s_preview->dialog || !s_preview->dialog->GetSpinControl(&w, name))
        return nullptr;
    return static_cast<SpinControl*>(w);
}

// A value into a spin control, its field written even when the value is already there.
void spinShow(SpinControl* c, int32_t value) {
    if (!c) return;
    c->SetValue(value);
    c->Clamp();
}

// The three spin controls show the camera: yaw's top byte, pitch in steps of 2^22 and the
// zoom offset in steps of 256.
void previewShowCamera() {
    const OrbitCamera& c = s_preview->camera;
    SpinControl* rotate = spin("rotate");
    SpinControl* tilt = spin("tilt");
    SpinControl* zoom = spin("zoom");
    if (!rotate || !tilt) _Error("Couldn't find rotate slider\n");
    if (!zoom) _Error("Couldn't find zoom slider\n");
    spinShow(rotate, int32_t(c.yaw >> 24));
    spinShow(tilt, int32_t((c.pitch >> 22) & 0xFF));
    spinShow(zoom, (c.offset / 256) & 0xFF);
}

void previewSetDecals(bool on) {
    s_preview->view.decals = on;
    redrawPreview();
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
    p->dialog = ws;
    p->view.placement = p->placement;
    p->view.camera = &p->camera;
    p->view.driver = &p->driver;
    p->view.damage = 0;
    p->view.drawFlag = 1;
    TrackSprite* v = static_cast<TrackArt*>(p->art)->View();
    v->SetCallback(&p->view, 1);
    v->SetCenter(0, 0);
    for (int32_t& w : v->userWords) w = 0;
    v->stale = 1;
    const ScreenMode* mode = g_rasterProcs.screenCurrentMode ? screenCurrentMode() : nullptr;
    v->SetScale(mode && mode->word12 > 0 ? mode->word12 : 100);
    Widget* b = nullptr;
    if (!ws->GetButton(&b, "rotation")) {
        _Error("Couldn't find rotation\n");
    } else if (p->rotating) {
        static_cast<Button*>(b)->Press();
    }
    if (!ws->GetButton(&b, "decals")) {
        _Error("Couldn't find decals\n");
    } else {
        static_cast<Button*>(b)->Press();
        if (!p->view.decals) static_cast<Button*>(b)->Release();
    }
    previewShowCamera();
    if (SpinControl* rotate = spin("rotate"); rotate && p->rotating) rotate->Disable();
    p->camera.Place();
    redrawPreview();
}

void previewClose() {
    Preview* p = s_preview;
    if (!p) return;
    if (p->art && p->art->sprite) static_cast<TrackArt*>(p->art)->View()->SetCallback(nullptr, 0);
    p->art = nullptr;
    p->dialog = nullptr;
    p->driver.SetCarObject(nullptr, false);
}

// The rotate, tilt and zoom controls move the camera.
void onCamera(Workspace*, Widget*, intptr_t which, int32_t value) {
    if (!s_preview) return;
    OrbitCamera& c = s_preview->camera;
    const uint32_t v = uint32_t(value) & 0xFF;
    if (which == 0) c.yaw = v << 24;
    if (which == 1) c.pitch = v << 22;
    if (which == 2) c.offset = int32_t(v) * 256;
    c.Place();
    redrawPreview();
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
        s_shop.swatches = {
            {"as_region1", 1}, {"as_region2", 8}, {"as_region3", 23}, {"as_region4", 12}};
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
    UB_DECALS_ON,
    UB_DECALS_OFF,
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
        if (!s_preview) break;
        s_preview->rotating = which == UB_ROTATE_ON;
        // Turning by itself, the car takes the rotate control out of the player's hands.
        if (SpinControl* rotate = spin("rotate")) {
            if (s_preview->rotating) {
                rotate->Disable();
            } else {
                rotate->Enable();
                spinShow(rotate, int32_t(s_preview->camera.yaw >> 24));
            }
        }
        break;
    case UB_DECALS_ON:
    case UB_DECALS_OFF:
        if (s_preview) previewSetDecals(which == UB_DECALS_ON);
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
    {"decals", ACT_BUTTON_PRESSED, onButton, UB_DECALS_ON},
    {"decals", ACT_BUTTON_RELEASED, onButton, UB_DECALS_OFF},
    {"rotate", ACT_SCROLL_CHANGED, onCamera, 0},
    {"tilt", ACT_SCROLL_CHANGED, onCamera, 1},
    {"zoom", ACT_SCROLL_CHANGED, onCamera, 2},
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

ScreenDescriptor s_sup = {"ubod_sup.win", nullptr,       kActions,      "ubod_sup.lyt",
                          nullptr,        openUnderbody, closeUnderbody};
ScreenDescriptor s_tor = {"ubod_tor.win", nullptr,       kActions,      "ubod_tor.lyt",
                          nullptr,        openUnderbody, closeUnderbody};

} // namespace

void OrbitCamera::Place() {
    // The distances are half as long again as the controls give them: our cars fill the
    // view from there as the driver information shows them.
    const int64_t d = (0x1D000 - int64_t(offset)) * 3 / 2;
    const int64_t flat = (d * fixCos(pitch)) >> 30;
    position[0] = int32_t((flat * fixCos(yaw)) >> 30);
    position[1] = int32_t((flat * fixSin(yaw)) >> 30);
    position[2] = int32_t((d * fixSin(pitch)) >> 30);
    angles[0] = yaw + 0x80000000u;
    angles[1] = 0u - pitch;
    angles[2] = 0;
}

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
    s_preview->camera.Place();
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
