#pragma once
#include <gtest/gtest.h>

// Each test is a start of its own: an application that a test ended
// (Logger::drop() at its shut-down) leaves no closed log for the next test,
// whose first line makes a new one. Installed by the Qt tests' main().
class LogPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override;
};
