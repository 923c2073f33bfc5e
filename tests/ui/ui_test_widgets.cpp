/*
 * Boxes that turn each key, mouse, tick, focus and pointer change they receive into a line of one
 * shared log, so tests can check delivery and its order by comparing strings. A TestKinds object
 * puts makeBox into the widget factory for the given type codes and keeps the former makers, which
 * its destructor puts back. Records of those types must therefore be built while that object
 * lives.
 */
#include "tests/ui/ui_test_widgets.h"

TestLog& testLog() {
    static TestLog log;
    return log;
}

TestBox::TestBox(LayoutRecord* r) : Widget(r) {
    enabled = 1;
    sprite = new RectSprite(r->X(), r->Y(), r->Width(), r->Height(), (uint32_t)r->I32(LR_VALUE174));
}

int32_t TestBox::HandleEvent(UiEvent* e) {
    std::string n = Name();
    switch (e->Type()) {
    case UI_EVENT_KEY: {
        const std::string keys = record->Text(LR_TEXT207);
        // "*" counts as a wildcard only when it is the whole text; an empty text refuses every
        // key.
        bool take = keys == "*" || keys.find((char)e->KeyCode()) != std::string::npos;
        testLog().Add(n + ":key " + std::string(1, (char)e->KeyCode()) + (take ? "" : " no"));
        return take ? UI_HANDLED : UI_NOT_HANDLED;
    }
    case UI_EVENT_MOUSE:
        testLog().Add(n + ":mouse " + std::to_string(e->X()) + "," + std::to_string(e->Y()) + " " +
                      std::to_string(e->Flags()));
        // The action fires after the log line is written, so anything it logs comes later.
        if (e->Flags() & UI_MOUSE_LEFT_UP) FireAction(ACT_ACTIVATE, 0);
        return UI_HANDLED;
    case UI_EVENT_TICK: testLog().Add(n + ":tick"); return UI_HANDLED;
    default: return UI_NOT_HANDLED;
    }
}

void TestBox::FocusGained() {
    Widget::FocusGained();
    testLog().Add(std::string(Name()) + ":focus");
}

void TestBox::FocusLost(Widget* newFocus) {
    Widget::FocusLost(newFocus);
    testLog().Add(std::string(Name()) + ":unfocus");
}

void TestBox::PointerEnters() {
    Widget::PointerEnters();
    testLog().Add(std::string(Name()) + ":enter");
}

void TestBox::PointerLeaves() {
    Widget::PointerLeaves();
    testLog().Add(std::string(Name()) + ":leave");
}

namespace {
Widget* makeBox(LayoutCursor* c) {
    return new TestBox(c->Current());
}
} // namespace

TestKinds::TestKinds(std::vector<int32_t> codes) {
    for (int32_t c : codes) saved.push_back({c, widgetSetMaker(c, makeBox)});
}

TestKinds::~TestKinds() {
    for (auto& s : saved) widgetSetMaker(s.first, s.second);
}
