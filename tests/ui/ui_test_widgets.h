// Widget kinds for the UI tests, installed in the factory in place of kinds built elsewhere:
// a box that records what reaches it, and a group that builds its members.
#ifndef TESTS_UI_UI_TEST_WIDGETS_H
#define TESTS_UI_UI_TEST_WIDGETS_H

#include <string>
#include <vector>

#include "ui/ui_local.h"

struct TestLog {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    void Clear() { lines.clear(); }
};
TestLog& testLog();

// A filled box (colour from the record's value at 174) that answers keys named in its text
// at 207 ("*" for every key) and logs events, focus and pointer changes as "<name>:<what>".
class TestBox : public Widget {
public:
    explicit TestBox(LayoutRecord* r);
    int32_t HandleEvent(UiEvent* e) override;
    void FocusGained() override;
    void FocusLost(Widget* newFocus) override;
    void PointerEnters() override;
    void PointerLeaves() override;
    bool MoveFocusBackAfterKey() override { return moveBack; }
    bool DropFocusAfterKey() override { return drop; }
    bool moveBack = false;
    bool drop = false;
};

// Installs TestBox for the given type codes; returns the makers it replaced.
struct TestKinds {
    explicit TestKinds(std::vector<int32_t> codes);
    ~TestKinds();
    std::vector<std::pair<int32_t, WidgetMaker>> saved;
};

#endif
