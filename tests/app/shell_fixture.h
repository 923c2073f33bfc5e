// The kernel library's fresh home folder per test, with the log it writes, and the shell's
// records and preferences back at their built-in values.
#ifndef TESTS_APP_SHELL_FIXTURE_H
#define TESTS_APP_SHELL_FIXTURE_H

#include "app/app_local.h"
#include "tests/platform/vexcore/vexcore_fixture.h"

#include <sstream>
#include <string>

class ShellHome : public HomeFolder {
protected:
    void SetUp() override {
        HomeFolder::SetUp();
        g_gameOptions = g_gameOptionsDefaults;
        g_raceOptions = g_raceOptionsDefaults;
        prefsReset();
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
