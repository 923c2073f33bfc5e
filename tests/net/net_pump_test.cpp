// The network pumps on the tick thread against the session's start and end on the main
// thread: the pumps run outside the game lock and ask whether a session is on only under it,
// so the end never frees the reliable channels under a pass.
#include "net/net_local.h"

#include "app/app.h"
#include "platform/vexcore/vexcore.h"
#include "tests/fixtures/locked_ticker.h"
#include "tests/net/net_home.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(NetPumps, ASessionStartsAndEndsBesideTheTickThreadsPumps) {
    ASSERT_TRUE(errBegin() && fileBegin() && libfileBegin(nullptr));
    TempHome home;
    g_gameOptions = g_gameOptionsDefaults;
    g_raceOptions = g_raceOptionsDefaults;
    g_gameOptions.connectIp = 1;
    g_gameOptions.connectIpx = 0;
    g_gameOptions.connectInternet = 0;
    // A port of this process's own.
    netSetSubstitutePort(20000 + (getpid() * 11) % 40000);
    {
        LockedTicker ticker(
            [] {
                multiReceivePump();
                multiSendPump();
            },
            false);
        ASSERT_TRUE(ticker.Started());
        for (int32_t round = 0; round < 20; ++round) {
            // A screen opens the session from its dispatch, inside the lock.
            gameLockEnter();
            const bool open = multiSessionOpen(true);
            gameLockLeave();
            ASSERT_TRUE(open) << "round " << round;
            ASSERT_TRUE(ticker.WaitPasses(2));
            EXPECT_EQ(netRole(), NET_MASTER);
            // Leaving the game ends it from outside the lock.
            multiEnd();
            ASSERT_TRUE(ticker.WaitPasses(2));
            EXPECT_EQ(netRole(), NET_SINGLE);
        }
    }
}

} // namespace
