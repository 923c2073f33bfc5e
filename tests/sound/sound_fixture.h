// The sound tests' fixture: a fresh home folder with the two sound folders, the test host,
// the loopback output, and the device returned to its state at start after each test.
#ifndef TESTS_SOUND_SOUND_FIXTURE_H
#define TESTS_SOUND_SOUND_FIXTURE_H

#include "platform/audio/audio.h"
#include "platform/audio/audio_probe.h"
#include "platform/vexcore/vexcore.h"
#include "sound/sound_local.h"
#include "sound/sound_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A canonical mono PCM WAV file: a 44-byte header and the data.
inline std::string wavFile(uint32_t rate, uint32_t bits, const std::vector<uint8_t>& pcm,
                           int32_t lengthField = -1) {
    auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    uint32_t length = lengthField < 0 ? static_cast<uint32_t>(pcm.size()) : lengthField;
    std::string s = "RIFF";
    le(s, 36 + length, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, 1, 2);
    le(s, rate, 4);
    le(s, rate * bits / 8, 4);
    le(s, bits / 8, 2);
    le(s, bits, 2);
    s += "data";
    le(s, length, 4);
    s.append(pcm.begin(), pcm.end());
    return s;
}

class SoundTest : public ::testing::Test {
protected:
    std::filesystem::path home;

    void SetUp() override {
        char tmpl[] = "/tmp/sound_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        std::filesystem::create_directories(home / "SOUND");
        std::filesystem::create_directories(home / "SOUND16");
        setenv("SORVIK_HOME", tmpl, 1);
        ASSERT_TRUE(errBegin());
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
        testHostReset();
        audioSetOutputMode(AUDIO_OUTPUT_LOOPBACK, 44100);
    }

    void TearDown() override {
        for (int id = SOUND_EFFECT_FIRST; id < SOUND_EFFECT_FIRST + SOUND_EFFECT_COUNT; ++id)
            soundEffectFree(id);
        carSoundsFree();
        appSoundClose();
        soundHookSetTick(nullptr);
        soundHookSetSessionStart(nullptr);
        soundHookSetSessionEnd(nullptr);
        fieldSoundReset();
        soundDeviceReset();
        libfileEnd();
        fileEnd();
        errEnd();
        std::filesystem::remove_all(home);
    }

    // What the sound code logged so far ("sorvik.log").
    std::string logged() const {
        std::ifstream in(home / "sorvik.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void put(const std::filesystem::path& rel, const std::string& bytes) {
        std::filesystem::create_directories((home / rel).parent_path());
        std::ofstream(home / rel, std::ios::binary) << bytes;
    }

    // Opens the device of a depth and checks that it did.
    void open(int32_t depth) {
        testHost().dirName = depth == 8 ? "SOUND" : "SOUND16";
        testHost().set(SOUND_OPT_SAMPLE_BITS, depth);
        soundDeviceInit(depth, 8);
        ASSERT_TRUE(soundIsOn());
        ASSERT_NE(soundDriverHandle(), 0);
    }

    // Two calls: the 3D driver serves every second one.
    static void service() {
        soundDriverService();
        soundDriverService();
    }

    static std::vector<AudioCall> calls(const std::vector<AudioCall>& all, const char* name) {
        std::vector<AudioCall> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [name](const AudioCall& c) { return c.name == name; });
        return out;
    }
};

#endif
