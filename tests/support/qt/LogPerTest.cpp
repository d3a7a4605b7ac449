/*
 * Restarts the application logger as each test begins.
 */
#include "support/qt/LogPerTest.h"

#include "Logger.h"

void LogPerTest::OnTestStart(const testing::TestInfo& /*test*/)
{
    VantorLib::Logger::startAgain();
}
