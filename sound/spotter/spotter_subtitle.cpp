// The subtitle line: a message shown as text when the voice is off, built from its clips'
// texts, each line kept for a time that grows with its length. The same texts are what the
// data kit speaks into the clips.
#include "sound/spotter/spotter_local.h"

#include "core/core_text.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A message of up to three clips is kept in g_sub and turned into text piece by piece, as many to
// a line as fit. spotterShowSubtitle builds the first line; spotterSubtitleStep, called every
// step, replaces it when its time is up and calls the end function after the last, which is how
// the scheduler learns the message is over. pieceOf makes the text for both the live line, with
// the current track's context, and the voice file list, with fixed contexts. That list is built
// once, on first use, and does not touch g_sub.
constexpr int kLineBytes = 64;
// A piece leaves room for its blank and the terminator in the 64-byte line.
constexpr size_t kPieceMax = 62;
constexpr int32_t kMsLapTime = 356, kMsThe = 357, kMsPace = 358, kMsCar = 359;

// The track a text speaks of.
struct TextContext {
    bool road;
    bool pitSideNonNegative;
    int32_t pitSpeedMph;
    int32_t rpm;
};

TextContext currentContext() {
    const TrackDescription& d = trackDesc();
    return TextContext{d.trackType == 4, trackPitSideNonNegative(), d.pitSpeedMph, pitRoadRpm()};
}

// Longer text is cut at 62 characters, even inside a word, so out needs 63 bytes.
void copyCut(char* out, const char* text) {
    const size_t n = std::min(std::strlen(text), kPieceMax);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void pieceOf(char* out, SpotterClipId clip, int32_t value, bool first, const TextContext& t) {
    char text[128] = "";
    if (clip == SPCC_LAP_TIME) {
        // The value is in hundredths of a second: 7345 gives 1:13.45 and 4530 gives 45.30. Below 1
        // there is no time to show, and the opening words stand alone.
        if (value >= 6000)
            std::snprintf(text, sizeof text, "%s%d:%02d.%02d", msgText(kMsLapTime), value / 6000,
                          value / 100 % 60, value % 100);
        else if (value >= 1)
            std::snprintf(text, sizeof text, "%s%d.%02d", msgText(kMsLapTime), value / 100,
                          value % 100);
        else
            std::snprintf(text, sizeof text, "%s", msgText(kMsLapTime));
    } else if (clip >= SPCC_CAR_FIRST && clip < SPCC_CLIP_COUNT) {
        char number[8] = "";
        // The first car clip is the pace car and has a word in place of a number; the others pass
        // their offset from it to carNumberText.
        if (clip == SPCC_CAR_FIRST)
            std::snprintf(number, sizeof number, "%s", msgText(kMsPace));
        else
            carNumberText(number, clip - SPCC_CAR_FIRST);
        std::snprintf(text, sizeof text, "%s%s%s%s", msgText(kMsThe), number, msgText(kMsCar),
                      first ? "" : ".");
        // A car that opens the message gets a capital and no full stop, as the sentence goes on
        // after it; a later one closes the sentence.
        if (first) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    } else {
        const int32_t m = spccClipMessage(clip, t.road, t.pitSideNonNegative);
        // A clip without a message gives an empty piece, not an error.
        const char* base = m >= 0 ? msgText(m) : "";
        if (clip == 120)
            std::snprintf(text, sizeof text, "%s %d.", base, t.rpm);
        else if (clip == 213 || clip == 214)
            std::snprintf(text, sizeof text, "%s %d.", base, t.pitSpeedMph);
        else
            std::snprintf(text, sizeof text, "%s", base);
    }
    copyCut(out, text);
}

struct Subtitle {
    int32_t count = 0;
    SpotterClipId clip[3] = {SPCC_NONE, SPCC_NONE, SPCC_NONE};
    int32_t value = 0;
    // The next clip to be put on a line; equal to count when all have been.
    int32_t index = 0;
    char piece[kLineBytes] = "";
    char line[kLineBytes] = "";
    int32_t start = 0;
    // Zero means no line is being timed. buildLine sets at least 800, so a shown line is never
    // taken for idle.
    int32_t duration = 0;
    void (*end)() = nullptr;
} g_sub;

// Fills the line with as many pieces as fit, each followed by a blank.
void buildLine() {
    Subtitle& s = g_sub;
    s.line[0] = '\0';
    spotterSubtitlePiece(s.piece, s.clip[s.index], s.value, s.index == 0);
    // The blank and the terminator must fit too: after 40 characters a piece of 22 still goes on,
    // one of 23 waits for the next line. On an empty line the longest piece of 62 fits, so every
    // call uses at least one clip and the message cannot stall.
    while (s.index < s.count && std::strlen(s.piece) + 1 < kLineBytes - std::strlen(s.line)) {
        std::strcat(s.line, s.piece);
        std::strcat(s.line, " ");
        if (++s.index < s.count)
            spotterSubtitlePiece(s.piece, s.clip[s.index], s.value, s.index == 0);
    }
    s.start = spotterNow();
    // In milliseconds, with the blanks counted: 30 characters stay for 2000.
    s.duration = 40 * static_cast<int32_t>(std::strlen(s.line)) + 800;
}

} // namespace

