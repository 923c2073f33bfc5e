// The shell's values that the layers below it read: the main window. The shell (app) is the
// only writer and sets it where it creates or loses its window; the UI library pumps and maps
// mouse points through it without calling the shell.
#ifndef CORE_CORE_SHELL_H
#define CORE_CORE_SHELL_H

struct OsWindow;

// The program's main window, null before it is made and after it is gone.
OsWindow* shellMainWindow(void);
void shellMainWindowSet(OsWindow* window);

#endif
