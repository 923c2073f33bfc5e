// The file dialogs: pick, type, confirm or refuse a name of one extension in one folder.
#include "ui/dialogs_local.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/core_text.h"

namespace {

// Lets the player pick or type a file name of one extension in one folder, and returns that name
// without opening, saving or deleting anything itself. Each public box chooses a holder and a
// setup; runFileBox() dresses the shared dialog accordingly and repeats runFileDialog() until a
// name is accepted or the player cancels. Each round lists the matching files, runs the dialog and
// checks the entered name, using the message boxes for refusals and questions. The caller's name
// buffer is both the proposal going in and the result coming out.
enum {
    MSG_OK = 687,
    MSG_CANCEL = 688,
    MSG_ILLEGAL = 689,
    MSG_REPLACE = 690,
    MSG_EXISTS = 691,
    MSG_SAVE = 693,
    MSG_OPEN = 694,
    MSG_NEW = 695,
    MSG_DELETE = 696,
    MSG_DELETE_FILE = 697,
    MSG_DONE = 698,
};

// Carries the radio selection from the widget callback to FileNewRadioBox(), which resets it
// before each run.
int32_t g_radioChoice = 0;

// Callbacks receive only the window, so this finds the holder it belongs to; null for a window
// that is none of the file dialogs.
FileHolder* holderOf(Workspace* ws) {
    StandardDialogs& s = dialogsState();
    for (FileHolder* h : {s.file, s.fileRadio, s.replayFile})
        if (h && h->dialog == ws) return h;
    return nullptr;
}

// The name with the first three letters of another prefix ("txt..." for "trg...").
void swapPrefix(char* out, size_t size, const char* name, const char* prefix) {
    // Given "txtFileInput" and "trg" this yields "trgFileInput". A name of three letters or fewer
    // yields the prefix alone, and a result too long for the buffer is cut.
    std::snprintf(out, size, "%s%s", prefix, std::strlen(name) > 3 ? name + 3 : "");
}

// Copies the chosen entry into the input field, since the field, not the list, is what
// runFileDialog() reads on OK.
void listChoice(Workspace* ws, Widget*, intptr_t, int32_t value) {
    FileHolder* h = holderOf(ws);
    if (!h || value < 0 || !h->list || !h->field) return;
    // "New" without overwriting refuses existing names, so choosing one would be pointless.
    if (h->checkExisting && !h->confirmOverwrite) return;
    if (const char* name = h->list->GetString(value)) h->field->SetText(name);
}

// Pressing a "trg" button moves the focus to the "txt" field of the same name. The focus callbacks
// below work the other way, holding the button down while its field has the focus.
void trigger(Workspace* ws, Widget* w, intptr_t, int32_t) {
    Dialog* d = dynamic_cast<Dialog*>(ws);
    if (!d || !w) return;
    char name[40];
    swapPrefix(name, sizeof name, w->Name(), "txt");
    if (Widget* target = ws->FindWidget(name)) d->SetFocus(target);
}

Button* triggerOf(Workspace* ws, Widget* field) {
    if (!ws || !field) return nullptr;
    char name[40];
    swapPrefix(name, sizeof name, field->Name(), "trg");
    Widget* b = nullptr;
    return ws->GetButton(&b, name) ? static_cast<Button*>(b) : nullptr;
}

void triggerPress(Workspace* ws, Widget* w, intptr_t, int32_t) {
    if (Button* b = triggerOf(ws, w)) b->SetPressed();
}

void triggerRelease(Workspace* ws, Widget* w, intptr_t, int32_t) {
    if (Button* b = triggerOf(ws, w)) b->Release();
}

void radioChoice(Workspace*, Widget*, intptr_t, int32_t value) {
    g_radioChoice = value;
}

const ActionEntry kFileActions[] = {
    {"okbutton", ACT_ACTIVATE, dialogButtonAction, DLG_OK},
    {"cancelbutton", ACT_ACTIVATE, dialogButtonAction, DLG_CANCEL},
    {"sclFileList", ACT_LIST_SELECTED, listChoice, 0},
    {"trgfileinput", ACT_BUTTON_PRESSED, trigger, 0},
    {"txtFileInput", ACT_FOCUS_LOST, triggerRelease, 0},
    {"txtFileInput", ACT_FOCUS_GAINED, triggerPress, 0},
    {},
};

const ActionEntry kFileRadioActions[] = {
    {"okbutton", ACT_ACTIVATE, dialogButtonAction, DLG_OK},
    {"cancelbutton", ACT_ACTIVATE, dialogButtonAction, DLG_CANCEL},
    {"radChassis", ACT_RADIO_CHANGED, radioChoice, 0},
    {"sclFileList", ACT_LIST_SELECTED, listChoice, 0},
    {},
};

// ext comes without its dot and case is ignored. For "Lap.RPY" and "rpy" the lengths are 7 and 3,
// so the dot must be at index 3. The length test keeps that index from wrapping below zero. The
// casts matter because tolower is undefined for negative char values.
bool endsWithExtension(const char* name, const char* ext) {
    const size_t n = std::strlen(name), e = std::strlen(ext);
    if (n < e + 1 || name[n - e - 1] != '.') return false;
    for (size_t i = 0; i < e; ++i)
        if (std::tolower((unsigned char)name[n - e + i]) != std::tolower((unsigned char)ext[i]))
            return false;
    return true;
}

// A name shown without its extension; a dot inside the name stays.
void stripExtension(char* name, const char* ext) {
    // Cuts one extension at the end, so "a.b.rpy" becomes "a.b".
    if (endsWithExtension(name, ext)) name[std::strlen(name) - std::strlen(ext) - 1] = 0;
}

struct FileBoxSetup {
    int32_t title;
    // Also decides, in runFileBox(), whether the field selects its text on focus and whether it is
    // the dialog's key home.
    bool passive;
    // When false, an existing name is accepted without a question. When true, confirmOverwrite
    // decides between asking to replace the file and refusing the name.
    bool checkExisting;
    bool confirmOverwrite;
    int32_t okLabel;
    int32_t cancelLabel;
};

// One showing of the file dialog; DLG_AGAIN when it refused the name.
int32_t runFileDialog(FileHolder* h, const char* folder, const char* ext, char* name, size_t size) {
    // The listing works in the current folder, so that folder is changed for the whole showing,
    // message boxes included, and put back at the end. A new early return after the change must
    // restore it too.
    char saved[VX_MAX_PATH] = {};
    const bool haveSaved = libfileGetDir(saved);
    // A null or empty folder means the current one.
    if (folder && *folder && !libfileChDir(folder)) {
        _Error("Unable to change to folder (%s)\n", folder);
        return DLG_CANCEL;
    }
    // The list is rebuilt for each showing, so it also follows files that came or went since the
    // last one.
    h->list->Clear();
    char pattern[40], found[VX_MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "*.%s", ext);
    for (bool more = libfileFindFirst(found, pattern); more; more = libfileFindNext(found)) {
        stripExtension(found, ext);
        h->list->AddString(found);
    }
    const int32_t count = h->list->list ? h->list->list->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        // Selects the proposed name if it is listed. Both sides are without extension here, since
        // runFileBox() stripped the proposal.
        if (uiNameEquals(h->list->GetString(i), name)) {
            h->list->SetSelection(i);
            break;
        }
    }
    h->result = DLG_CANCEL;
    dialogRunModal(h->dialog, h->field);
    int32_t result = h->result;
    if (result == DLG_OK) {
        h->field->StoreText();
        const char* text = h->field->GetTextPointer();
        char message[300];
        bool exists = false;
        // Looks the name up in the list as filled before the run, not on disk again.
        for (int32_t i = 0; i < count && !exists; ++i)
            exists = uiNameEquals(h->list->GetString(i), text);
        // Room is needed for the name, a dot, the extension and the terminator. With a size of 16
        // and "rpy", 11 letters fit (11 + 1 + 3 = 15) and 12 are refused, so the final snprintf
        // never cuts an accepted name.
        const bool fits = std::strlen(text) + 1 + std::strlen(ext) < size;
        // OK with an empty field counts as cancel, not as a mistake. The checks then run from bad
        // name to existing name, so a refused name is never offered for replacing.
        if (!*text) {
            result = DLG_CANCEL;
        } else if (dialogNameRefused(text) || !fits) {
            std::snprintf(message, sizeof message, msgText(MSG_ILLEGAL), text);
            dialogFileError(h, message);
            result = DLG_AGAIN;
        } else if (h->checkExisting && exists && h->confirmOverwrite) {
            std::snprintf(message, sizeof message, msgText(MSG_REPLACE), text);
            if (dialogFileConfirm(h, message) != DLG_OK) result = DLG_AGAIN;
        } else if (h->checkExisting && exists) {
            std::snprintf(message, sizeof message, msgText(MSG_EXISTS), text);
            dialogFileError(h, message);
            result = DLG_AGAIN;
        }
        // Written only on acceptance, so a repeated showing still starts from the first proposal
        // in name.
        if (result == DLG_OK) std::snprintf(name, size, "%s.%s", text, ext);
    }
    if (haveSaved) libfileChDir(saved);
    return result;
}