void spotterSubtitlePiece(char* out, SpotterClipId clip, int32_t value, bool first) {
    pieceOf(out, clip, value, first, currentContext());
}

void spotterSubtitleSetEnd(void (*function)()) {
    g_sub.end = function;
    // Also stops the timing, so a line still showing will not call the new function.
    g_sub.start = g_sub.duration = 0;
}

// Does not call the end function, so the scheduler's playing flag is left as it was; spotterInit
// resets that itself.
void spotterSubtitleClear() {
    g_sub.index = g_sub.count;
    g_sub.start = g_sub.duration = 0;
    g_sub.line[0] = '\0';
}

void spotterShowSubtitle(SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value) {
    Subtitle& s = g_sub;
    // Clicks have no words, so they end at once, before this function returns.
    if (a >= 0 && a <= 9) {
        if (s.end) s.end();
        return;
    }
    s.clip[0] = a;
    s.clip[1] = b;
    s.clip[2] = c;
    // The first missing clip ends the message; a third after an empty second is not shown.
    s.count = b == SPCC_NONE ? 1 : c == SPCC_NONE ? 2 : 3;
    s.value = value;
    s.index = 0;
    buildLine();
}

void spotterSubtitleStep() {
    Subtitle& s = g_sub;
    if (s.duration == 0) return;
    const int32_t now = spotterNow();
    // If the clock has gone back, for instance after a restart, the line's time is counted anew
    // from here.
    if (now < s.start) s.start = now;
    if (now <= s.start + s.duration) return;
    s.line[0] = '\0';
    if (s.index >= s.count) {
        // Timing is stopped before the call, so the end is reported once only.
        s.start = s.duration = 0;
        if (s.end) s.end();
        return;
    }
    buildLine();
}

// Points into g_sub, so the text changes under the caller with the next line; it is empty when
// nothing is shown.
const char* spotterSubtitleLine() {
    return g_sub.line;
}

// ---- what the data kit speaks ----

namespace {

struct VoiceFile {
    std::string file, text;
};

const std::vector<VoiceFile>& voiceFiles() {
    static const std::vector<VoiceFile> list = [] {
        std::vector<VoiceFile> v;
        char text[kLineBytes];
        auto add = [&v](const char* file, const char* words) {
            // The first text given for a file name is kept, so clips or contexts that share a
            // recording yield one entry.
            for (const VoiceFile& f : v)
                if (f.file == file) return;
            v.push_back(VoiceFile{file, words});
        };
        TextContext oval{false, true, 55, 5500};
        for (SpotterClipId c = 10; c < SPCC_BASE_COUNT; ++c) {
            // Clips whose text holds an engine or pit speed are left out of the general loops, as
            // one fixed number would not do; the speeds are covered further down.
            if (c == SPCC_RPM_CLIP) continue;
            pieceOf(text, c, 0, false, oval);
            add(spccBaseFileName(c), text);
        }
        for (SpotterClipId c = SPCC_TRACK_FIRST; c <= SPCC_TRACK_LAST; ++c) {
            if (c == 213 || c == 214) continue;
            pieceOf(text, c, 0, false, oval);
            add(spccTrackFileName(c, false, true), text);
        }
        // Road texts can depend on the pit side, so both are tried, and names already listed fall
        // away in add.
        for (bool side : {true, false}) {
            TextContext road{true, side, 55, 5500};
            for (SpotterClipId c = 195; c <= 212; ++c) {
                pieceOf(text, c, 0, false, road);
                add(spccTrackFileName(c, true, side), text);
            }
        }
        // Eight limits, 35 to 70, each with two files, such as LIMIT35.WAV and KEEP35.WAV.
        for (int32_t mph = 35; mph <= 70; mph += 5) {
            TextContext t{false, true, mph, 5500};
            char file[16];
            for (SpotterClipId c : {213, 214}) {
                std::snprintf(file, sizeof file, c == 213 ? "LIMIT%d.WAV" : "KEEP%d.WAV", mph);
                pieceOf(text, c, 0, false, t);
                add(file, text);
            }
        }
        // Thirteen files, 2000 to 8000, that speak the bare number.
        for (int32_t rpm = 2000; rpm <= 8000; rpm += 500) {
            char file[16], words[16];
            std::snprintf(file, sizeof file, "N%d.WAV", rpm);
            std::snprintf(words, sizeof words, "%d", rpm);
            add(file, words);
        }
        for (int32_t n = 0; n <= 150; ++n) {
            pieceOf(text, SPCC_CAR_FIRST + n, 0, false, oval);
            add(spccCarFileName(n), text);
        }
        return v;
    }();
    return list;
}

} // namespace

int32_t spccVoiceFileCount() {
    return static_cast<int32_t>(voiceFiles().size());
}

bool spccVoiceFile(int32_t i, const char** file, const char** text) {
    const std::vector<VoiceFile>& v = voiceFiles();
    // Out of range, file and text are left untouched. Otherwise they point into the static list
    // and stay valid while the program runs.
    if (i < 0 || i >= static_cast<int32_t>(v.size())) return false;
    *file = v[i].file.c_str();
    *text = v[i].text.c_str();
    return true;
}
