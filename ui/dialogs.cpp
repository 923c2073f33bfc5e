// The standard dialogs: made once from their own window descriptions and layouts, run
// modally by one call each, with the game lock released while they are shown.
#include "ui/dialogs_local.h"

#include <cstring>

#include "core/core_lock.h"
#include "core/core_text.h"

namespace {

// Keeps one prebuilt instance of each standard dialog in a shared state object and runs it modally
// on request. dialogsBegin() makes the standard set and dialogsEnd() deletes it, while the replay
// set can be made and dropped separately in between. A box call makes its holder current, gives up
// the game lock and runs the window loop; a button's action stores its code in the current holder
// and ends the loop, and the call returns that code. Holders nest, so a question asked over a file
// dialog hands back to that dialog when it closes.
StandardDialogs g_dialogs;
// When true, dialogsBegin() carries on past a dialog it cannot make and leaves its pointer null;
// the box functions test for that.
bool g_optional = false;

enum { MSG_OK = 687, MSG_YES = 692 };

// The result sits in the entry's last field and comes back as the result argument of
// dialogButtonAction(). Each table ends with an empty entry.
#define BUTTON_ACTION(name, result)                                                                \
    { name, ACT_ACTIVATE, dialogButtonAction, result }

const ActionEntry kErrorActions[] = {BUTTON_ACTION("okbutton", DLG_OK), {}};
const ActionEntry kOkCancelActions[] = {
    BUTTON_ACTION("okbutton", DLG_OK), BUTTON_ACTION("cancelbutton", DLG_CANCEL), {}};
// Yes reports DLG_OK, so callers of the three-button box compare with DLG_OK for yes and DLG_NO
// for no.
const ActionEntry kYesNoCancelActions[] = {BUTTON_ACTION("yesbutton", DLG_OK),
                                           BUTTON_ACTION("cancelbutton", DLG_CANCEL),
                                           BUTTON_ACTION("nobutton", DLG_NO),
                                           {}};
const ActionEntry kCancelActions[] = {BUTTON_ACTION("cancelbutton", DLG_CANCEL), {}};

#undef BUTTON_ACTION

Button* findButton(Dialog* d, const char* name) {
    Widget* w = nullptr;
    return d->GetButton(&w, name) ? static_cast<Button*>(w) : nullptr;
}

// The values index the actions table in makeMessage(), so both must keep the same order.
enum MessageKind { KIND_ERROR, KIND_OK_CANCEL, KIND_YES_NO_CANCEL, KIND_CANCEL };

// Returns a holder only when the window loaded and every widget its kind needs was found;
// otherwise the half-made holder is deleted, which closes its window, and the result is null. The
// caller owns the holder.
MessageHolder* makeMessage(const char* win, const char* lyt, MessageKind kind) {
    static const ActionEntry* const actions[] = {kErrorActions, kOkCancelActions,
                                                 kYesNoCancelActions, kCancelActions};
    MessageHolder* h = new (std::nothrow) MessageHolder;
    if (!h) return nullptr;
    if (!h->Make(win, lyt, actions[kind])) {
        delete h;
        return nullptr;
    }
    Dialog* d = h->dialog;
    Widget* w = nullptr;
    if (d->GetTextEditor(&w, "msgedit")) h->edit = static_cast<TextEditor*>(w);
    bool found = h->edit && h->edit->sprite;
    switch (kind) {
    case KIND_ERROR: found = found && findButton(d, "okbutton"); break;
    case KIND_OK_CANCEL:
        // Kept in the holder because runOkCancel() rewrites this button's text on each call.
        if (d->GetTextButton(&w, "okbutton")) h->okText = static_cast<TextButton*>(w);
        found = found && h->okText && findButton(d, "cancelbutton");
        break;
    case KIND_YES_NO_CANCEL:
        found = found && findButton(d, "yesbutton") && findButton(d, "cancelbutton") &&
                findButton(d, "nobutton");
        break;
    case KIND_CANCEL: found = found && findButton(d, "cancelbutton"); break;
    }
    if (!found) {
        delete h;
        return nullptr;
    }
    // Measured once from the layout as loaded, before any message resizes the box. In a dialog 200
    // high whose editor runs from 30 to 130, editTop is 30, below is 70 and editHeight is 100.
    // dialogRunMessage() builds each new height from these, so sizes do not drift between calls.
    const Rect e = h->edit->sprite->GetRect();
    int32_t width = 0, height = 0;
    d->GetSize(&width, &height);
    h->editTop = e.y0;
    h->below = height - e.y1;
    h->editHeight = e.Height();
    h->valid = true;
    return h;
}

// Clears the pointer as well, so destroying a dialog twice, or one never made, does nothing.
template <class H> void destroy(H*& h) {
    delete h;
    h = nullptr;
}

// A box with its message, the lock released and the holder current for the run.
int32_t runBox(MessageHolder* h, const char* message) {
    // Made current (and put back) under the game lock: the tick thread asks whether a box is open.
    CurrentHolder current(h);
    // Declared after current on purpose of order: destructors run in reverse, so the lock is
    // retaken first and the previous holder is put back under it.
    GameLockRelease unlocked;
    return dialogRunMessage(h, message);
}

int32_t runOkCancel(MessageHolder* h, const char* message, const char* label) {
    // One box serves both OK and Yes questions, so the label is set each time; otherwise the last
    // caller's text would remain.
    if (h->okText) h->okText->SetText(label);
    int32_t r;
    do {
        r = runBox(h, message);
    } while (r == DLG_AGAIN);
    return r;
}

} // namespace