int32_t runFileBox(FileHolder* h, const FileBoxSetup& setup, const char* folder, const char* ext,
                   char* name, size_t size) {
    // The buffer must have at least one byte, because its last byte is written below.
    if (!name || size == 0 || !ext) return DLG_CANCEL;
    h->title->SetText(msgText(setup.title));
    h->field->SetPassive(setup.passive);
    // The name proposed is selected: a name typed replaces it, also after a click beside
    // the field.
    h->field->SetSelectOnFocus(!setup.passive);
    // The dialog is shared by save, new, delete and, as a fallback, replay calls, so every setting
    // here is set on each call; one left out would carry over from the previous use.
    h->dialog->SetKeyHome(setup.passive ? nullptr : h->field);
    h->checkExisting = setup.checkExisting;
    h->confirmOverwrite = setup.confirmOverwrite;
    h->ok->SetText(msgText(setup.okLabel));
    h->cancel->SetText(msgText(setup.cancelLabel));
    layoutPlaceRelative(h->dialog->records, h->dialog);
    // Made current (and put back) under the game lock: the tick thread asks whether a box is open.
    CurrentHolder current(h);
    // Must stay after current: it is destroyed first, so the lock is held again when the previous
    // holder is put back.
    GameLockRelease unlocked;
    // Ends the string before anything reads it, in case the caller's buffer has no terminator.
    name[size - 1] = 0;
    // Changes the caller's buffer: "lap.rpy" is shown as "lap" and comes back as "lap.rpy" on OK,
    // but stays "lap" after a cancel.
    stripExtension(name, ext);
    h->field->SetText(name);
    int32_t r;
    do {
        r = runFileDialog(h, folder, ext, name, size);
    } while (r == DLG_AGAIN);
    return r;
}

