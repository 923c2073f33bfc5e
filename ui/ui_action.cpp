// Action tables: bindings of handlers to a record by action code, kept as a binary search
// tree per record; equal codes chain through the right child, the latest binding first.
#include "ui/ui_local.h"

namespace {

// More bindings of one code on one record than any screen makes.
enum { MAX_CHAIN = 64 };

} // namespace

bool actionBind(LayoutRecord* records, const ActionEntry* entry) {
    if (!entry || !entry->name) return false;
    LayoutRecord* r = layoutFindRecord(records, entry->name);
    if (!r) {
        DebugPrintf("Can not add action to nonexistent widget (%s)\n", entry->name);
        return false;
    }
    ActionNode* node = new (std::nothrow)
        ActionNode{entry->code, entry->userData, entry->handler, nullptr, nullptr};
    if (!node) {
        uiError("Unable to allocate callnode");
        return false;
    }
    ActionNode** link = &r->actions;
    while (*link) {
        ActionNode* at = *link;
        if (entry->code < at->code) {
            link = &at->left;
        } else if (entry->code > at->code) {
            link = &at->right;
        } else {
            // The new binding takes the old one's place and runs first.
            node->left = at->left;
            node->right = at;
            at->left = nullptr;
            break;
        }
    }
    *link = node;
    return true;
}

void actionFire(Workspace* ws, LayoutRecord* record, int32_t code, int32_t value) {
    if (!record) return;
    // The handlers are gathered first: one of them may take the layout down.
    struct Call {
        ActionHandler handler;
        intptr_t userData;
    } calls[MAX_CHAIN];
    int32_t n = 0;
    ActionNode* at = record->actions;
    while (at && at->code != code) at = code < at->code ? at->left : at->right;
    for (; at && at->code == code && n < MAX_CHAIN; at = at->right)
        calls[n++] = {at->handler, at->userData};
    Widget* widget = record->widget;
    for (int32_t i = 0; i < n; ++i)
        if (calls[i].handler) calls[i].handler(ws, widget, calls[i].userData, value);
}

void actionFreeTree(ActionNode* root) {
    if (!root) return;
    actionFreeTree(root->left);
    actionFreeTree(root->right);
    delete root;
}
