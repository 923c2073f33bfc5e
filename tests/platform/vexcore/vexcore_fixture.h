// A fresh home folder per test, made the library's home through $SORVIK_HOME.
#ifndef TESTS_VEXCORE_FIXTURE_H
#define TESTS_VEXCORE_FIXTURE_H

#include "platform/vexcore/vexcore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Tests run against real files on disk, so a test may leave its folder in whatever state it likes:
// the next one gets a new folder.
class HomeFolder : public ::testing::Test {
protected:
    std::filesystem::path home;

    void SetUp() override {
        // mkdtemp fills in the X's in place, so this must be a writable array; afterwards it holds
        // the real path.
        char tmpl[] = "/tmp/vexcore_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        // Set before the begin calls, so the library finds this folder when it starts.
        setenv("SORVIK_HOME", tmpl, 1);
        ASSERT_TRUE(errBegin());
        ASSERT_TRUE(fileBegin());
        ASSERT_TRUE(libfileBegin(nullptr));
    }

    void TearDown() override {
        // Ended in the reverse of the order they began, before their folder is deleted.
        libfileEnd();
        fileEnd();
        errEnd();
        std::filesystem::remove_all(home);
    }

    void put(const std::filesystem::path& rel, const std::string& bytes) {
        std::filesystem::create_directories((home / rel).parent_path());
        std::ofstream(home / rel, std::ios::binary) << bytes;
    }
};

#endif
