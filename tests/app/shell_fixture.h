// A fresh home folder per test (the kernel library's home through $SORVIK_HOME), with the
// log it writes, and the shell's records back at their built-in values.
#ifndef TESTS_APP_SHELL_FIXTURE_H
#define TESTS_APP_SHELL_FIXTURE_H

#include "app/app_local.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ShellHome : public ::testing::Test {
protected:
    std::filesystem::path home;

    void SetUp() override {
        char tmpl[] = "/tmp/shell_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("SORVIK_HOME", tmpl, 1);
        ASSERT_TRUE(errBegin());
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
        g_gameOptions = g_gameOptionsDefaults;
        g_raceOptions = g_raceOptionsDefaults;
        prefsReset();
    }

    void TearDown() override {
        libfileEnd();
        fileEnd();
        errEnd();
        std::filesystem::remove_all(home);
    }

    void put(const std::filesystem::path& rel, const std::string& bytes) {
        std::filesystem::create_directories((home / rel).parent_path());
        std::ofstream(home / rel, std::ios::binary) << bytes;
    }

    std::string read(const std::filesystem::path& rel) {
        std::ifstream in(home / rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string log() { return read("sorvik.log"); }
    bool logged(const std::string& text) { return log().find(text) != std::string::npos; }
};

#endif
