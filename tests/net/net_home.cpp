/*
 * Gives a test a fresh folder, makes it the home folder that the program's file layer works in,
 * and removes it with the object. File names are taken relative to it, and contents pass through
 * binary streams unchanged.
 */
#include "tests/net/net_home.h"

#include "platform/vexcore/vexcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

TempHome::TempHome() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/sorvik_net_home_XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    dir = made ? made : "/tmp";
    snprintf(homedir, sizeof homedir, "%s", dir.c_str());
    EXPECT_TRUE(libfileChDir(homedir));
}

TempHome::~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void TempHome::write(const char* name, const std::string& content) const {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
}

std::string TempHome::read(const char* name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempHome::exists(const char* name) const {
    return std::filesystem::exists(dir + "/" + name);
}
