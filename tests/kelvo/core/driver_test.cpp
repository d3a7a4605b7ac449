/*
 * Exercises the driver base class, the driver_factory registry and the ble_central_interface
 * singleton through small drivers and monitors that append what happens to them to one global
 * journal. The registry keeps each creator once, makes one unstarted driver per creator and
 * destroys them again. The BLE access point logs when no driver is set, forwards calls once one
 * is, and tells attached monitors when a driver comes and goes.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "kelvo/ble/ble_central_interface.hpp"
#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "support/capturing_logger.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Global rather than a fixture member so the drivers' destructors and the monitors can write to
// it; SetUp clears it before each test.
std::vector<std::string> journal;

// Records its life in the journal; keeps the default suspend and resume.
struct plain_driver : kelvo::core::driver {
    ~plain_driver() override { journal.push_back("destroyed"); }
    void start() override { journal.push_back("start"); }
    void stop() override { journal.push_back("stop"); }
    void connect_device(std::string const& address) override { journal.push_back("connect " + address); }
    void disconnect_device(std::string const& address) override { journal.push_back("disconnect " + address); }
};

struct other_driver : plain_driver {};

class driver_test : public testing::Test {
protected:
    void SetUp() override { journal.clear(); }
};

TEST_F(driver_test, default_suspend_and_resume_stop_and_start)
{
    plain_driver driver;
    driver.suspend();
    driver.resume();
    // The defaults are seen to call stop() and then start().
    EXPECT_THAT(journal, ElementsAre("stop", "start"));
}

TEST_F(driver_test, registry_holds_each_creator_once_and_populates_one_driver_per_type)
{
    kelvo::core::driver_factory registry;
    registry.insert(&kelvo::core::driver_registerer<plain_driver>::constructor);
    registry.insert(&kelvo::core::driver_registerer<other_driver>::constructor);
    registry.insert(&kelvo::core::driver_registerer<plain_driver>::constructor);
    EXPECT_EQ(registry.creators().size(), 2u);
    // A copy of the registry starts with no creators.
    EXPECT_THAT(kelvo::core::driver_factory(registry).creators(), IsEmpty());

    kelvo::core::drivers drivers;
    registry.populate(drivers);
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(journal.size(), 0u);  // created, not started
    int plain = 0;
    for (auto* driver : drivers)
        plain += dynamic_cast<other_driver*>(driver) ? 0 : 1;
    EXPECT_EQ(plain, 1);

    registry.deplete(drivers);
    EXPECT_THAT(drivers, IsEmpty());
    EXPECT_THAT(journal, ElementsAre("destroyed", "destroyed"));
    // A second deplete on the emptied container destroys nothing more.
    registry.deplete(drivers);
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(driver_test, the_process_registry_is_one_object)
{
    EXPECT_EQ(&kelvo::core::driver_factory::instance(), &kelvo::core::driver_factory::instance());
}

struct recording_monitor : kelvo::ble::ble_monitor_interface {
    explicit recording_monitor(std::string name) : name(std::move(name)) {}
    void driver_present() override { journal.push_back(name + " present"); }
    void driver_absent() override { journal.push_back(name + " absent"); }
    std::string name;
};

TEST_F(driver_test, ble_access_point_tells_monitors_and_reaches_the_driver)
{
    // The instance lives for the whole process, so the test detaches its monitors and clears the
    // driver before they go out of scope.
    auto& ble = kelvo::ble::ble_central_interface::instance();
    capturing_logger logger;
    recording_monitor first("first");
    recording_monitor second("second");
    ble.attach_listener(&first);
    ble.attach_listener(&second);
    // Attaching the same monitor again still leaves two monitors.
    ble.attach_listener(&first);
    EXPECT_EQ(ble.monitors().size(), 2u);

    ble.connect_device("AA:BB");
    ble.disconnect_device("AA:BB");
    auto const lines = logger.lines_without_time();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], testing::MatchesRegex("src/kelvo/ble/ble_central_interface@[0-9]+ void "
                                                "kelvo::ble::ble_central_interface::connect_device\\(const "
                                                "std::string &\\): driver not present"));
    EXPECT_THAT(lines[1], testing::HasSubstr("disconnect_device(const std::string &): driver not present"));

    plain_driver driver;
    ble.set_driver(&driver);
    ble.connect_device("AA:BB");
    // The driver is given the address as passed, even one that was never connected.
    ble.disconnect_device("CC:DD");
    ble.detach_listener(&second);
    ble.detach_listener(&second);
    // Only first hears of the absence, as second was detached before the driver was cleared.
    ble.set_driver(nullptr);
    ble.detach_listener(&first);

    std::vector<std::string> expected = {"present", "present", "connect AA:BB", "disconnect CC:DD", "first absent"};
    // Monitors are told in address order.
    bool const first_is_lower = &first < &second;
    expected[0] = (first_is_lower ? "first" : "second") + std::string(" present");
    expected[1] = (first_is_lower ? "second" : "first") + std::string(" present");
    EXPECT_EQ(journal, expected);
    EXPECT_THAT(ble.monitors(), IsEmpty());
}

}  // namespace
