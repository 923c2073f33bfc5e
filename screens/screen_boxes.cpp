// The standard dialogs the screens of the game ask.
#include "screens/screens_local.h"

ScreenBoxes screenBoxesStandard(void) {
    return ScreenBoxes{OkCancelBox, YesNoCancelBox, CancelBox, ErrorBox};
}

ScreenBoxes g_screenBoxes = screenBoxesStandard();
