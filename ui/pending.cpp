// Operations of the UI library that later work builds: the least that keeps callers on their
// documented empty path.
#include "ui/ui_local.h"