const FileBoxSetup kSave{MSG_SAVE, false, true, true, MSG_OK, MSG_CANCEL};
// Passive and without an existence check: the name is returned as chosen and the caller does the
// deleting.
const FileBoxSetup kDelete{MSG_DELETE, true, false, false, MSG_DELETE_FILE, MSG_DONE};
const FileBoxSetup kOpen{MSG_OPEN, true, false, false, MSG_OK, MSG_CANCEL};

// confirm true asks before an existing name is taken; false refuses such a name, and listChoice()
// then ignores clicks in the list.
FileBoxSetup newSetup(bool confirm) {
    return {MSG_NEW, false, true, confirm, MSG_OK, MSG_CANCEL};
}

} // namespace

FileHolder* dialogMakeFile(const char* win, const char* lyt, bool withRadio) {
    FileHolder* h = new (std::nothrow) FileHolder;
    if (!h) return nullptr;
    if (!h->Make(win, lyt, withRadio ? kFileRadioActions : kFileActions)) {
        delete h;
        return nullptr;
    }
    Dialog* d = h->dialog;
    Widget* w = nullptr;
    if (d->GetScrollList(&w, "sclFileList")) h->list = static_cast<ScrollList*>(w);
    if (d->GetTextButton(&w, "okbutton")) h->ok = static_cast<TextButton*>(w);
    if (d->GetTextButton(&w, "cancelbutton")) h->cancel = static_cast<TextButton*>(w);
    if (d->GetInputField(&w, "txtFileInput")) h->field = static_cast<InputField*>(w);
    if (d->GetLabel(&w, "txtWinTitle")) h->title = static_cast<Label*>(w);
    if (withRadio && d->GetRadioBoss(&w, "radChassis")) h->radio = static_cast<RadioBoss*>(w);
    // runFileBox() and runFileDialog() use these widgets without testing them, so a holder lacking
    // one is never handed out. The radio group is required only when asked for.
    h->valid = h->list && h->ok && h->cancel && h->field && h->title && (!withRadio || h->radio);
    if (!h->valid) {
        delete h;
        return nullptr;
    }
    return h;
}

