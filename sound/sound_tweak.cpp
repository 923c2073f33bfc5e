// The sound tweak table: the built-in rows of both sample depths and the reader of
// "sndtweak.txt".
#include "sound/sound_local.h"

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

const SoundTweakRow g_soundTweak8[SOUND_TWEAK_ROWS] = {
    {0, 0, 0, 0},          {0.75f, 5000, 1, 1},   {0.55f, 7250, 1, 1},   {0.45f, 9750, 1, 1},
    {0.45f, 9750, -1, -1}, {0.45f, 6500, -1, -1}, {0.95f, 7500, -1, -1}, {1.0f, -1, -1, -1},
    {0.65f, -1, -1, -1},   {1.0f, -1, -1, -1}};

const SoundTweakRow g_soundTweak16[SOUND_TWEAK_ROWS] = {
    {0, 0, 0, 0},          {0.95f, 5000, 1, 1},   {0.7f, 7250, 1, 1},    {0.95f, 9750, 1, 1},
    {0.95f, 9750, -1, -1}, {0.95f, 6500, -1, -1}, {0.85f, 7500, -1, -1}, {1.0f, -1, -1, -1},
    {0.8f, -1, -1, -1},    {1.0f, -1, -1, -1}};

namespace {

// Words of a text, line by line.
class Words {
public:
    explicit Words(const char* text) : p_(text) {}
    // The next word on the current line; false at the end of the line.
    bool onLine(std::string* out) {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\r') ++p_;
        if (*p_ == '\0' || *p_ == '\n') return false;
        const char* start = p_;
        while (*p_ && !std::isspace(static_cast<unsigned char>(*p_))) ++p_;
        out->assign(start, p_);
        return true;
    }
    // The next word, on this line or a later one; false at the end of the text.
    bool next(std::string* out) {
        while (std::isspace(static_cast<unsigned char>(*p_))) ++p_;
        return onLine(out);
    }
    // True when the rest of the line is empty or a comment; moves to the next line.
    bool restIsComment() {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\r') ++p_;
        bool ok = *p_ == '\0' || *p_ == '\n' || *p_ == '#';
        skipLine();
        return ok;
    }
    void skipLine() {
        while (*p_ && *p_ != '\n') ++p_;
        if (*p_ == '\n') ++p_;
    }
    // The next word that does not begin a comment line.
    bool record(std::string* out) {
        while (next(out)) {
            if ((*out)[0] != '#') return true;
            skipLine();
        }
        return false;
    }

private:
    const char* p_;
};

bool toDouble(const std::string& w, double* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtod(w.c_str(), &end);
    return errno == 0 && end && *end == '\0' && end != w.c_str();
}

bool toInt(const std::string& w, int32_t* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(w.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || end == w.c_str() || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The scalers stretch the opponent-car boxes; far beyond this a box leaves the world's
// coordinates.
constexpr double kScalerLimit = 1000.0;

// An optional "name number" line; sets *value when the name matches and the number is one
// the car boxes can take.
void scaler(Words& words, const char* name, float* value) {
    std::string w, n;
    if (!words.record(&w)) return;
    double v = 0;
    if (words.onLine(&n) && strcasecmp(w.c_str(), name) == 0 && toDouble(n, &v) &&
        std::abs(v) <= kScalerLimit)
        *value = static_cast<float>(v);
    words.skipLine();
}

} // namespace

bool soundTweakParse(const char* text, const SoundTweakRow* builtin, SoundTweakRow* out,
                     float* p1Scaler, float* p2Scaler) {
    SoundTweakRow table[SOUND_TWEAK_ROWS] = {};
    Words words(text);
    for (int row = 1; row < SOUND_TWEAK_ROWS; ++row) {
        std::string w[4];
        if (!words.record(&w[0])) return false;
        for (int i = 1; i < 4; ++i)
            if (!words.onLine(&w[i])) return false;
        if (!words.restIsComment()) return false;
        double scale = 0, p1 = 0, p2 = 0;
        int32_t pitch = 0;
        if (!toDouble(w[0], &scale) || !(scale > 1e-7) || !(scale < 1.00000001)) return false;
        if (!toInt(w[1], &pitch) || (pitch <= 0 && pitch != -1)) return false;
        if (!toDouble(w[2], &p1)) return false;
        if (!toDouble(w[3], &p2) || !(std::abs(p2) > 1e-7)) return false;
        table[row].volumeScale = static_cast<float>(scale);
        table[row].pitchReference = pitch == -1 ? builtin[row].pitchReference : pitch;
        table[row].param3D1 = static_cast<float>(p1);
        table[row].param3D2 = static_cast<float>(p2);
    }
    float s1 = *p1Scaler, s2 = *p2Scaler;
    scaler(words, "P1_Scaler", &s1);
    scaler(words, "P2_Scaler", &s2);
    std::memcpy(out, table, sizeof table);
    *p1Scaler = s1;
    *p2Scaler = s2;
    return true;
}