StandardDialogs& dialogsState() {
    return g_dialogs;
}

void dialogsSetOptional(bool optional) {
    g_optional = optional;
}

// ---- holders ----

DialogHolder::~DialogHolder() {
    if (dialog) {
        // The style holds the address of the dialog member, given in Make(), so it is detached
        // before the window closes and the holder's memory goes.
        Dialog* d = dialog;
        dialog = nullptr;
        if (d->style) d->style->SetDialogRef(nullptr);
        wmCloseWindow(d);
    }
    winFreeDescription(&sd);
}

// On failure nothing is undone here: the destructor frees the description and any window, so the
// caller must delete the holder. On success the window stays hidden until dialogRunModal() shows
// it.
bool DialogHolder::Make(const char* win, const char* lyt, const ActionEntry* actions) {
    sd.winName = win;
    sd.lytName = lyt;
    sd.actions = actions;
    if (!WinLoadLayout(&sd)) {
        uiError("Can't WinLoadLayout!");
        return false;
    }
    dialog = dialogCreate(&sd);
    if (!dialog) {
        uiError("Can't make Dialog!");
        return false;
    }
    if (dialog->style) dialog->style->SetDialogRef(&dialog);
    wmHideWindow(dialog);
    return true;
}

// Defined with the file dialogs. Returns null on failure; the caller owns the result.
FileHolder* dialogMakeFile(const char* win, const char* lyt, bool withRadio);

// ---- shared running ----

GameLockRelease::GameLockRelease() : levels(gameLockDepth()) {
    // The lock can be held several levels deep, and all of them must go before another thread can
    // enter. At depth 2 this leaves twice and the destructor enters twice; at depth 0 neither does
    // anything.
    for (int32_t i = 0; i < levels; ++i) gameLockLeave();
}

GameLockRelease::~GameLockRelease() {
    for (int32_t i = 0; i < levels; ++i) gameLockEnter();
}

// Remembers the holder it replaces. When a file dialog asks whether to replace a file, the
// question becomes current and the file dialog is current again afterwards.
CurrentHolder::CurrentHolder(DialogHolder* h) : previous(g_dialogs.current) {
    g_dialogs.current = h;
}

CurrentHolder::~CurrentHolder() {
    g_dialogs.current = previous;
}

// Finds its target through the current holder, so a dialog run without a CurrentHolder would lose
// its result.
void dialogButtonAction(Workspace*, Widget*, intptr_t result, int32_t) {
    if (g_dialogs.current) g_dialogs.current->result = (int32_t)result;
    wmQuit();
}

namespace {

// Where the boxes stand: the middle of the screen, or of the part a screen names.
Rect g_boxArea;

} // namespace

// An area without width or height makes dialogCentre() use the whole screen.
void dialogsSetArea(const Rect* area) {
    g_boxArea = area ? *area : Rect();
}