// Returns true for a name that must not be used; null and empty names are refused too.
bool dialogNameRefused(const char* name) {
    // Separators, "..", drives, control characters: a typed name must stay a plain name.
    if (!name || !*name || !vxIsPlainName(name)) return true;
    if (std::strpbrk(name, "/\\:")) return true;
    // Device names, also with an extension, in any case.
    char base[VX_MAX_PATH];
    size_t n = 0;
    // Compares only the part before the first dot, in lower case, so "Con.rpy" is checked as "con"
    // and refused.
    for (; name[n] && name[n] != '.' && n + 1 < sizeof base; ++n)
        base[n] = (char)std::tolower((unsigned char)name[n]);
    base[n] = 0;
    for (const char* device : {"con", "aux", "prn", "nul", "clock$"})
        if (std::strcmp(base, device) == 0) return true;
    // Refused when digits alone follow the three letters: "com1" and "LPT12" are, "com1a" and
    // plain "com" are not.
    if (n > 3 && (std::strncmp(base, "lpt", 3) == 0 || std::strncmp(base, "com", 3) == 0)) {
        bool digits = true;
        for (size_t i = 3; i < n; ++i) digits = digits && std::isdigit((unsigned char)base[i]);
        if (digits) return true;
    }
    return false;
}

// size is the whole buffer, terminator included; name holds the proposal on entry and must be a
// string the box may change.
int32_t FileSaveBox(const char* folder, const char* ext, char* name, size_t size) {
    FileHolder* h = dialogsState().file;
    if (!h) {
        uiError("No FileSaveBox!");
        return DLG_CANCEL;
    }
    return runFileBox(h, kSave, folder, ext, name, size);
}

int32_t FileNewBox(const char* folder, const char* ext, char* name, bool confirm, size_t size) {
    FileHolder* h = dialogsState().file;
    if (!h) {
        uiError("No FileNewBox!");
        return DLG_CANCEL;
    }
    return runFileBox(h, newSetup(confirm), folder, ext, name, size);
}

int32_t FileDeleteBox(const char* folder, const char* ext, char* name, size_t size) {
    FileHolder* h = dialogsState().file;
    if (!h) {
        uiError("No FileDeleteBox!");
        return DLG_CANCEL;
    }
    return runFileBox(h, kDelete, folder, ext, name, size);
}

// Falls back on the standard file dialog while the replay set does not exist.
int32_t ReplayFileOpenBox(const char* folder, const char* ext, char* name, size_t size) {
    FileHolder* h = dialogsState().replayFile ? dialogsState().replayFile : dialogsState().file;
    if (!h) {
        uiError("No FileOpenBox!");
        return DLG_CANCEL;
    }
    return runFileBox(h, kOpen, folder, ext, name, size);
}

int32_t ReplayFileSaveBox(const char* folder, const char* ext, char* name, size_t size) {
    FileHolder* h = dialogsState().replayFile ? dialogsState().replayFile : dialogsState().file;
    if (!h) {
        uiError("No FileSaveBox!");
        return DLG_CANCEL;
    }
    return runFileBox(h, kSave, folder, ext, name, size);
}

int32_t ReplayFileDeleteBox(const char* folder, const char* ext, char* name, size_t size) {
    FileHolder* h = dialogsState().replayFile ? dialogsState().replayFile : dialogsState().file;
    if (!h) {
        uiError("No FileDeleteBox!");
        return DLG_CANCEL;
    }
    return runFileBox(h, kDelete, folder, ext, name, size);
}

int32_t FileNewRadioBox(const char* folder, const char* ext, char* name, int32_t* choice,
                        bool confirm, size_t size) {
    FileHolder* h = dialogsState().fileRadio;
    if (!h) {
        uiError("No FileNewBox!");
        return DLG_CANCEL;
    }
    // Hidden but still filled by runFileDialog(), because the check for existing names reads it.
    h->list->Hide();
    h->radio->SetSelection(0);
    // Reset together with the widget, so a player who never touches the radio buttons gets choice
    // 0.
    g_radioChoice = 0;
    const int32_t r = runFileBox(h, newSetup(confirm), folder, ext, name, size);
    // Set after a cancel too, so callers must look at the return value first. When the dialog is
    // missing, choice is left untouched.
    if (choice) *choice = g_radioChoice;
    return r;
}
