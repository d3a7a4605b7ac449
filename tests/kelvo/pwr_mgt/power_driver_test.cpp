/*
 * Tests how the power-management driver handles sleep and wake messages delivered through a fake
 * notifier: it suspends the engine's drivers before allowing sleep, resumes them after wake, and
 * reaches the engine only through its port. SetUpTestSuite fills the driver registry with a fake
 * device driver and a power driver built by make_power_driver, which keeps the notifier's address
 * in engine_notifier so tests can deliver to the engine's own driver. The engine lives across
 * tests, so suspend and resume counts are measured from a snapshot taken in SetUp. Other tests
 * build standalone drivers on their own notifiers or on a recording port.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/pwr_mgt/driver.hpp"
#include "kelvo/pwr_mgt/power_message.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_power_notifier.hpp"
#include "support/recording_engine_port.hpp"
#include "support/recording_listener.hpp"

namespace {

namespace message = kelvo::pwr_mgt::power_message;

// A raw pointer to the notifier owned by the engine's power driver. It stays valid while the
// engine keeps that driver.
fake_power_notifier* engine_notifier = nullptr;

kelvo::core::driver* make_power_driver()
{
    auto notifier = std::make_unique<fake_power_notifier>();
    // The address is kept before ownership moves into the driver.
    engine_notifier = notifier.get();
    return new kelvo::pwr_mgt::driver(std::move(notifier), kelvo::core::engine_port::engine());
}

// The engine gets a fake device driver and the real power driver on a
// fake notifier, instead of the library's own drivers.
class power_driver_test : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto& registry = kelvo::core::driver_factory::instance();
        // Clearing first leaves only the two drivers inserted below. SetUp then checks that both
        // were built.
        registry.clear();
        registry.insert(&kelvo::core::driver_registerer<fake_driver>::constructor);
        registry.insert(&make_power_driver);
        kelvo::core::engine::instance();
    }

    void SetUp() override
    {
        ASSERT_NE(fake_driver::instance(), nullptr);
        ASSERT_NE(engine_notifier, nullptr);
        // Snapshot of the counts, so suspends() and resumes() measure only this test.
        before_ = devices().lifecycle();
    }

    static fake_driver& devices() { return *fake_driver::instance(); }
    static fake_power_notifier& power() { return *engine_notifier; }

    int suspends() const { return devices().lifecycle().suspends - before_.suspends; }
    int resumes() const { return devices().lifecycle().resumes - before_.resumes; }

    // Waits until both the fake driver and the notifier run, so that deliver reaches a started
    // driver.
    void start_engine(recording_listener& listener)
    {
        listener.start();
        ASSERT_TRUE(devices().wait_for([](fake_driver::counts const& c) { return c.running; }));
        ASSERT_TRUE(power().wait_until_running());
    }

    fake_driver::counts before_;
};

TEST_F(power_driver_test, sleep_suspends_every_driver_before_it_is_allowed_and_wake_resumes_them)
{
    capturing_logger trace;
    recording_listener listener;
    start_engine(listener);
    int const allowed_before = power().allowed();
    int suspends_when_allowed = -1;
    bool suspend_traced_when_allowed = false;
    // Runs at the moment sleep is allowed and records the suspend count and trace then. This
    // proves the suspension came first.
    power().on_allow([&] {
        suspends_when_allowed = suspends();
        suspend_traced_when_allowed = trace.contains("Drivers are being suspended.");
    });

    ASSERT_TRUE(power().deliver(message::system_will_sleep));
    EXPECT_EQ(power().allowed(), allowed_before + 1);
    EXPECT_EQ(suspends_when_allowed, 1);
    EXPECT_TRUE(suspend_traced_when_allowed);
    EXPECT_EQ(resumes(), 0);

    ASSERT_TRUE(power().deliver(message::system_has_powered_on));
    // The handler returns only after the resumption has run.
    EXPECT_EQ(resumes(), 1);
    EXPECT_TRUE(trace.contains("Drivers are being resumed."));
    EXPECT_TRUE(devices().lifecycle().running);

    // A second wake without a sleep between resumes nothing.
    ASSERT_TRUE(power().deliver(message::system_has_powered_on));
    EXPECT_EQ(resumes(), 1);
    // Cleared because the callback captures locals by reference that end with this test.
    power().on_allow(nullptr);
    listener.stop();
}

TEST_F(power_driver_test, listeners_wait_for_the_wake_while_the_drivers_are_suspended)
{
    recording_listener listener;
    start_engine(listener);
    ASSERT_TRUE(power().deliver(message::system_will_sleep));

    // Shared, so that if the wake fails the detached thread still owns a live listener.
    auto late = std::make_shared<recording_listener>();
    std::thread attach([late] { late->start(); });
    // Only the wake lets the waiting attach through.
    bool const woke = power().deliver(message::system_has_powered_on);
    // Detaching avoids blocking in join when the wake never arrives.
    if (!woke)
        attach.detach();
    ASSERT_TRUE(woke);
    attach.join();
    EXPECT_EQ(resumes(), 1);
    late->stop();
    listener.stop();
}

// No listener is started, so the shared engine's fake driver is neither suspended nor resumed, and
// sleep is still allowed once.
TEST_F(power_driver_test, sleep_without_a_running_engine_is_allowed_at_once_and_wake_resumes_nothing)
{
    auto notifier = std::make_unique<fake_power_notifier>();
    fake_power_notifier& standalone = *notifier;
    kelvo::pwr_mgt::driver driver(std::move(notifier), kelvo::core::engine_port::engine());
    driver.start();

    ASSERT_TRUE(standalone.deliver(message::system_will_sleep));
    EXPECT_EQ(standalone.allowed(), 1);
    ASSERT_TRUE(standalone.deliver(message::system_has_powered_on));
    EXPECT_EQ(suspends(), 0);
    EXPECT_EQ(resumes(), 0);
    driver.stop();
    EXPECT_FALSE(standalone.running());
}

// The driver speaks to the engine only through the port it was given.
TEST_F(power_driver_test, sleep_and_wake_go_through_the_drivers_engine_port)
{
    // The recording port records what the driver asks of it. Resume is asked only when the port
    // reports running.
    for (bool const running : {true, false}) {
        SCOPED_TRACE(running);
        recording_engine_port engine;
        engine.set_running(running);
        auto notifier = std::make_unique<fake_power_notifier>();
        fake_power_notifier& standalone = *notifier;
        kelvo::pwr_mgt::driver driver(std::move(notifier), engine);
        driver.start();
        ASSERT_TRUE(standalone.deliver(message::system_will_sleep));
        EXPECT_EQ(standalone.allowed(), 1);
        ASSERT_TRUE(standalone.deliver(message::system_has_powered_on));
        std::vector<std::string> const asked = running ? std::vector<std::string>{"suspend 0", "resume 0"}
                                                       : std::vector<std::string>{"suspend 0"};
        EXPECT_EQ(engine.summary(), asked);
        driver.stop();
    }
    // The real engine's drivers were never touched, since the driver spoke only to the recording
    // port.
    EXPECT_EQ(suspends(), 0);
}

TEST_F(power_driver_test, other_messages_are_answered_or_traced_by_the_table)
{
    struct row {
        unsigned long type;
        int allowed;
        char const* trace;
    };
    // Per message type: how much the allowed count must change, and which trace line must appear
    // (null means none at all).
    row const rows[] = {
        {message::can_system_sleep, 1, nullptr},
        {message::system_will_power_on, 0, nullptr},
        {message::system_will_not_sleep, 0, "Unhandled power event type: 3758097040"},
        {7, 0, "Unhandled power event type: 7"},
    };
    auto notifier = std::make_unique<fake_power_notifier>();
    fake_power_notifier& standalone = *notifier;
    kelvo::pwr_mgt::driver driver(std::move(notifier), kelvo::core::engine_port::engine());
    driver.start();
    for (row const& r : rows) {
        SCOPED_TRACE(r.type);
        // A fresh logger for each row, so only this delivery's lines are checked.
        capturing_logger trace;
        int const allowed_before = standalone.allowed();
        ASSERT_TRUE(standalone.deliver(r.type));
        EXPECT_EQ(standalone.allowed() - allowed_before, r.allowed);
        if (r.trace)
            EXPECT_TRUE(trace.contains(r.trace));
        else
            EXPECT_TRUE(trace.lines().empty());
    }
    driver.stop();
    EXPECT_EQ(suspends(), 0);
}

TEST_F(power_driver_test, suspend_and_resume_of_the_power_driver_only_trace)
{
    auto notifier = std::make_unique<fake_power_notifier>();
    fake_power_notifier& standalone = *notifier;
    kelvo::pwr_mgt::driver driver(std::move(notifier), kelvo::core::engine_port::engine());
    driver.start();
    capturing_logger trace;
    // Called directly, suspend and resume only trace, and the notifier keeps running.
    driver.suspend();
    driver.resume();
    EXPECT_THAT(trace.lines_without_time(),
                testing::ElementsAre(testing::EndsWith(": Drivers are being suspended."),
                                     testing::EndsWith(": Drivers are being resumed.")));
    EXPECT_TRUE(standalone.running());
    driver.stop();
}

// The system's own notifier, with the system bus pointed at nothing: it
// says so once for the driver's life and never holds up start or stop.
TEST_F(power_driver_test, without_a_system_bus_the_system_notifier_traces_once_and_does_nothing)
{
    // The previous value is copied, because the pointer from getenv may not survive setenv.
    char const* const saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string const saved_text = saved ? saved : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
    capturing_logger trace;
    {
        // Default construction uses the system notifier. Two start and stop cycles plus
        // destruction must still produce the trace only once.
        kelvo::pwr_mgt::driver driver;
        for (int cycle = 0; cycle < 2; ++cycle) {
            driver.start();
            driver.stop();
        }
    }
    if (saved)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_text.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    auto const lines = trace.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](std::string const& l) { return l.find("System sleep is not watched") != std::string::npos; }),
              1);
}

}  // namespace
