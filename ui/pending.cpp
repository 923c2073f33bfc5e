// Operations of the UI library that later work builds: the least that keeps callers on their
// documented empty path.
#include "ui/ui_local.h"

// The standard dialogs: none exist yet, so every one is "missing".
bool dialogsBegin() {
    return true;
}
void dialogsEnd() {}
