// The CDC-ACM driver against a fake tty source, with simulated training
// computers on pseudo-terminals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "kelvo/usb/cdc_acm_connection.hpp"
#include "kelvo/usb/cdc_acm_driver.hpp"
#include "kelvo/usb/serial_port_linux.hpp"
#include "kelvo/usb/usb_ids.hpp"
#include "sim/cdc_acm_framing.hpp"
#include "sim/pseudo_terminal.hpp"
#include "sim/simulated_device.hpp"
#include "support/capturing_logger.hpp"
#include "support/failing_serial_port.hpp"
#include "support/fake_cdc_acm_source.hpp"
#include "support/recording_engine_port.hpp"

using kelvo::usb::usb_node;
using testing::ElementsAre;

namespace {

// A simulated training computer behind a pseudo-terminal.
struct sim_tty {
    // framing is initialised from device and from the master end that pty hands over, so it
    // depends on device and pty being declared, and therefore constructed, before it. The driver
    // under test opens the slave path.
    sim_tty() : framing(device, pty.take_master()) {}
    sim::simulated_device device;
    sim::pseudo_terminal pty;
    sim::cdc_acm_framing framing;
};

// Builds a node that passes the vendor and product checks unless a test changes it. The vendor is
// always the maker id and the product defaults to the CDC-ACM id, so tests vary only the entry,
// devnode, serial and, where needed, the product.
usb_node node(std::uint64_t entry, std::string const& path, std::string const& serial,
              std::uint16_t product = kelvo::usb::cdc_acm_product_id)
{
    usb_node n;
    n.entry = entry;
    n.devnode = path;
    n.vendor_id = kelvo::usb::maker_vendor_id;
    n.product_id = product;
    n.serial = serial;
    return n;
}

class cdc_acm_driver_test : public testing::Test {
protected:
    // The real Linux serial port is the default so that the ptys see real termios calls, and a
    // failing port can be passed instead. The raw source pointer is kept because the driver takes
    // ownership, and tests still need it to change what is present.
    void make_driver(std::unique_ptr<kelvo::usb::serial_port> port = std::make_unique<kelvo::usb::serial_port_linux>())
    {
        auto owned = std::make_unique<fake_cdc_acm_source>();
        source = owned.get();
        driver = std::make_unique<kelvo::usb::cdc_acm_driver>(std::move(owned), std::move(port), engine,
                                                              std::chrono::milliseconds(0), std::chrono::seconds(5));
    }
    void TearDown() override
    {
        // driver is null when a test never called make_driver. Stopping here covers tests that end
        // with the driver still running.
        if (driver)
            driver->stop();
    }

