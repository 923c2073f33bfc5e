// The multiplayer log: lines the file could not take (a full disk) stay in the buffer and
// reach the file once it takes them again; lines that found the buffer full are counted.
#include "net/net_local.h"
#include "tests/net/net_home.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(MultiLog, LinesAreKeptUntilTheFileTakesThem) {
    TempHome home;
    const int32_t before = g_prefs.multiLog;
    g_prefs.multiLog = 1;
    multiLogOpen();
    ASSERT_TRUE(multiLogIsOpen());
    multiLogFlush();
    ASSERT_TRUE(home.exists("EXPORTS/NI_0.LOG"));

    vxFaultSet(VX_FAULT_WRITE, "NI_0.LOG", ENOSPC, -1);
    multiLogPuts("the first lap");
    multiLogFlush();
    EXPECT_GT(multiLogPending(), 0) << "a failed write keeps the lines";
    // Enough lines to fill the buffer while the disk is full.
    const std::string line(200, 'x');
    for (int i = 0; i < 400; ++i) multiLogPuts(line.c_str());
    multiLogFlush();
    vxFaultClear();

    multiLogPuts("the last lap");
    multiLogFlush();
    EXPECT_EQ(multiLogPending(), 0);
    multiLogClose();
    g_prefs.multiLog = before;
    const std::string log = home.read("EXPORTS/NI_0.LOG");
    EXPECT_NE(log.find("the first lap"), std::string::npos);
    EXPECT_NE(log.find("lines lost: the log file could not be written"), std::string::npos);
    EXPECT_NE(log.find("the last lap"), std::string::npos);
}

} // namespace
