// For tests that need an X server: the test runs itself again under xvfb-run
// (1024 x 768 unless the test asks for another size, 24 bits) and passes
// that run's verdict on. The second run finds KALVORIA_UNDER_XVFB set and
// does the work; settings stay in memory.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

constexpr int xvfbScreenWidth = 1024, xvfbScreenHeight = 768;

inline bool underXvfb() { return std::getenv("KALVORIA_UNDER_XVFB") != nullptr; }

inline bool xvfbRunInstalled() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

inline void runCurrentTestUnderXvfb(int width = xvfbScreenWidth, int height = xvfbScreenHeight) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // -a looks for a free display from -n on; a start that depends on the
    // process keeps tests that run at the same time off each other's.
    const std::string command = "xvfb-run -a -n " + std::to_string(100 + getpid() % 800) +
                                " -s '-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24' env KALVORIA_UNDER_XVFB=1 GSETTINGS_BACKEND=memory '" + self +
                                "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}
