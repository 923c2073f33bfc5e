// The credits screen: "credits.txt" rolling up the read-only editor on the way out of the
// game; any key (or the end of the roll) goes back.
#include "screens/screens_frame.h"

#include <stdlib.h>
#include <string.h>

#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"
#include "ui/ui.h"

namespace {

// Rolls the text of credits.txt up a text editor widget and leaves the screen on a key press or
// shortly after the last line shows. Load finds the widgets, reads the file into a buffer the
// window owns, passes it to the editor and only then installs creditsScroll as the workspace's
// idle hook. Each hook call reaches the single s_credits object and moves the roll one pixel, so
// Scroll can rely on the editor having been found. Unload releases the text, and the same object
// serves the next opening.
enum { VK_SNAPSHOT = 0x2C, CREDITS_END_PASSES = 90 };

const ActionEntry kCreditsActions[] = {
    {"btnExit", ACT_ACTIVATE, onBtnExit, 0},
    {nullptr, 0, nullptr, 0},
};

// The layout is the readme one, which brings the scroll bar, arrows and menu bar that Load hides.
ScreenDescriptor s_creditsDescriptor = {
    "readme.win", nullptr, kCreditsActions, "readme.lyt", nullptr, screenOnOpen, screenOnClose,
};

// Declared ahead of the class because Load installs it, while its body needs s_credits, which can
// only be defined after the class.
void creditsScroll(Workspace* workspace);

class CCreditsWindow : public CSimWindow {
public:
    bool Load(Workspace* workspace) override {
        CSimWindow::Load(workspace);
        if (!EncacheWidgets(workspace)) {
            _Error("Unable to encache widgets in CCreditsWindow\n");
            return false;
        }
        m_fActive = 0;
        g_pSimWindow = this;
        // On failure the idle hook is never set, so nothing rolls or counts down and this method
        // leaves the page waiting for a key.
        if (!ReadCredits()) {
            _Error("Could not load credits.txt\n");
            return true; // an empty page; any key goes back
        }
        // The length leaves out the terminator, and strlen ends the text at the first zero byte in
        // the file.
        m_pEditor->Editor()->copyDataIn(m_pText, (int32_t)strlen(m_pText));
        m_pTitle->SetText(msgText(572));
        for (Widget* w : {m_pTile, m_pDown, m_pUp, m_pTop, m_pBottom, m_pMenuBar}) w->Hide();
        m_pExit->SetText(" ");
        wmHideCursor();
        // The object outlives each showing, so the count left from an earlier one must be cleared.
        m_lines = 0;
        workspace->SetIdleHook(creditsScroll);
        return true;
    }

    int32_t Unload() override {
        g_pSimWindow = nullptr;
        free(m_pText);
        // ReadCredits frees this pointer first on the next opening, so a stale value here would be
        // freed twice.
        m_pText = nullptr;
        return 1;
    }

    int32_t HandleEvent(UiEvent* e) override {
        if (!e || e->Type() != UI_EVENT_KEY) return UI_NOT_HANDLED;
        // Print Screen also closes the page, after the picture is saved.
        if (e->KeyCode() == VK_SNAPSHOT) saveScreenshot();
        GoBack();
        return UI_HANDLED;
    }

    ScreenDescriptor* Descriptor() override { return &s_creditsDescriptor; }

    // One pass of the roll: a pixel up; once the last line shows, count to the end.
    void Scroll() {
        TextEditor* editor = static_cast<TextEditor*>(m_pEditor);
        editor->ScrollPixels(1);
        const EditorSprite* s = editor->Editor();
        // m_lines counts passes, not text lines, and the && keeps it still until the last line is
        // in view. With 200 lines it starts once bottom reaches 199; passes 1 to 90 go on, and the
        // 91st goes back.
        if (s->bottom >= s->lineCount - 1 && ++m_lines > CREDITS_END_PASSES) GoBack();
    }

private:
    bool EncacheWidgets(Workspace* ws) {
        enum Kind { EDITOR, LABEL, SCROLLBAR, ANY, ART, BUTTON };
        // The table stores through Widget**, which cannot point at the TextEditor* member, so the
        // editor goes through this local and is cast at the end.
        Widget* editor = nullptr;
        const struct {
            Widget** out;
            const char* name;
            Kind kind;
        } wanted[] = {
            {&editor, "readme", EDITOR},         {&m_pTitle, "titleScreen", LABEL},
            {&m_pTile, "tileReadme", SCROLLBAR}, {&m_pDown, "ReadmeDwn", ANY},
            {&m_pUp, "ReadmeUp", ANY},           {&m_pTop, "scrtopReadme", ART},
            {&m_pBottom, "scrbotReadme", ART},   {&m_pMenuBar, "menubar", ART},
            {&m_pExit, "btnExit", BUTTON},
        };
        // Each slot is cleared before its lookup, so a pointer from an earlier showing cannot pass
        // for a hit. A null workspace fails on the first entry, and the first miss ends the
        // search.
        for (const auto& w : wanted) {
            *w.out = nullptr;
            if (ws) {
                switch (w.kind) {
                case EDITOR: ws->GetTextEditor(w.out, w.name); break;
                case LABEL: ws->GetLabel(w.out, w.name); break;
                case SCROLLBAR: ws->GetScrollBar(w.out, w.name); break;
                case ANY: *w.out = ws->FindWidget(w.name); break;
                case ART: ws->GetStampArt(w.out, w.name); break;
                case BUTTON: ws->GetButton(w.out, w.name); break;
                }
            }
            if (!*w.out) {
                _Error("Find(%s) failed in CCreditsWindow::EncacheWidgets()\n", w.name);
                return false;
            }
        }
        m_pEditor = static_cast<TextEditor*>(editor);
        return true;
    }

    // The whole of "credits.txt" from the home folder, terminated.
    bool ReadCredits() {
        free(m_pText);
        m_pText = nullptr;
        if (!libfileChDir(homedir)) {
            _Error("Unable to change to home directory\n");
            return false;
        }
        file_tag* f = nullptr;
        if (!libfileOpenRead(&f, "credits.txt")) {
            _Error("Unable to open credits.txt\n");
            return false;
        }
        const int32_t size = libfileSize(f);
        // A negative size takes the same path as a failed allocation. The extra byte holds the
        // terminator: 10 bytes of text take 11, and an empty file gets a one-byte buffer and skips
        // the read.
        char* text = size >= 0 ? (char*)malloc((size_t)size + 1) : nullptr;
        if (!text) {
            _Error("Unable to allocate space for loading credits.txt\n");
            libfileClose(f);
            return false;
        }
        if (size > 0 && !libfileReadExact(f, text, (uint32_t)size)) {
            _Error("Unable to read credits.txt\n");
            free(text);
            libfileClose(f);
            return false;
        }
        libfileClose(f);
        text[size] = 0;
        // Ownership passes to the window only after a complete read, so every failure above leaves
        // m_pText null.
        m_pText = text;
        return true;
    }

    TextEditor* m_pEditor = nullptr;
    Widget* m_pTitle = nullptr;
    Widget* m_pTile = nullptr;
    Widget* m_pDown = nullptr;
    Widget* m_pUp = nullptr;
    Widget* m_pTop = nullptr;
    Widget* m_pBottom = nullptr;
    Widget* m_pMenuBar = nullptr;
    Widget* m_pExit = nullptr;
    char* m_pText = nullptr;
    int32_t m_lines = 0;
};

CCreditsWindow s_credits;

void creditsScroll(Workspace*) {
    s_credits.Scroll();
}

} // namespace

CSimWindow* getCreditsWindow(void) {
    return &s_credits;
}
