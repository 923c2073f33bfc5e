// The data kit's voice clips: every file the spotter names is there in both sample sets, in
// the set's format, and holds speech: long enough for its words, loud while it speaks, with
// the pauses between words that a steady tone or noise would not have.
#include "sound/spotter/spotter.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Wav {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<double> samples; // -1 to 1
    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

bool readWav(const std::string& path, Wav* w) {
    std::ifstream f(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return false;
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const uint32_t size = le(s, at + 4, 4);
        const size_t body = at + 8;
        if (size > s.size() - body) return false;
        if (id == "fmt " && size >= 16) {
            w->format = static_cast<uint16_t>(le(s, body, 2));
            w->channels = static_cast<uint16_t>(le(s, body + 2, 2));
            w->rate = le(s, body + 4, 4);
            w->bits = static_cast<uint16_t>(le(s, body + 14, 2));
        } else if (id == "data") {
            if (w->bits == 8)
                for (size_t i = 0; i < size; ++i)
                    w->samples.push_back((static_cast<uint8_t>(s[body + i]) - 128) / 128.0);
            else if (w->bits == 16)
                for (size_t i = 0; i + 1 < size; i += 2)
                    w->samples.push_back(static_cast<int16_t>(le(s, body + i, 2)) / 32768.0);
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// Loudness of each 50 ms window.
std::vector<double> windows(const Wav& w) {
    std::vector<double> out;
    const size_t n = w.rate / 20;
    for (size_t at = 0; n && at + n <= w.samples.size(); at += n) {
        double sum = 0;
        for (size_t i = at; i < at + n; ++i) sum += w.samples[i] * w.samples[i];
        out.push_back(std::sqrt(sum / n));
    }
    return out;
}

TEST(SpotterVoice, EveryClipIsSpeechInTheFormatOfItsSet) {
    const char* home = std::getenv("SORVIK_TEST_HOME");
    ASSERT_TRUE(home);
    const struct {
        const char* folder;
        uint32_t rate, bits;
    } sets[] = {{"SOUND", 11025, 8}, {"SOUND16", 22050, 16}};
    ASSERT_GT(spccVoiceFileCount(), 400);
    for (const auto& set : sets) {
        double shortest = 1e9, longest = 0;
        for (int32_t i = 0; i < spccVoiceFileCount(); ++i) {
            const char *file = nullptr, *text = nullptr;
            ASSERT_TRUE(spccVoiceFile(i, &file, &text));
            SCOPED_TRACE(std::string(set.folder) + "/" + file + " \"" + text + "\"");
            Wav w;
            ASSERT_TRUE(readWav(std::string(home) + "/" + set.folder + "/" + file, &w));
            EXPECT_EQ(w.format, 1);
            EXPECT_EQ(w.channels, 1);
            EXPECT_EQ(w.rate, set.rate);
            EXPECT_EQ(w.bits, set.bits);
            // A word takes a quarter of a second or so (a number spoken in words more); no clip
            // runs on for long.
            const double chars = static_cast<double>(std::strlen(text));
            EXPECT_GT(w.seconds(), 0.15 + chars * 0.02);
            EXPECT_LT(w.seconds(), 1.5 + chars * 0.12);
            const std::vector<double> loud = windows(w);
            ASSERT_GE(loud.size(), 3u);
            double peak = 0, quiet = 1;
            for (double l : loud) {
                peak = std::max(peak, l);
                quiet = std::min(quiet, l);
            }
            EXPECT_GT(peak, 0.05);
            EXPECT_LT(quiet, peak / 4);
            shortest = std::min(shortest, w.seconds() / (chars + 4));
            longest = std::max(longest, w.seconds() / (chars + 4));
        }
        // Speech runs at much the same pace in every clip.
        EXPECT_LT(longest, shortest * 6);
    }
}

} // namespace
