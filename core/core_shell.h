// The shell's values that the layers below it read: the main window, the display's buffer
// count, the desktop's close and whether the window is minimised. The shell is the only
// writer of the window and the minimised flag and sets them where it creates or loses its
// window; the display's buffers are set where the display opens. The UI library pumps and
// maps mouse points through the window and the race's flag display counts its redraws
// against the buffers, without calling the shell. The shell also installs the few services
// of its own that the screens ask for.
#ifndef CORE_CORE_SHELL_H
#define CORE_CORE_SHELL_H

#include <stdint.h>

struct OsWindow;

// The program's main window, null before it is made and after it is gone.
OsWindow* shellMainWindow(void);
void shellMainWindowSet(OsWindow* window);

// The display's buffers, 1 to 3 (1 before a display opens).
int32_t shellDisplayBuffers(void);
void shellDisplayBuffersSet(int32_t buffers);

// The desktop's close button: the screen loop ends and the program ends normally. Any thread
// reads it; a request also ends the running UI loop (through the shell's wake service).
void shellRequestQuit(void);
bool shellQuitRequested(void);
// Takes a close back (a screen that asked first and was answered Cancel).
void shellCancelQuit(void);

// The main window is minimised (read by the driving frame on the tick thread).
bool shellIsMinimised(void);
void shellMinimisedSet(bool minimised);

// The shell's services, installed at start-up; a missing one does nothing.
struct ShellServices {
    void (*quitWake)(void);    // ends the running UI loop after a close request
    void (*keysDisable)(void); // blocks the task-switching keys (the driving screen)
    void (*keysEnable)(void);  // frees them again
    void (*shutdown)(void);    // the teardown of a program about to end from elsewhere
};
void shellSetServices(const ShellServices& services);
void shellKeysDisable(void);
void shellKeysEnable(void);
void shellShutdown(void);

#endif
