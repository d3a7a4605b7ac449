#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gmock/gmock.h>

#include "QuitOnTermination.h"
#include "support/hang_limit.hpp"

// The event loop of the application ends when the system asks the process
// to stop, as after the tray menu's Quit; the handlers are put back afterwards.
TEST(quit_on_termination_test, termination_signals_end_the_event_loop)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        struct sigaction before = {};
        ::sigaction(signalNumber, nullptr, &before);
        {
            QuitOnTermination quitOnTermination;
            ASSERT_TRUE(quitOnTermination.isInstalled());
            int requested = 0;
            QObject::connect(&quitOnTermination, &QuitOnTermination::SIGNAL_terminationRequested,
                             [&](int number) { requested = number; });
            bool timedOut = false;
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, [&] {
                timedOut = true;
                QCoreApplication::quit();
            });
            limit.start(test_limits::kHangLimitMs);

            ::raise(signalNumber);  // before the loop runs: acted on once it does
            QCoreApplication::exec();

            EXPECT_FALSE(timedOut);
            EXPECT_EQ(requested, signalNumber);
        }
        struct sigaction after = {};
        ::sigaction(signalNumber, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// Started with a hang-up ignored (nohup), Corvane outlives its terminal.
TEST(quit_on_termination_test, a_signal_ignored_by_the_starter_stays_ignored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    struct sigaction during = {};
    {
        QuitOnTermination quitOnTermination;
        ASSERT_TRUE(quitOnTermination.isInstalled());
        ::sigaction(SIGHUP, nullptr, &during);
    }
    struct sigaction after = {};
    ::sigaction(SIGHUP, nullptr, &after);
    ::sigaction(SIGHUP, &before, nullptr);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}
