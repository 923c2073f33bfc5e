// The main menu's notes panel: what start-up found that only the log used to say (no sound
// device; a damaged options file set aside) is told there the first time the menu shows.
#include "tests/screens/screens_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio.h"
#include "sound/sound.h"
#include "sound/sound_local.h"
#include "ui/ui_widgets.h"

namespace {

class MainMenu : public ScreensTest {};

std::string editorText(Widget* w) {
    if (!w || w->Type() != WT_TEXT_EDITOR) return "<none>";
    EditorSprite* e = static_cast<TextEditor*>(w)->Editor();
    std::string s(size_t(e->buffer.length), '\0');
    e->buffer.GetText(s.data());
    return s;
}

TEST_F(MainMenu, TellsOnceWhatStartUpFound) {
    namespace fs = std::filesystem;
    const fs::path options = fs::path(s_home) / "options.cfg";
    std::ofstream(options, std::ios::binary) << "too short";
    optionRecordsStartupLoad();
    audioSetOutputMode(AUDIO_OUTPUT_DISCARD);
    soundDeviceInit(16, 8);
    ASSERT_TRUE(soundIsSilent());

    CSimWindow* menu = getMainMenuWindow();
    ASSERT_NE(Open(menu, SCREEN_BACK), nullptr);
    EXPECT_TRUE(Shown(menu, "txtNotice"));
    EXPECT_EQ(editorText(Find(menu, "txtNotice")),
              "No sound device was found: the game plays without sound.\noptions.cfg is "
              "damaged: it is kept as options.cfg.bad, and the built-in settings are used.");
    Close(menu);
    // Once: back on the menu later, the panel is empty.
    ASSERT_NE(Open(menu, SCREEN_BACK), nullptr);
    EXPECT_FALSE(Shown(menu, "txtNotice"));
    Close(menu);

    soundDeviceClose();
    soundDeviceReset();
    fs::remove(fs::path(s_home) / "options.cfg.bad");
    optionRecordsForget();
    g_gameOptions = g_gameOptionsDefaults;
}

} // namespace
