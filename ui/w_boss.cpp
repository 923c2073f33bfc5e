// Group controllers: widgets without a sprite that build, enable, hide and show a run of
// member widgets and hear some of their actions through relays.
#include "ui/w_local.h"

namespace {

// One handler per relayed code, so that the member action learns which action it hears.
template <int32_t Code> void relayed(Workspace* ws, Widget* member, intptr_t boss, int32_t value) {
    // Undoes the cast made in Relay, where the group's address was bound as the handler's data.
    if (Boss* b = reinterpret_cast<Boss*>(boss)) b->MemberAction(ws, member, Code, value);
}

// A handler's code is fixed when it is compiled, so the run-time code has to be mapped to one
// here. A code without a case gives null, and Relay then returns false.
ActionHandler relayFor(int32_t code) {
    switch (code) {
    case ACT_ACTIVATE: return relayed<ACT_ACTIVATE>;
    case ACT_FOCUS_LOST: return relayed<ACT_FOCUS_LOST>;
    case ACT_PASSIVE_CLICKED: return relayed<ACT_PASSIVE_CLICKED>;
    case ACT_BUTTON_PRESSED: return relayed<ACT_BUTTON_PRESSED>;
    case ACT_BUTTON_SET: return relayed<ACT_BUTTON_SET>;
    case ACT_BUTTON_RELEASED: return relayed<ACT_BUTTON_RELEASED>;
    case ACT_LIST_SELECTED: return relayed<ACT_LIST_SELECTED>;
    case ACT_LIST_SET: return relayed<ACT_LIST_SET>;
    default: return nullptr;
    }
}

} // namespace

Boss::Boss(LayoutRecord* r) : Widget(r) {}

// Members are widgets of the same layout, taken down on their own (before their group, as
// the layout goes from its last record to its first): the group only forgets them.
Boss::~Boss() {
    memberCount = 0;
}

// Members are appended, so hiring order gives the index that MemberIndex returns and SetSelection
// takes. A full group refuses the widget before changing anything in it.
bool Boss::Hire(Widget* m) {
    if (!m) return false;
    if (memberCount >= BOSS_MAX_MEMBERS) {
        _Error("Too many members in group (%s)\n", Name());
        return false;
    }
    m->group = this;
    members[memberCount++] = m;
    return true;
}

// Has the group hear one action of a member: the handler is bound under the member's name with the
// group as its data. Needs a member with a record and a code that relayFor knows.
bool Boss::Relay(Widget* m, int32_t code) {
    ActionHandler h = relayFor(code);
    if (!m || !m->record || !h) return false;
    // The member's own record comes first in a search from it.
    ActionEntry e{m->record->Name(), code, h, reinterpret_cast<intptr_t>(this)};
    return actionBind(m->record, &e);
}

bool Boss::IsMember(const Widget* w) const {
    return MemberIndex(w) >= 0;
}

int32_t Boss::MemberIndex(const Widget* w) const {
    for (int32_t i = 0; i < memberCount; ++i)
        if (members[i] == w) return i;
    return -1;
}

// An empty group counts as attached. A member's owner is set when it is added to a workspace and
// cleared when it is removed.
bool Boss::AllAttached() const {
    for (int32_t i = 0; i < memberCount; ++i)
        if (!members[i]->owner) return false;
    return true;
}

void Boss::Enable() {
    enabled = 1;
    for (int32_t i = 0; i < memberCount; ++i) members[i]->Enable();
}

void Boss::Disable() {
    enabled = 0;
    for (int32_t i = 0; i < memberCount; ++i) members[i]->Disable();
}

// Off the UI thread the members are not touched and the call goes to Widget::Hide alone; they are
// hidden when this runs on the UI thread.
void Boss::Hide() {
    if (!uiOnMainThread()) {
        Widget::Hide();
        return;
    }
    HideNow();
    for (int32_t i = 0; i < memberCount; ++i) members[i]->Hide();
}