void dialogCentre(Workspace* d) {
    const SprMgr* screen = sprMgrMain();
    if (!d || !screen) return;
    const Rect& s = screen->rect;
    const Rect a = g_boxArea.Width() > 0 && g_boxArea.Height() > 0 ? g_boxArea : s;
    int32_t w = 0, h = 0;
    d->GetSize(&w, &h);
    // Whole on the screen first: a box taller than the area rises out of it.
    int32_t x = a.x0 + (a.Width() - w) / 2, y = a.y0 + (a.Height() - h) / 2;
    // Right and bottom are corrected first, left and top last, so a box larger than the screen
    // keeps its top left corner visible. On a screen 480 high, a box 600 high goes to -120 and
    // then to 0. A box 240 high over an area from 300 to 400 stands at 230 and needs no
    // correction.
    if (x + w > s.x1) x = s.x1 - w;
    if (y + h > s.y1) y = s.y1 - h;
    if (x < s.x0) x = s.x0;
    if (y < s.y0) y = s.y0;
    if (x != d->x || y != d->y) d->Move(UiPoint{x, y});
}

// Blocks until something calls wmQuit(); the outcome is left in the holder, not returned here.
void dialogRunModal(Dialog* d, Widget* focus) {
    dialogCentre(d);
    wmShowWindow(d);
    wmBringToFront(d);
    // Bringing it forward gave the focus back to where it was when the dialog was left.
    d->SetFocus(focus);
    // A box opened from inside another modal run leaves that run modal.
    const bool wasModal = wmIsModal();
    wmSetModal();
    wmRun();
    kbdClearPressed();
    if (!wasModal) wmClearModal();
    wmHideWindow(d);
}

int32_t dialogRunMessage(MessageHolder* h, const char* message) {
    // Preset so that a run which ends without a button press counts as cancelled.
    h->result = DLG_CANCEL;
    Dialog* d = h->dialog;
    EditorSprite* s = h->edit->Editor();
    if (!message) message = "";
    s->copyDataIn(message, (int32_t)std::strlen(message));
    // Needs the text already copied in, as the line count comes from it. With the measures 30, 70
    // and 100, twelve lines of 14 need 168 and give a box of 268; two lines need 28, are raised to
    // 100 and give 200.
    int32_t height = s->lineCount * s->lineHeight;
    if (height < h->editHeight) height = h->editHeight;
    s->setHeight(height);
    int32_t width = 0, old = 0;
    d->GetSize(&width, &old);
    const int32_t total = h->editTop + h->below + height;
    if (!d->Resize(width, total)) {
        uiError("Can't show dialog -- it isn't resizable! (use tiled style)");
        return DLG_CANCEL;
    }
    dialogRunModal(d, h->edit);
    return h->result;
}

// ---- start and end ----

bool dialogsBegin() {
    StandardDialogs& s = g_dialogs;
    // Pairs each maker with the error text shown when it fails; the table's order is the order of
    // creation.
    struct Step {
        const char* failure;
        bool (*make)(StandardDialogs&);
    };
    static const Step steps[] = {
        {"Unable to create error dlg",
         [](StandardDialogs& d) {
             return (d.error = makeMessage("wuerror.win", "wuerror.lyt", KIND_ERROR)) != nullptr;
         }},
        {"Unable to create okcancel dlg",
         [](StandardDialogs& d) {
             return (d.okCancel = makeMessage("wuokcanc.win", "wuokcanc.lyt", KIND_OK_CANCEL)) !=
                    nullptr;
         }},
        {"Unable to create yncancel dlg",
         [](StandardDialogs& d) {
             return (d.yesNoCancel = makeMessage("wuyncanc.win", "wuyncanc.lyt",
                                                 KIND_YES_NO_CANCEL)) != nullptr;
         }},
        {"Unable to create cancel dlg",
         [](StandardDialogs& d) {
             return (d.cancel = makeMessage("wucanc.win", "wucanc.lyt", KIND_CANCEL)) != nullptr;
         }},
        {"Unable to create file dlg",
         [](StandardDialogs& d) {
             return (d.file = dialogMakeFile("wufile.win", "wufile.lyt", false)) != nullptr;
         }},
        {"Unable to create file radio dlg",
         [](StandardDialogs& d) {
             return (d.fileRadio = dialogMakeFile("wundrivr.win", "wundrivr.lyt", true)) != nullptr;
         }},
    };
    for (const Step& step : steps) {
        if (step.make(s)) continue;
        uiError(step.failure);
        // Without the optional setting, one failure destroys the dialogs already made and the
        // start fails. With it, the error is reported and the function still returns true.
        if (g_optional) continue;
        dialogsEnd();
        return false;
    }
    return true;
}

