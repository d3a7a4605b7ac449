#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>

#include "device.pb.h"
#include "kelvo/core/connection.hpp"
#include "sim/sim_driver.hpp"
#include "sim/tcp_sim_connection.hpp"
#include "support/recording_engine_port.hpp"
#include "support/recording_listener.hpp"

namespace {

using namespace std::chrono_literals;

struct kind_case {
    sim::link_kind kind;
    char const* type;
};

kind_case const kinds[] = {
    {sim::link_kind::hid, "HID"},
    {sim::link_kind::cdc_acm, "CDC_ACM"},
    {sim::link_kind::tcp, "TCP"},
};

// A device "0012ABCD" holding /A.TXT.
struct present_device {
    present_device()
    {
        data::PbDeviceInfo info;
        info.set_deviceid("0012ABCD");
        device.set_device_info(info);
        device.put_file("/A.TXT", "hello");
    }

    sim::simulated_device device;
};

std::string read(kelvo::core::connection& link, std::string path)
{
    std::stringstream out;
    link.read(path, out);
    return out.str();
}

// Each kind of link is a real one, published under the device's id.
TEST(sim_driver, plugs_a_device_in_on_each_kind_of_link)
{
    for (auto const& c : kinds) {
        SCOPED_TRACE(c.type);
        present_device present;  // outlives the links the engine deletes
        recording_engine_port engine;
        sim::sim_driver driver(engine);
        driver.start();
        EXPECT_EQ(driver.plug(present.device, c.kind), 0x12ABCDu);
        auto* link = engine.published(0x12ABCD);
        ASSERT_NE(link, nullptr);
        std::string type;
        EXPECT_TRUE(link->type(type));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(read(*link, "/A.TXT"), "hello");
        driver.unplug(present.device);
        EXPECT_TRUE(engine.settle());
        EXPECT_EQ(engine.summary(), (std::vector<std::string>{"publish 12ABCD", "withdraw 12ABCD"}));
    }
}

TEST(sim_driver, publishes_what_is_plugged_in_while_it_runs)
{
    present_device present;  // outlives the links the engine deletes
    recording_engine_port engine;
    sim::sim_driver driver(engine);
    driver.plug(present.device, sim::link_kind::hid);
    EXPECT_TRUE(engine.messages().empty()) << "not before it starts";
    driver.start();
    driver.suspend();
    ASSERT_TRUE(engine.settle());
    driver.resume();
    driver.stop();
    driver.stop();
    EXPECT_EQ(engine.summary(), (std::vector<std::string>{"publish 12ABCD", "withdraw 12ABCD", "publish 12ABCD",
                                                          "withdraw 12ABCD"}));

    sim::simulated_device nameless;
    EXPECT_THROW(driver.plug(nameless, sim::link_kind::hid), std::invalid_argument);
    EXPECT_THROW(driver.plug(present.device, sim::link_kind::tcp), std::invalid_argument) << "plugged in already";
}

// A network link that loses its connection is withdrawn; the device stays
// plugged in and is published again when the driver starts again.
TEST(sim_driver, a_failed_network_link_is_withdrawn)
{
    present_device present;  // outlives the links the engine deletes
    recording_engine_port engine;
    sim::sim_driver driver(engine);
    driver.start();
    driver.plug(present.device, sim::link_kind::tcp);
    auto* link = dynamic_cast<sim::tcp_sim_connection*>(engine.published(0x12ABCD));
    ASSERT_NE(link, nullptr);
    link->drop_device_connection();
    ASSERT_TRUE(engine.wait_for("withdraw", 1));
    driver.stop();
    ASSERT_TRUE(engine.settle());
    driver.start();
    EXPECT_EQ(engine.summary(), (std::vector<std::string>{"publish 12ABCD", "withdraw 12ABCD", "publish 12ABCD"}));
    driver.stop();
}

// Installed in the registry, the driver is the engine's: a listener hears
// of the device it publishes.
TEST(sim_driver, installed_it_reaches_the_listeners)
{
    sim::install_sim_driver();
    recording_listener listener;
    listener.start();
    ASSERT_NE(sim::sim_driver::instance(), nullptr);
    present_device present;
    sim::sim_driver::instance()->plug(present.device, sim::link_kind::cdc_acm);
    ASSERT_TRUE(listener.wait_for_calls(1));
    sim::sim_driver::instance()->unplug(present.device);
    ASSERT_TRUE(listener.wait_for_calls(2));
    listener.stop();
    EXPECT_EQ(listener.names(), (std::vector<std::string>{"established", "disconnected"}));
    EXPECT_EQ(listener.calls().at(0).device_id, 0x12ABCDu);
}

}  // namespace
