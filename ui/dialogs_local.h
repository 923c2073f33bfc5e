// Internals of the standard dialogs: the holders that keep each dialog, its description and
// the widgets found by name.
#ifndef UI_DIALOGS_LOCAL_H
#define UI_DIALOGS_LOCAL_H

#include "ui/w_local.h"

class DialogHolder {
public:
    DialogHolder() = default;
    virtual ~DialogHolder();
    DialogHolder(const DialogHolder&) = delete;
    DialogHolder& operator=(const DialogHolder&) = delete;
    virtual bool Valid() const { return valid; }

    // Loads the description, creates the dialog and hides it; false with a message.
    bool Make(const char* winName, const char* lytName, const ActionEntry* actions);

    Dialog* dialog = nullptr;
    int32_t result = DLG_CANCEL;
    ScreenDescriptor sd{};
    bool valid = false;
    bool replay = false;
};

class MessageHolder : public DialogHolder {
public:
    TextEditor* edit = nullptr;
    TextButton* okText = nullptr; // the OK/Cancel box relabels its OK button
    int32_t editTop = 0, below = 0, editHeight = 0;
};

class FileHolder : public DialogHolder {
public:
    ScrollList* list = nullptr;
    TextButton* ok = nullptr;
    TextButton* cancel = nullptr;
    InputField* field = nullptr;
    Label* title = nullptr;
    RadioBoss* radio = nullptr;
    bool checkExisting = false;
    bool confirmOverwrite = false;
};

// The dialogs by role; the replay variants are null unless replayDialogsCreate made them.
struct StandardDialogs {
    MessageHolder* error = nullptr;
    MessageHolder* okCancel = nullptr;
    MessageHolder* yesNoCancel = nullptr;
    MessageHolder* cancel = nullptr;
    FileHolder* file = nullptr;
    FileHolder* fileRadio = nullptr;
    MessageHolder* replayError = nullptr;
    MessageHolder* replayOkCancel = nullptr;
    FileHolder* replayFile = nullptr;
    DialogHolder* current = nullptr;
};
StandardDialogs& dialogsState();

// Releases every level of the game lock this thread holds and takes them all back after.
class GameLockRelease {
public:
    GameLockRelease();
    ~GameLockRelease();
    GameLockRelease(const GameLockRelease&) = delete;
    GameLockRelease& operator=(const GameLockRelease&) = delete;

private:
    int32_t levels;
};

// Makes a holder the current one and restores the previous one on leaving.
class CurrentHolder {
public:
    explicit CurrentHolder(DialogHolder* h);
    ~CurrentHolder();
    CurrentHolder(const CurrentHolder&) = delete;
    CurrentHolder& operator=(const CurrentHolder&) = delete;

private:
    DialogHolder* previous;
};

// Shows the dialog in front, gives the widget the focus, runs it modally and hides it again.
void dialogRunModal(Dialog* d, Widget* focus);
// The shared button handler: the entry's user data becomes the current holder's result.
void dialogButtonAction(Workspace* ws, Widget* w, intptr_t result, int32_t value);
// Runs a message box with the message (no lock handling); the result.
int32_t dialogRunMessage(MessageHolder* h, const char* message);
// Shows a message in the error box of a file dialog's set.
void dialogFileError(const FileHolder* h, const char* message);
// Asks in the OK/Cancel box of a file dialog's set with its OK button labelled "Yes".
int32_t dialogFileConfirm(const FileHolder* h, const char* message);

FileHolder* dialogMakeFile(const char* winName, const char* lytName, bool withRadio);

#endif
