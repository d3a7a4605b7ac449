/*
 * Turns the ttys reported by the device source into published connections. start runs the source
 * on a driver thread, which calls appeared and disappeared. appeared filters by vendor and product
 * id, opens and configures the tty through serial_port, and publishes a new cdc_acm_connection
 * under the tty's serial text; disappeared withdraws it again. stop ends the thread before
 * withdrawing what remains, so the map never changes while it is walked.
 */
#include "kelvo/usb/cdc_acm_driver.hpp"

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/core/start_thread.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/usb/cdc_acm_connection.hpp"
#include "kelvo/usb/serial_port.hpp"
#include "kelvo/usb/usb_ids.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/cdc_acm_driver";
char const appeared_function[] = "virtual void kelvo::usb::cdc_acm_driver::appeared(const kelvo::usb::usb_node &)";

// Registers the driver with the factory during static initialisation; the comma expression just
// makes the value true.
bool const registered =
    (core::driver_factory::instance().insert(&core::driver_registerer<cdc_acm_driver>::constructor), true);

// The speed as a number of bits per second, for the trace.
long baud(speed_t speed)
{
    switch (speed) {
    case B0: return 0;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    // Any other speed constant is traced as its raw value.
    default: return long(speed);
    }
}

}  // namespace

cdc_acm_driver::cdc_acm_driver()
    : cdc_acm_driver(platform_cdc_acm_device_source(), platform_serial_port(), core::engine_port::engine())
{
}

cdc_acm_driver::cdc_acm_driver(std::unique_ptr<cdc_acm_device_source> source, std::unique_ptr<serial_port> port,
                               core::engine_port& engine, std::chrono::milliseconds pause,
                               std::chrono::milliseconds wait)
    : source_(std::move(source)), port_(std::move(port)), engine_(engine), pause_(pause), wait_(wait)
{
}

cdc_acm_driver::~cdc_acm_driver() = default;

void cdc_acm_driver::start()
{
    // The thread's whole life is source_->run, with this driver as the receiver of its reports.
    driver_thread_ = core::start_thread(
        [this](std::function<void()> const& ready) { source_->run(*this, ready); });
}

void cdc_acm_driver::stop()
{
    // Stopping and joining first means no appeared or disappeared call runs while the map is
    // walked. Without a started thread, only the withdrawing happens.
    if (driver_thread_.joinable()) {
        source_->stop();
        driver_thread_.join();
    }
    for (auto const& [entry, connection] : connections_)
        engine_.withdraw(connection->device_id(), connection);
    connections_.clear();
}

bool cdc_acm_driver::is_training_computer(usb_node const& tty) const
{
    return tty.vendor_id == maker_vendor_id && tty.product_id == cdc_acm_product_id;
}

void cdc_acm_driver::appeared(usb_node const& tty)
{
    // A repeated report for a connected entry is ignored, so one tty never gets two connections.
    if (connections_.count(tty.entry) != 0) {
        tracef(source, __LINE__, appeared_function, "%s", "connection allready exists");
        return;
    }
    tracef(source, __LINE__, appeared_function, "%s", "NEW CDC ACM device appeared");
    if (!is_training_computer(tty))
        return;
    if (tty.devnode.empty()) {
        tracef(source, __LINE__, appeared_function, "%s", "missing cu");
        return;
    }
    // The serial text is the device's id: without it there is no device.
    if (tty.serial.empty()) {
        tracef(source, __LINE__, appeared_function, "%s", "missing serial number");
        return;
    }
    tracef(source, __LINE__, appeared_function, "cu: %s", tty.devnode.c_str());
    // Sleeping on the driver thread also delays every report that comes after this one.
    std::this_thread::sleep_for(pause_);
    termios found{};
    int const fd = open_tty(tty.devnode, found);
    if (fd < 0)
        return;
    tracef(source, __LINE__, appeared_function, "%s", "CDC ACM connection ready for use");
    // The map keeps the raw pointer under the tty's entry, and publish receives the same pointer
    // under the device id.
    auto* connection = new cdc_acm_connection(fd, found, tty.serial, engine_, wait_);
    connections_[tty.entry] = connection;
    engine_.publish(connection->device_id(), connection, 0);
}

// The steps run in order and each failure closes the fd: exclusive open, claim, read settings,
// then apply link settings made from a copy. This leaves `found` with the settings as they were,
// for the connection to restore later.
int cdc_acm_driver::open_tty(std::string const& path, termios& found)
{
    int fd = -1;
    if (int const error = port_->open_exclusive(path, fd)) {
        tracef(source, __LINE__, appeared_function, "Failed to open PORT: %s error: %i", path.c_str(), error);
        return -1;
    }
    if (int const error = port_->claim(fd))
        return fail(fd, "TIOCEXCL or F_SETFL err: %i", error);
    if (int const error = port_->get_settings(fd, found))
        return fail(fd, "get terminal settings err: %i", error);
    tracef(source, __LINE__, appeared_function, "Current input baud rate is %ld\n", baud(cfgetispeed(&found)));
    tracef(source, __LINE__, appeared_function, "Current output baud rate is %ld\n", baud(cfgetospeed(&found)));
    termios link = found;
    make_link_settings(link);
    if (int const error = port_->apply_settings(fd, link))
        return fail(fd, "set serialport settings err: %i", error);
    return fd;
}

// Traces the error with the caller's format, closes the fd, and returns -1 for open_tty to pass
// on.
int cdc_acm_driver::fail(int fd, char const* format, int error)
{
    tracef(source, __LINE__, appeared_function, format, error);
    port_->close(fd);
    return -1;
}

void cdc_acm_driver::disappeared(std::uint64_t entry)
{
    // Entries never connected, such as ttys of other devices, are not in the map and are ignored.
    auto const found = connections_.find(entry);
    if (found == connections_.end())
        return;
    tracef(source, __LINE__, "virtual void kelvo::usb::cdc_acm_driver::disappeared(std::uint64_t)", "%s",
           "CDC ACM disappeared");
    engine_.withdraw(found->second->device_id(), found->second);
    connections_.erase(found);
}

}  // namespace usb
}  // namespace kelvo
