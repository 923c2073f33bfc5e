// What the driving screen writes per frame: the chase views' heads-up values, the pit timer,
// the paused label and the system-message line.
#include "screens/drive/drive_window.h"

#include "net/net.h"
#include "sound/spotter/spotter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Labels are rewritten only when their text changes, so the sprite manager redraws them
// only then.
void setText(Widget* w, const char* text) {
    if (!w) return;
    if (strcmp(w->GetText(), text) != 0) w->SetText(text);
}

void showLabel(Widget* w, bool on) {
    if (!w) return;
    // A widget without a sprite counts as hidden: asking for it on calls Show, asking for it off
    // does nothing.
    const bool visible = w->sprite && w->sprite->IsVisible();
    if (on && !visible) w->Show();
    if (!on && visible) w->Hide();
}

// The chat notices of a silent host: each at the count it is reached.
const char* silenceNotice(int32_t count) {
    // Only exact counts match, so a count that jumps from 59 to 61 gives no notice.
    switch (count) {
    case 60: return "Bad connection";
    case 150: return "Very bad connection";
    case 300:
    case 420: return "Losing connection";
    default: return nullptr;
    }
}

} // namespace

// A place of zero or less gives an empty string, which blanks the label; a zero size writes
// nothing.
void placeText(char* out, size_t size, int32_t place) {
    if (place > 0)
        snprintf(out, size, "%d%s", place, ordinalSuffix(place));
    else if (size)
        out[0] = 0;
}

void CDriveSimWindow::UpdateHud() {
    // The first entry marks whether the four texts have been fetched, so the lookup is not
    // repeated each frame.
    if (!m_gearText[0])
        for (int32_t g = 0; g < 4; ++g) m_gearText[g] = msgText(613 + g);
    char text[48];
    const int32_t kind = sessionCurKind();
    if (kind == 4 || kind == 5) {
        placeText(text, sizeof text,
                  kind == 5 ? carRunningPosition(g_playerCar) : carQualPosition(g_playerCar));
        setText(m_pPosition, text);
        showLabel(m_pPosition, true);
    } else {
        showLabel(m_pPosition, false);
    }
    const CockpitState& d = cockpitCopy(COCKPIT_DRAWN);
    // Integer arithmetic, multiplied before it is divided: a gauge value of 9000 shows as 8000.
    snprintf(text, sizeof text, msgText(617), d.gauge[GAUGE_RPM].value * 8 / 9);
    setText(m_pRpms, text);
    if (Label* rpm = dynamic_cast<Label*>(m_pRpms)) {
        if (shiftLightOn())
            rpm->UseColour3();
        else
            rpm->UseColour1();
    }
    // A gear outside 1 to 4 shows the text of gear 1, which keeps the index below within 0 to 3.
    const int32_t gear = d.gear >= 1 && d.gear <= 4 ? d.gear : 1;
    setText(m_pGear, m_gearText[gear - 1]);
    snprintf(text, sizeof text, msgText(618), d.speed);
    setText(m_pMph, text);
}

void CDriveSimWindow::UpdatePitTimer() {
    if (!pitTimerActive()) {
        showLabel(m_pPitTimer, false);
        return;
    }
    const int32_t t = pitTimerElapsed();
    char text[32];
    // The time is in milliseconds and hundredths are cut, not rounded: 83456 gives 01:23.45.
    snprintf(text, sizeof text, "%02d:%02d.%02d", t / 60000, (t / 1000) % 60, (t % 1000) / 10);
    setText(m_pPitTimer, text);
    if (Label* l = dynamic_cast<Label*>(m_pPitTimer)) {
        if (pitStopState(playerCarSlot()) != 0)
            l->UseColour3();
        else
            l->UseColour1();
    }
    showLabel(m_pPitTimer, true);
}

void CDriveSimWindow::UpdatePausedLabel(int32_t replayMode, int32_t frameCounter) {
    if (!m_pPaused) return;
    // The race never runs its halftime phases, so outside a pause the label stays hidden.
    showLabel(m_pPaused, replayMode != 0 && (frameCounter & 8) != 0);
}

void CDriveSimWindow::UpdateSystemMessage() {
    const char* subtitle = spotterSubtitleLine();
    // The signed difference keeps the comparison right when the tick count wraps round; zero means
    // no notice is pending.
    if (m_noticeUntil && int32_t(osTickCount() - m_noticeUntil) >= 0) m_noticeUntil = 0;
    // A spotter subtitle takes precedence, and the notice fills the line only while there is none.
    if (!subtitle[0] && m_noticeUntil)
        if (const char* notice = controlsSetUpNotice()) subtitle = notice;
    if (netRole() != NET_SLAVE) {
        setText(m_pSystemMsg, subtitle);
        return;
    }
    const int32_t silence = channelSilence(0);
    if (!g_prefs.showLatency) {
        // Tested only on a change, so a count that stays at 60 over several frames posts its
        // notice once.
        if (silence != m_lastSilence)
            if (const char* notice = silenceNotice(silence)) ChatPut(notice, 1);
        m_lastSilence = silence;
        setText(m_pSystemMsg, subtitle);
        return;
    }
    // These hold a reading on the line after it drops back under its limit. They run down even
    // while a subtitle covers the line. A latency hold of 6 lasts five more calls, a skew hold of
    // 4 three more.
    for (int32_t* c : {&m_latencyShown, &m_droppedShown, &m_skewShown})
        if (*c > 0) --*c;
    if (subtitle[0]) {
        setText(m_pSystemMsg, subtitle);
        return;
    }
    char text[96] = "";
    size_t n = 0;
    const int32_t latency = channelLatency(0);
    if (latency > 12) m_latencyShown = 6;
    // Latency counts sixtieths of a second, shown as seconds and hundredths: 90 gives 1.50.
    if (latency > 12 || m_latencyShown > 0)
        n += snprintf(text + n, sizeof text - n, "latency: %d.%02d ", latency / 60,
                      (latency % 60) * 100 / 60);
    if (silence > 6) m_droppedShown = 6;
    // snprintf returns the length it wanted, which can pass the buffer's end; the test on n keeps
    // the pointer inside and the remaining size from wrapping.
    if ((silence > 6 || m_droppedShown > 0) && n < sizeof text)
        n += snprintf(text + n, sizeof text - n, "dropped %d ", silence);
    // The low byte is read as signed, so 255 means -1.
    const int32_t skew = int8_t(multiClockSkew());
    if (abs(skew) > 4) m_skewShown = 4;
    if ((abs(skew) > 4 || m_skewShown > 0) && n < sizeof text)
        snprintf(text + n, sizeof text - n, "skew %d", skew);
    setText(m_pSystemMsg, text);
}
