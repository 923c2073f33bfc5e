// The frame clock, driven by a clock of the test's own.
#include "tests/app/shell_fixture.h"

#include <cstdarg>
#include <cstdio>

namespace {

uint32_t g_now = 0;
uint32_t fakeNow() {
    return g_now;
}

std::string g_netLog;
void fakeNetLog(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_netLog += line;
    g_netLog += '\n';
}

class ShellClock : public ShellHome {
protected:
    void SetUp() override {
        ShellHome::SetUp();
        g_now = 5000; // any start: the clock counts from it
        g_netLog.clear();
        clockSetTimeSource(fakeNow);
        clockSetNetLog(fakeNetLog);
        clockStart();
    }
    void TearDown() override {
        clockSetTimeSource(nullptr);
        clockSetNetLog(nullptr);
        ShellHome::TearDown();
    }
    // Steps the clock as the tick thread does: sleep what it says, then the next step.
    void onTime() {
        int32_t sleep = clockFrameStep();
        g_now += (uint32_t)sleep;
    }
};

TEST_F(ShellClock, OnTimeTicksSleepToTheTarget) {
    EXPECT_EQ(clockFrameStep(), 33);
    EXPECT_DOUBLE_EQ(clockTarget(), 66.0);
    g_now += 33;
    EXPECT_EQ(clockFrameStep(), 33);
    EXPECT_EQ(clockLateTicks(), 0);
    EXPECT_EQ(clockOverrunEvents(), 0);
}

TEST_F(ShellClock, LateTickRunsAtOnceAndIsCounted) {
    g_now += 133; // the first tick is due at 33: 100 ms late
    EXPECT_EQ(clockFrameStep(), 0);
    EXPECT_EQ(clockLateTicks(), 3);
    EXPECT_EQ(clockOverrunEvents(), 1);
    EXPECT_EQ(clockOverrunTotal(), 100);
    EXPECT_DOUBLE_EQ(clockTarget(), 66.0); // not resynchronised
    EXPECT_TRUE(logged("Raw time overflow -100"));
    EXPECT_EQ(g_netLog, "");
    clockLogOverrunStats();
    EXPECT_EQ(g_netLog, "CPU stats: 1 overrun events 100 overrun ticks\n");
    clockResetOverrunStats();
    EXPECT_EQ(clockOverrunEvents(), 0);
    EXPECT_EQ(clockOverrunTotal(), 0);
}

TEST_F(ShellClock, MajorGapResynchronises) {
    g_now += 1533; // 1500 ms late
    EXPECT_EQ(clockFrameStep(), 0);
    EXPECT_EQ(g_netLog.rfind("Major time gap:  -1500 (", 0), 0u);
    EXPECT_DOUBLE_EQ(clockTarget(), 1533.0 + 33.0); // now + 33
    EXPECT_EQ(clockLateTicks(), 45);
}

TEST_F(ShellClock, EarlyTickIsCutToFortyAndWarnsOnce) {
    // Steps without time passing run the target ahead of the clock.
    EXPECT_EQ(clockFrameStep(), 33); // target 66
    EXPECT_EQ(clockFrameStep(), 40); // 66 ahead
    EXPECT_EQ(clockMessageMute(), 60);
    EXPECT_EQ(clockFrameStep(), 40); // 99 ahead
    g_now += 12;
    EXPECT_EQ(clockFrameStep(), 40); // 120 ahead: the target still moves on by 33
    EXPECT_DOUBLE_EQ(clockTarget(), 165.0);
    std::string text = log();
    size_t first = text.find("Raw time underflow 66");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("Raw time underflow", first + 1), std::string::npos);
}

TEST_F(ShellClock, ConsecutiveWarningsAreMuted) {
    g_now += 100;
    clockFrameStep();
    g_now += 100;
    clockFrameStep(); // mute 59 is not below 30
    std::string text = log();
    size_t first = text.find("Raw time overflow");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("Raw time overflow", first + 1), std::string::npos);
}

TEST_F(ShellClock, SkewCorrectionMovesOneTargetOnce) {
    clockSetSkewAdjust(470); // about 1 ms
    clockFrameStep();
    EXPECT_NEAR(clockTarget(), 66.0 + 470 * 49.0 / 23040.0, 1e-9);
    double before = clockTarget();
    g_now += 33;
    clockFrameStep();
    EXPECT_DOUBLE_EQ(clockTarget(), before + 33.0);
}

TEST_F(ShellClock, MsToNextTick) {
    EXPECT_EQ(clockMsToNextTick(), 33);
    g_now += 40;
    EXPECT_EQ(clockMsToNextTick(), -7);
}

TEST_F(ShellClock, ClockSurvivesTickCountWrap) {
    g_now = 0xFFFFFFF0u;
    clockStart();
    g_now += 0x20; // wrapped past zero, 32 ms later
    EXPECT_EQ(clockFrameStep(), 1);
}

} // namespace
