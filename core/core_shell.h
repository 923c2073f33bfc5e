// The shell's values that the layers below it read: the main window, the display's buffer
// count and the driving frame's counter. The shell (app) is the only writer and sets them
// where it creates or loses its window, opens the display and finishes a driving frame; the
// UI library pumps and maps mouse points through the window, the race's flag display counts
// its redraws against the buffers and a car's impact carries the counter, without calling the
// shell.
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

#endif
