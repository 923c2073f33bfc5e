// The standard dialogs the screens of the game ask.
#include "screens/screens_local.h"

#include <stdio.h>

#include "platform/os/os.h"

// Dialogs and the web page opener are called through the g_screenBoxes table, so replacing an
// entry redirects the functions below without changing them. Message texts are built by functions
// of their own, which show nothing; thin wrappers then pass the result to a box.
ScreenBoxes screenBoxesStandard(void) {
    return ScreenBoxes{OkCancelBox, YesNoCancelBox, CancelBox, ErrorBox, osOpenWebPage};
}

void screenOpenWebPage(const char* url, const char* key) {
    char text[160];
    if (!url || !*url) {
        snprintf(text, sizeof text, "No web page is set: add a %s line to ve.ini.", key);
        g_screenBoxes.error(text);
        return;
    }
    DebugPrintf("Opening web page %s\n", url);
    if (!g_screenBoxes.openWebPage || !g_screenBoxes.openWebPage(url))
        g_screenBoxes.error("Could not open the web page.");
}

// With what as "Save failed", the reason "disk full" gives "Save failed: disk full." and an empty
// reason gives "Save failed."
std::string screenSaveFailureText(const char* what) {
    const std::string why = libfileSaveFailure();
    return std::string(what ? what : "") + (why.empty() ? "." : ": " + why + ".");
}

void screenSaveFailed(const char* what) {
    g_screenBoxes.error(screenSaveFailureText(what).c_str());
}

std::string screenSavedText(const char* what, const char* file) {
    char folder[VX_MAX_PATH] = "";
    std::string text = std::string(what ? what : "") + " as " + (file ? file : "");
    if (libfileGetDir(folder) && *folder) text += std::string(" in ") + folder;
    return text + ".";
}

// A null box falls back to the error box, read from the table at call time.
void screenSavedNotice(const char* what, const char* file, void (*box)(const char*)) {
    (box ? box : g_screenBoxes.error)(screenSavedText(what, file).c_str());
}

ScreenBoxes g_screenBoxes = screenBoxesStandard();
