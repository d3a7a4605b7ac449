#include "support/qt/PendingSettingsWriter.h"

#include <cstdio>

#include "Common.h"
#include "SettingsStore.h"

void PendingSettingsWriter::OnTestEnd(const testing::TestInfo& test)
{
    // Only a program that has set a value has a store to write.
    if (VantorLib::Common::settingsRevision() == 0)
        return;
    if (!VantorLib::SettingsStore::instance().flush())
        std::fprintf(stderr, "The settings values left pending by %s.%s could not be written: they stay pending\n",
                     test.test_suite_name(), test.name());
}
