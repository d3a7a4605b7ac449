#pragma once
#include <gtest/gtest.h>

// Writes the values a test left pending in the settings store when the test
// ends, so that they cannot stand for the file's values in the tests that
// follow in the same program (a test that writes the file through another
// writer would read the earlier test's value back for the store's write
// delay). Installed by the Qt test programs' mains.
class PendingSettingsWriter : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override;
};
