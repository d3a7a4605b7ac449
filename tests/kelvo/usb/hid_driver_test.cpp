// The HID driver against a fake device source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kelvo/usb/hid_connection.hpp"
#include "kelvo/usb/hid_driver.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_hid_source.hpp"
#include "support/fake_hid_wire.hpp"
#include "support/recording_engine_port.hpp"

using testing::ElementsAre;

namespace {

class hid_driver_test : public testing::Test {
protected:
    // The raw source pointer is kept before ownership moves into the driver, so tests can plug and
    // unplug through it.
    hid_driver_test()
    {
        auto owned = std::make_unique<fake_hid_source>();
        source = owned.get();
        driver = std::make_unique<kelvo::usb::hid_driver>(std::move(owned), engine, 300);
    }

    std::shared_ptr<fake_hid_handle> handle(std::string serial)
    {
        // Each handle gets its own fake wire.
        return std::make_shared<fake_hid_handle>(std::move(serial), std::make_shared<fake_hid_wire>());
    }

    capturing_logger log;
    recording_engine_port engine;
    fake_hid_source* source = nullptr;
    std::unique_ptr<kelvo::usb::hid_driver> driver;
};

TEST_F(hid_driver_test, publishes_present_devices_before_start_returns_and_withdraws_at_stop_in_id_order)
{
    // Serials are normalized: leading zeros and spaces are dropped and lower-case hex is
    // upper-cased, so "00C0FFEE" becomes C0FFEE and "  1a2b" becomes 1A2B.
    source->plug(1, handle("00C0FFEE"));
    source->plug(2, handle("  1a2b"));
    source->plug(3, handle(""));  // no serial: ignored
    driver->start();
    EXPECT_THAT(engine.summary(), ElementsAre("publish C0FFEE", "publish 1A2B"));
    std::string type;
    ASSERT_NE(nullptr, engine.published(0x1A2B));
    EXPECT_TRUE(engine.published(0x1A2B)->type(type));
    EXPECT_EQ("HID", type);
    // stop withdraws by ascending id, 0x1A2B before 0xC0FFEE, not in publishing order.
    driver->stop();
    EXPECT_THAT(engine.summary(),
                ElementsAre("publish C0FFEE", "publish 1A2B", "withdraw 1A2B", "withdraw C0FFEE"));
}

TEST_F(hid_driver_test, publishes_on_arrival_and_withdraws_on_removal)
{
    driver->start();
    EXPECT_TRUE(log.contains("No USB HID training computer attached."));
    source->plug(7, handle("42"));
    // Waits until the driver has handled the arrival, so the unplug that follows is not seen
    // first.
    ASSERT_TRUE(source->wait_until_reported());
    source->unplug(7);
    // Unplugging entry 8, which was never plugged, is ignored.
    source->unplug(8);  // never seen: nothing happens
    ASSERT_TRUE(source->wait_until_reported());
    driver->stop();
    EXPECT_THAT(engine.summary(), ElementsAre("publish 42", "withdraw 42"));
}

TEST_F(hid_driver_test, two_interfaces_with_one_serial_make_one_connection)
{
    source->plug(1, handle("99"));
    source->plug(2, handle("99"));
    driver->start();
    source->unplug(1);
    ASSERT_TRUE(source->wait_until_reported());
    source->unplug(2);
    ASSERT_TRUE(source->wait_until_reported());
    driver->stop();
    // Two interfaces sharing serial 99 produce only one publish and one withdraw.
    EXPECT_THAT(engine.summary(), ElementsAre("publish 99", "withdraw 99"));
}

TEST_F(hid_driver_test, devices_are_published_again_after_sleep_and_wake)
{
    source->plug(1, handle("5"));
    driver->start();
    driver->suspend();
    // The engine deletes the withdrawn links before it resumes its drivers.
    ASSERT_TRUE(engine.settle());
    driver->resume();
    driver->stop();
    EXPECT_THAT(engine.summary(), ElementsAre("publish 5", "withdraw 5", "publish 5", "withdraw 5"));
    // The source is run once at start and once again at resume.
    EXPECT_EQ(2, source->runs());
}

TEST(hid_driver_platform, starts_and_stops_on_this_machine_without_devices)
{
    // Whatever udev finds here (usually nothing, or no udev at all), start
    // and stop must return and publish no foreign device.
    recording_engine_port engine;
    // Uses the real udev-backed source. Devices present on the machine may be published, so only
    // message kinds are checked.
    kelvo::usb::hid_driver driver(kelvo::usb::platform_hid_device_source(), engine);
    driver.start();
    driver.stop();
    for (auto const& m : engine.messages())
        EXPECT_TRUE(m.kind == "publish" || m.kind == "withdraw");
}

}  // namespace
