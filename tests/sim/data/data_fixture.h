// Home folders for the race-data tests: a fresh one per test, or the data kit's sample home.
#ifndef TESTS_SIM_DATA_DATA_FIXTURE_H
#define TESTS_SIM_DATA_DATA_FIXTURE_H

#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A fresh, empty home folder made the kernel library's home.
class DataHome : public ::testing::Test {
protected:
    std::filesystem::path home;

    void SetUp() override {
        char tmpl[] = "/tmp/simdata_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        begin(home);
    }

    void TearDown() override {
        end();
        std::filesystem::remove_all(home);
    }

    static void begin(const std::filesystem::path& h) {
        setenv("SORVIK_HOME", h.c_str(), 1);
        ASSERT_TRUE(errBegin());
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
    }

    static void end() {
        trackFreeTrk();
        linesFree();
        trackListFree();
        libfileEnd();
        fileEnd();
        errEnd();
    }

    void put(const std::filesystem::path& rel, const std::string& bytes) {
        std::filesystem::create_directories((home / rel).parent_path());
        std::ofstream(home / rel, std::ios::binary) << bytes;
    }

    std::string get(const std::filesystem::path& rel) {
        std::ifstream in(home / rel, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool exists(const std::filesystem::path& rel) { return std::filesystem::exists(home / rel); }

    // What the error and debug output wrote so far.
    std::string log() { return get("sorvik.log"); }

    // Enters a folder below the home folder (created when missing).
    void enter(const std::filesystem::path& rel) {
        std::filesystem::create_directories(home / rel);
        ASSERT_TRUE(libfileChDir(homedir));
        ASSERT_TRUE(libfileChDir(rel.c_str()));
    }
};

// The data kit's sample home folder ($SORVIK_TEST_HOME), used read-only.
inline std::filesystem::path sampleHome() {
    const char* h = std::getenv("SORVIK_TEST_HOME");
    return h ? std::filesystem::path(h) : std::filesystem::path();
}

inline const std::vector<std::string>& sampleTracks() {
    static const std::vector<std::string> t = {"CRESTON", "HARLOWRG", "MILLBROK", "TALLMOOR"};
    return t;
}

// A little-endian byte builder for the fixtures.
struct Bytes {
    std::string s;
    Bytes& i32(int32_t v) {
        for (int k = 0; k < 4; ++k)
            s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 255);
        return *this;
    }
    Bytes& u8(uint8_t v) {
        s += static_cast<char>(v);
        return *this;
    }
    Bytes& text(const std::string& t) {
        s += t;
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

#endif