// Copes with a partly made set, since dialogsBegin() calls it halfway through. Also drops the
// replay dialogs.
void dialogsEnd() {
    StandardDialogs& s = g_dialogs;
    replayDialogsDestroy();
    destroy(s.error);
    destroy(s.okCancel);
    destroy(s.yesNoCancel);
    destroy(s.cancel);
    destroy(s.file);
    destroy(s.fileRadio);
    s.current = nullptr;
}

bool replayDialogsCreate() {
    StandardDialogs& s = g_dialogs;
    replayDialogsDestroy();
    // Each dialog is made only if the one before it was, so testing the last pointer covers all
    // three.
    s.replayError = makeMessage("rwuerror.win", "rwuerror.lyt", KIND_ERROR);
    s.replayFile = s.replayError ? dialogMakeFile("rwufile.win", "rwufile.lyt", false) : nullptr;
    s.replayOkCancel =
        s.replayFile ? makeMessage("rwuokcan.win", "rwuokcan.lyt", KIND_OK_CANCEL) : nullptr;
    if (!s.replayOkCancel) {
        replayDialogsDestroy();
        return false;
    }
    // The flag makes dialogFileError() and dialogFileConfirm() choose the replay boxes for
    // questions raised by the replay file dialog.
    s.replayError->replay = s.replayFile->replay = s.replayOkCancel->replay = true;
    return true;
}

void replayDialogsDestroy() {
    StandardDialogs& s = g_dialogs;
    destroy(s.replayError);
    destroy(s.replayOkCancel);
    destroy(s.replayFile);
}

// Covers file dialogs as well as message boxes. The pointer changes under the game lock, so
// another thread should hold that lock when asking.
bool dialogIsOpen() {
    return g_dialogs.current != nullptr;
}

// ---- message boxes ----

void ErrorBox(const char* message) {
    if (!g_dialogs.error) {
        _Error("No error dialog! (msg was %s)\n", message ? message : "");
        return;
    }
    runBox(g_dialogs.error, message);
}

// Uses the standard error box while no replay set exists.
void ReplayErrorBox(const char* message) {
    MessageHolder* h = g_dialogs.replayError ? g_dialogs.replayError : g_dialogs.error;
    if (!h) {
        _Error("No replay error dialog! (msg was %s)\n", message ? message : "");
        return;
    }
    runBox(h, message);
}

int32_t OkCancelBoxLabeled(const char* message, const char* label) {
    if (!g_dialogs.okCancel) {
        _Error("No OkCancel Box! (msg was %s)\n", message ? message : "");
        return DLG_CANCEL;
    }
    return runOkCancel(g_dialogs.okCancel, message, label);
}

int32_t OkCancelBox(const char* message) {
    return OkCancelBoxLabeled(message, msgText(MSG_OK));
}

// The OK/Cancel box under another label, so yes comes back as DLG_OK.
int32_t YesCancelBox(const char* message) {
    return OkCancelBoxLabeled(message, msgText(MSG_YES));
}

int32_t YesNoCancelBox(const char* message) {
    if (!g_dialogs.yesNoCancel) {
        _Error("No YesNoCancel Box! (msg was %s)\n", message ? message : "");
        return DLG_CANCEL;
    }
    return runBox(g_dialogs.yesNoCancel, message);
}

// Its one button and the preset result are both DLG_CANCEL, so the return value carries no choice.
int32_t CancelBox(const char* message) {
    if (!g_dialogs.cancel) {
        _Error("No Cancel Box! (msg was %s)\n", message ? message : "");
        return DLG_CANCEL;
    }
    return runBox(g_dialogs.cancel, message);
}

void dialogFileError(const FileHolder* h, const char* message) {
    if (h->replay) {
        ReplayErrorBox(message);
        return;
    }
    ErrorBox(message);
}

// Proceeds only on DLG_OK; a missing box counts as a refusal, so nothing is replaced without an
// answer.
int32_t dialogFileConfirm(const FileHolder* h, const char* message) {
    MessageHolder* box =
        h->replay && g_dialogs.replayOkCancel ? g_dialogs.replayOkCancel : g_dialogs.okCancel;
    if (!box) {
        _Error(h->replay ? "No replay ok cancel box! (msg was %s)\n"
                         : "No OkCancel Box! (msg was %s)\n",
               message);
        return DLG_CANCEL;
    }
    return runOkCancel(box, message, msgText(MSG_YES));
}
