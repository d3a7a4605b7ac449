#include <gmock/gmock.h>

#include <net/if.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "avahi_lab.hpp"
#include "kelvo/dorvik/avahi_service_discovery_linux.hpp"
#include "kelvo/dorvik/kftp_client_connector.hpp"
#include "kelvo/dorvik/sd_driver.hpp"
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_rndis_adapter_source.hpp"
#include "support/recording_engine_port.hpp"
#include "support/hang_limit.hpp"

namespace {

using namespace std::chrono_literals;

// Points the process's system bus at the lab's private bus while it lives.
class system_bus_override {
public:
    explicit system_bus_override(std::string const& address)
    {
        if (char const* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            saved_ = old;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~system_bus_override()
    {
        if (saved_.empty())
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

// The real DNS-SD backend and network link against an Avahi daemon in a
// private network: the device announced on the adapter's interface is
// connected, identified by its greeting and published; when its
// announcement goes, the link is withdrawn.
TEST(sd_driver_avahi_test, a_device_announced_on_its_adapter_is_published_and_withdrawn_with_its_service)
{
    avahi_lab lab("Dorvik ABC", "Kelvo FTP server version 2.1.0 at 0012ABCD.\n");
    if (!lab.skip_reason().empty())
        GTEST_SKIP() << "No private Avahi network: " << lab.skip_reason();
    system_bus_override bus(lab.bus_address());
    capturing_logger trace;
    recording_engine_port engine;
    std::unique_ptr<kelvo::dorvik::sd_driver> driver;
    {
        // The driver's threads, and so its links, live in the host's
        // namespace.
        network_namespace_scope host(lab.host_namespace());
        ASSERT_TRUE(host.entered());
        std::uint32_t const adapter = if_nametoindex(lab.host_interface().c_str());
        ASSERT_NE(adapter, 0u);
        kelvo::dorvik::sd_driver::backends parts;
        parts.discovery = std::make_unique<kelvo::dorvik::avahi_service_discovery_linux>();
        parts.adapters = std::make_unique<fake_rndis_adapter_source>(
            std::vector<kelvo::dorvik::rndis_adapter_source::adapter>{{1, std::string("ABC"), adapter}});
        parts.connector = std::make_unique<kelvo::dorvik::kftp_client_connector>(
            [](kelvo::dorvik::tcp_endpoint const& e) { return std::make_unique<kelvo::dorvik::tcp_stream_pair_linux>(e); });
        driver = std::make_unique<kelvo::dorvik::sd_driver>(std::move(parts), engine,
                                                            kelvo::dorvik::sd_driver::timing{0ms, 30000ms});
        driver->start();
    }
    bool const published = engine.wait_for("publish", 1, test_limits::hang_limit);
    if (published) {
        EXPECT_EQ(engine.messages("publish").front().device_id, 0x0012ABCDu);
        lab.stop_device_daemon();
        EXPECT_TRUE(engine.wait_for("withdraw", 1, test_limits::hang_limit));
        EXPECT_EQ(engine.live().size(), 0u);
    }
    driver->stop();
    EXPECT_TRUE(engine.settle());
    driver.reset();
    ASSERT_TRUE(published) << "nothing published; trace:\n" << testing::PrintToString(trace.lines());
}

}  // namespace