    // log is declared first, so it is constructed before the ptys, engine and driver and can
    // capture what they trace.
    capturing_logger log;
    sim_tty first, second;
    recording_engine_port engine;
    fake_cdc_acm_source* source = nullptr;
    std::unique_ptr<kelvo::usb::cdc_acm_driver> driver;
};

TEST_F(cdc_acm_driver_test, publishes_the_training_computers_present_and_nothing_else)
{
    // Of the six nodes, only node 1 may be published. Nodes 2 and 3 carry other product ids, node
    // 4 has no devnode (the "missing cu" trace), one node has a foreign vendor and one has no
    // product id.
    make_driver();
    usb_node other_vendor = node(5, second.pty.slave_path(), "1");
    other_vendor.vendor_id = 0x1234;
    usb_node no_ids = node(6, second.pty.slave_path(), "2");
    no_ids.product_id.reset();
    source->set_present({node(1, first.pty.slave_path(), "00C0FFEE"), node(2, second.pty.slave_path(), "3", 8),
                         node(3, second.pty.slave_path(), "4", 9), node(4, "", "5"), other_vendor, no_ids});
    driver->start();
    // Serial "00C0FFEE" is published as C0FFEE.
    EXPECT_THAT(engine.summary(), ElementsAre("publish C0FFEE"));
    EXPECT_TRUE(log.contains("missing cu"));
    EXPECT_TRUE(log.contains("cu: " + first.pty.slave_path()));
    EXPECT_TRUE(log.contains("CDC ACM connection ready for use"));
    // The published link speaks to the device.
    first.device.put_file("/A.TXT", "hello");
    // The link is looked up under 0xC0FFEE, which is the serial read as hexadecimal.
    auto* link = dynamic_cast<kelvo::usb::cdc_acm_connection*>(engine.published(0xC0FFEE));
    ASSERT_NE(link, nullptr);
    std::stringstream out;
    std::string path = "/A.TXT";
    link->read(path, out);
    EXPECT_EQ(out.str(), "hello");
}

TEST_F(cdc_acm_driver_test, the_tty_is_a_raw_fast_link_while_open_and_as_before_afterwards)
{
    // The watcher is opened on the slave before the driver starts and stays open, so tcgetattr can
    // sample the same tty before, during and after. O_NOCTTY keeps the tty from becoming the test
    // process's controlling terminal.
    int const watcher = open(first.pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watcher, 0);
    termios before{}, during{}, after{};
    ASSERT_EQ(tcgetattr(watcher, &before), 0);
    make_driver();
    source->set_present({node(1, first.pty.slave_path(), "AB")});
    driver->start();
    ASSERT_EQ(tcgetattr(watcher, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), speed_t(B230400));
    EXPECT_EQ(cfgetispeed(&during), speed_t(B230400));
    // 8 data bits, one stop bit, no parity and RTS/CTS flow control.
    EXPECT_EQ(during.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS), tcflag_t(CS8 | CRTSCTS));
    // No software flow control and no CR-to-NL translation on input.
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF | IXANY | ICRNL), tcflag_t(0));
    // Non-canonical input, with no echo and no signal characters.
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    // No output post-processing.
    EXPECT_EQ(during.c_oflag & OPOST, tcflag_t(0));
    driver->stop();
    // The settings are compared only after settle, once the withdrawn link has been deleted.
    ASSERT_TRUE(engine.settle());
    ASSERT_EQ(tcgetattr(watcher, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    close(watcher);
}

TEST_F(cdc_acm_driver_test, a_tty_held_by_another_is_refused)
{
    make_driver();
    source->set_present({node(1, first.pty.slave_path(), "AB")});
    driver->start();
    int fd = -1;
    // The driver holds the tty exclusively, so a fresh port object gets EWOULDBLOCK.
    EXPECT_EQ(kelvo::usb::serial_port_linux().open_exclusive(first.pty.slave_path(), fd), EWOULDBLOCK);
    // A second driver finds the same tty busy.
    recording_engine_port other_engine;
    auto other_source = std::make_unique<fake_cdc_acm_source>();
    other_source->set_present({node(1, first.pty.slave_path(), "AB")});
    kelvo::usb::cdc_acm_driver other(std::move(other_source), std::make_unique<kelvo::usb::serial_port_linux>(),
                                     other_engine, std::chrono::milliseconds(0));
    other.start();
    other.stop();
    // The second driver publishes nothing, and its failed open is traced with the errno.
    EXPECT_TRUE(other_engine.messages().empty());
    EXPECT_TRUE(log.contains("Failed to open PORT: " + first.pty.slave_path() + " error: " + std::to_string(EWOULDBLOCK)));
}

TEST_F(cdc_acm_driver_test, arrivals_and_removals_publish_and_withdraw)
{
    make_driver();
    driver->start();
    ASSERT_TRUE(source->appear(node(9, first.pty.slave_path(), "0A")));
    // A second arrival with the same entry publishes nothing more and is traced instead.
    ASSERT_TRUE(source->appear(node(9, first.pty.slave_path(), "0A")));
    EXPECT_TRUE(log.contains("connection allready exists"));
    // Entry 4 never appeared, so its removal changes nothing.
    ASSERT_TRUE(source->disappear(4));
    ASSERT_TRUE(source->disappear(9));
    EXPECT_TRUE(log.contains("CDC ACM disappeared"));
    // Serial "0A" is published and withdrawn as A.
    EXPECT_THAT(engine.summary(), ElementsAre("publish A", "withdraw A"));
}

TEST_F(cdc_acm_driver_test, stop_withdraws_in_entry_order_and_start_publishes_again)
{
    make_driver();
    source->set_present({node(7, first.pty.slave_path(), "77"), node(3, second.pty.slave_path(), "33")});
    driver->start();
    driver->stop();
    // The engine deletes the withdrawn links (freeing their ttys) before it
    // starts its drivers again.
    ASSERT_TRUE(engine.settle());
    driver->start();
    // Publishing follows the order of the present list (77, then 33), but stop withdraws by
    // ascending entry: entry 3 (serial 33) goes before entry 7 (serial 77).
    EXPECT_THAT(engine.summary(), ElementsAre("publish 77", "publish 33", "withdraw 33", "withdraw 77", "publish 77",
                                              "publish 33"));
}

TEST_F(cdc_acm_driver_test, a_device_without_serial_number_is_not_opened)
{
    make_driver();
    source->set_present({node(1, first.pty.slave_path(), "")});
    driver->start();
    EXPECT_TRUE(engine.messages().empty());
    int fd = -1;
    kelvo::usb::serial_port_linux port;
    // The exclusive open succeeding shows that the driver never opened the tty of a device whose
    // serial is empty.
    ASSERT_EQ(port.open_exclusive(first.pty.slave_path(), fd), 0);
    port.close(fd);
}

TEST_F(cdc_acm_driver_test, each_failing_step_is_traced_and_closes_the_tty)
{
    struct step {
        char const* name;
        std::string trace;
        int closed;
    };
    // Each step name makes failing_serial_port fail there with EIO, which is 5 on Linux. The
    // expected close count is 0 when open itself failed, because no descriptor exists, and 1 for
    // every later step.
    for (auto const& s : {step{"open", "Failed to open PORT: " + first.pty.slave_path() + " error: 5", 0},
                          step{"claim", "TIOCEXCL or F_SETFL err: 5", 1},
                          step{"get", "get terminal settings err: 5", 1},
                          step{"apply", "set serialport settings err: 5", 1}}) {
        SCOPED_TRACE(s.name);
        log.clear();
        auto port = std::make_unique<failing_serial_port>(s.name, EIO);
        auto* failing = port.get();
        make_driver(std::move(port));
        source->set_present({node(1, first.pty.slave_path(), "AB")});
        driver->start();
        EXPECT_TRUE(log.contains(s.trace));
        EXPECT_EQ(failing->closed(), s.closed);
        driver->stop();
        // Destroys the driver, and with it the failing port it owns, before the next iteration
        // builds another.
        driver.reset();
    }
    // The engine is shared by all iterations, so this shows that no failing step published
    // anything.
    EXPECT_TRUE(engine.messages().empty());
}

TEST_F(cdc_acm_driver_test, sleep_and_wake_publish_the_device_again_under_its_id)
{
    make_driver();
    source->set_present({node(1, first.pty.slave_path(), "5")});
    driver->start();
    driver->suspend();
    // The link withdrawn by suspend must be deleted, freeing its tty, before resume can open the
    // tty again.
    ASSERT_TRUE(engine.settle());
    driver->resume();
    // After waking, the device is published again under the same id, 5.
    EXPECT_THAT(engine.summary(), ElementsAre("publish 5", "withdraw 5", "publish 5"));
}

TEST(cdc_acm_driver_platform, starts_and_stops_on_this_machine)
{
    // Whatever udev finds here (usually no training computer, or no udev at
    // all), start and stop must return.
    recording_engine_port engine;
    // Uses the real udev-backed source and serial port, so the only check is on message kinds.
    // Whatever devices exist may legitimately be published and withdrawn.
    kelvo::usb::cdc_acm_driver driver(kelvo::usb::platform_cdc_acm_device_source(),
                                      kelvo::usb::platform_serial_port(), engine);
    driver.start();
    driver.stop();
    for (auto const& m : engine.messages())
        EXPECT_TRUE(m.kind == "publish" || m.kind == "withdraw");
}

}  // namespace