// Follows the same thread rule as Hide, and shows the group itself before its members.
void Boss::Show() {
    if (!uiOnMainThread()) {
        Widget::Show();
        return;
    }
    ShowNow();
    for (int32_t i = 0; i < memberCount; ++i) members[i]->Show();
}

// On entry the cursor is on the group's own record; on return it is on the last record used, not
// the one after. A group at index 4 whose members are records 5 and 6 builds both and leaves the
// index at 6.
void wBuildMembers(Boss* boss, LayoutCursor* c, BossCheckFn check, BossAcceptFn accept) {
    const int16_t group = boss->record->Group();
    // Looks one record ahead without stepping, so the first record outside the group is left for
    // the caller. The bound is tested before the record is read.
    while (c->index + 1 < c->count && c->records[c->index + 1].Member() == group) {
        ++c->index;
        LayoutRecord* r = c->Current();
        // A refused record ends the run, with the cursor already on it.
        if (check && !check(boss, r)) return;
        Widget* w = widgetCreate(c);
        if (!w) {
            uiError("failed constructing widget!");
            return;
        }
        if (accept) accept(boss, w);
    }
}

// ---- SimpleBoss ----

SimpleBoss::SimpleBoss(LayoutCursor* c) : Boss(c->Current()) {
    wBuildMembers(this, c, nullptr, [](Boss* b, Widget* w) { return b->Hire(w); });
}

// SimpleBoss binds no relays of its own, so a call here is unexpected and is only reported.
void SimpleBoss::MemberAction(Workspace*, Widget*, int32_t, int32_t) {
    uiError("SimpleBoss::real_action_cb -- huh?");
}

// ---- RadioBoss ----

RadioBoss::RadioBoss(LayoutCursor* c) : Boss(c->Current()) {
    wBuildMembers(
        this, c,
        [](Boss*, LayoutRecord* r) {
            const uint8_t t = r->Type();
            // Members are later cast to Button, so a record of another kind must never become a
            // member. Plain text buttons are refused as well.
            if (t == WT_BITMAP_BUTTON || t == WT_MIXED_BUTTON || t == WT_EXPANDABLE_BUTTON)
                return true;
            _Error("non-checkbutton widget in radiogroup (%s)\n", r->Name());
            return false;
        },
        [](Boss* b, Widget* w) { return b->Hire(w); });
}

bool RadioBoss::Hire(Widget* m) {
    if (!Boss::Hire(m)) return false;
    // Lets the group hear each press, by pointer, key or code, since they all fire ACT_BUTTON_SET.
    Relay(m, ACT_BUTTON_SET);
    return true;
}

// SetPressed fires ACT_BUTTON_SET, which returns through the relay to MemberAction, where the
// index is stored and the change announced. An index out of range changes nothing and gives 0.
int32_t RadioBoss::SetSelection(int32_t n) {
    if (n < 0 || n >= memberCount) {
        uiError("RadioBoss::SetSelection - N out of range!");
        return 0;
    }
    // Releases member n too; otherwise SetPressed would find it pressed already, return 0 and
    // announce nothing.
    for (int32_t i = 0; i < memberCount; ++i) static_cast<Button*>(members[i])->Release();
    return static_cast<Button*>(members[n])->SetPressed();
}

void RadioBoss::MemberAction(Workspace*, Widget* member, int32_t code, int32_t) {
    if (code != ACT_BUTTON_SET) return;
    if (!IsMember(member)) {
        uiError("RadioBoss received action for unmanaged widget");
        return;
    }
    for (int32_t i = 0; i < memberCount; ++i) {
        Widget* m = members[i];
        if (m == member) {
            // Stored before the action fires, so its handler sees the new index. The value sent
            // comes from the member's own record.
            pressed = i;
            FireAction(ACT_RADIO_CHANGED, m->record->I32(LR_VALUE346));
        } else {
            // Does nothing for a button that is already up. The release action it may fire is not
            // relayed to this group, so it does not come back here.
            static_cast<Button*>(m)->Release();
        }
    }
}
