/*
 * Tests the service-discovery driver on fake discovery, adapter and connector backends. The
 * fixture starts a driver with one adapter. A test announces or removes services through the fake
 * discovery, and the fake connector answers each address with a scripted device id or failure. The
 * recording engine then shows what was published and withdrawn. start_with() may be called again
 * mid-test to rebuild the driver, engine and backends, while trace_ is kept.
 */
#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kelvo/dorvik/sd_driver.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_kftp_connector.hpp"
#include "support/fake_rndis_adapter_source.hpp"
#include "support/fake_service_discovery.hpp"
#include "support/recording_engine_port.hpp"

namespace {

using kelvo::dorvik::rndis_adapter_source;
using kelvo::dorvik::sd_driver;
using kelvo::dorvik::service_discovery;
using address = service_discovery::address;
using service = service_discovery::service;

constexpr std::uint32_t adapter_interface = 5;
constexpr std::uint16_t kftp_port = 8820;

// Services take the adapter's interface unless a test passes another, which is how a service is
// placed off every adapter.
address v6(std::string text, std::uint32_t interface = adapter_interface)
{
    return {AF_INET6, std::move(text), kftp_port, interface};
}

address v4(std::string text)
{
    return {AF_INET, std::move(text), kftp_port, adapter_interface};
}

// Counts the lines that hold `text` anywhere, so "Failed to create connection" also matches the
// longer exception line; the failure test relies on this to show there is only one such line in
// all.
int count_lines(capturing_logger const& trace, std::string const& text)
{
    auto const lines = trace.lines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](std::string const& l) { return l.find(text) != std::string::npos; }));
}

// The driver on fake backends, started, with one adapter (serial "ABC",
// interface 5) attached.
class sd_driver_test : public testing::Test {
protected:
    void SetUp() override { start_with({{1, std::string("ABC"), adapter_interface}}); }

    // A fresh driver (and engine) with these adapters present.
    void start_with(std::vector<rndis_adapter_source::adapter> present)
    {
        // The old driver goes first, before the engine it was built with is replaced.
        driver_.reset();
        engine_ = std::make_unique<recording_engine_port>();
        sd_driver::backends parts;
        auto discovery = std::make_unique<fake_service_discovery>();
        auto adapters = std::make_unique<fake_rndis_adapter_source>(std::move(present));
        auto connector = std::make_unique<fake_kftp_connector>();
        // The raw pointers are taken before ownership moves into the driver. They point only at
        // the current driver's backends and are refreshed on each start_with.
        discovery_ = discovery.get();
        adapters_ = adapters.get();
        connector_ = connector.get();
        parts.discovery = std::move(discovery);
        parts.adapters = std::move(adapters);
        parts.connector = std::move(connector);
        driver_ = std::make_unique<sd_driver>(std::move(parts), *engine_, sd_driver::timing{std::chrono::milliseconds(0)});
        driver_->start();
        // The arming run of the adapter watcher restarted the browse.
        ASSERT_TRUE(discovery_->settle());
    }

    // Stops whichever driver start_with built last.
    void TearDown() override { driver_->stop(); }

    // A device reachable at `text` as `id`, announced as `name` on the
    // interface of an adapter.
    bool announce_device(std::string const& name, std::string const& text, unsigned long long id,
                         std::uint32_t interface = adapter_interface)
    {
        // The connector is scripted before the announcement, so the connection attempt finds its
        // answer.
        connector_->script(text, {id, ""});
        return discovery_->announce({name, interface}, {v6(text, interface)});
    }

    std::vector<unsigned long long> published_ids() const
    {
        // Ids are returned in the order the engine recorded them.
        std::vector<unsigned long long> ids;
        for (auto const& e : engine_->messages("publish"))
            ids.push_back(e.device_id);
        return ids;
    }

    std::vector<unsigned long long> withdrawn_ids() const
    {
        std::vector<unsigned long long> ids;
        for (auto const& e : engine_->messages("withdraw"))
            ids.push_back(e.device_id);
        return ids;
    }

    capturing_logger trace_;
    std::unique_ptr<recording_engine_port> engine_;
    std::unique_ptr<sd_driver> driver_;
    fake_service_discovery* discovery_ = nullptr;
    fake_rndis_adapter_source* adapters_ = nullptr;
    fake_kftp_connector* connector_ = nullptr;
};

TEST_F(sd_driver_test, starting_restarts_the_browse_once_with_or_without_an_adapter)
{
    // SetUp's start gives one browse stop and one browse.
    EXPECT_EQ(discovery_->browse_stops(), 1);
    EXPECT_EQ(discovery_->browses(), 1);
    trace_.clear();
    // start_with({}) builds a fresh fake discovery, so the counts read 1 again without any
    // adapter. trace_ is not rebuilt, hence the clear before counting the line from the second
    // start.
    start_with({});
    EXPECT_EQ(discovery_->browse_stops(), 1);
    EXPECT_EQ(discovery_->browses(), 1);
    EXPECT_EQ(count_lines(trace_, "restarting browser"), 1);
}

TEST_F(sd_driver_test, only_the_ipv6_address_of_a_service_is_tried_and_published)
{
    connector_->script("fe80::1", {0x12ABCD, ""});
    // The IPv4 address comes first in the announcement, yet only the IPv6 one is attempted; the
    // trace still counts both addresses.
    ASSERT_TRUE(discovery_->announce({"Dorvik ABC", adapter_interface}, {v4("192.168.7.2"), v6("fe80::1")}));
    auto const attempts = connector_->attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].address, "fe80::1");
    EXPECT_EQ(attempts[0].port, kftp_port);
    // A link-local address is reached through the adapter's interface.
    EXPECT_EQ(attempts[0].scope_id, adapter_interface);
    EXPECT_THAT(published_ids(), testing::ElementsAre(0x12ABCDu));
    EXPECT_TRUE(trace_.contains("Device has addresses count: 2"));
    EXPECT_EQ(count_lines(trace_, "found ipv6 address try connection"), 1);
}

TEST_F(sd_driver_test, a_second_address_of_a_published_service_is_refused_as_a_duplicate)
{
    connector_->script("fe80::1", {0x12ABCD, ""});
    connector_->script("2001:db8::1", {0x12ABCD, ""});
    // Both addresses are scripted with the same id, yet the connector sees one attempt and the
    // engine one publish.
    ASSERT_TRUE(discovery_->announce({"Dorvik ABC", adapter_interface}, {v6("fe80::1"), v6("2001:db8::1")}));
    EXPECT_EQ(connector_->attempts().size(), 1u);
    EXPECT_THAT(published_ids(), testing::ElementsAre(0x12ABCDu));
    EXPECT_TRUE(trace_.contains("Warning same device appeared twice!!, disposed adding"));
}

TEST_F(sd_driver_test, a_second_service_of_a_published_device_is_published_but_only_the_first_is_tracked)
{
    ASSERT_TRUE(announce_device("Dorvik ABC one", "fe80::1", 0x12ABCD));
    // The same id behind two service names gives two publishes with distinct links.
    ASSERT_TRUE(announce_device("Dorvik ABC two", "fe80::2", 0x12ABCD));
    auto const events = engine_->messages("publish");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].link, events[1].link);

    // The second service is not tracked: its loss withdraws nothing.
    ASSERT_TRUE(discovery_->remove({"Dorvik ABC two", adapter_interface}));
    EXPECT_TRUE(engine_->messages("withdraw").empty());
    ASSERT_TRUE(discovery_->remove({"Dorvik ABC one", adapter_interface}));
    auto const withdrawals = engine_->messages("withdraw");
    ASSERT_EQ(withdrawals.size(), 1u);
    EXPECT_EQ(withdrawals[0].link, events[0].link);
}

TEST_F(sd_driver_test, services_on_other_interfaces_than_a_device_adapter_are_not_connected)
{
    connector_->script("fe80::9", {0x99, ""});
    // Interface 9 belongs to no adapter at first, so the service is only traced.
    ASSERT_TRUE(discovery_->announce({"Dorvik ABC", 9}, {v6("fe80::9", 9)}));
    EXPECT_TRUE(connector_->attempts().empty());
    EXPECT_TRUE(engine_->messages().empty());
    EXPECT_TRUE(trace_.contains("Service Dorvik ABC is not on a device adapter, ignored."));

    // Once an adapter with that interface is plugged, the service is taken.
    ASSERT_TRUE(adapters_->plug({2, std::nullopt, 9}));
    ASSERT_TRUE(discovery_->announce({"Dorvik ABC", 9}, {v6("fe80::9", 9)}));
    EXPECT_THAT(published_ids(), testing::ElementsAre(0x99u));
}

TEST_F(sd_driver_test, failed_connections_publish_nothing_and_only_exceptions_are_traced)
{
    // Both scripts make the connection fail. Only the one carrying a message yields a trace line,
    // and neither publishes.
    connector_->script("fe80::1", {0, "Link lost."});
    connector_->script("fe80::2", {0, ""});
    ASSERT_TRUE(discovery_->announce({"Dorvik A", adapter_interface}, {v6("fe80::1")}));
    ASSERT_TRUE(discovery_->announce({"Dorvik B", adapter_interface}, {v6("fe80::2")}));
    EXPECT_TRUE(engine_->messages().empty());
    EXPECT_EQ(count_lines(trace_, "Failed to create connection due to exception: Link lost."), 1);
    EXPECT_EQ(count_lines(trace_, "Failed to create connection"), 1);

    // An instance that does not resolve is traced and not tried.
    ASSERT_TRUE(discovery_->announce({"Dorvik C", adapter_interface}, {}));
    EXPECT_TRUE(trace_.contains("not resolved"));
    // These are still the two attempts from above: the unresolved instance was not tried.
    EXPECT_EQ(connector_->attempts().size(), 2u);
}

TEST_F(sd_driver_test, service_loss_and_link_failure_withdraw_their_link_once)
{
    ASSERT_TRUE(announce_device("Dorvik one", "fe80::1", 1));
    ASSERT_TRUE(announce_device("Dorvik two", "fe80::2", 2));
    ASSERT_TRUE(discovery_->remove({"Dorvik one", adapter_interface}));
    EXPECT_THAT(withdrawn_ids(), testing::ElementsAre(1u));

    // A failed link also has the browse begin anew, once, so that the
    // device is found again if it is still announced.
    auto* const second = engine_->messages("publish")[1].link;
    auto const restarts = discovery_->browse_stops();
    driver_->connection_failed(second);
    // Reporting the same link twice withdraws it once and restarts the browse once, as the counts
    // after settle() show.
    driver_->connection_failed(second);
    EXPECT_THAT(withdrawn_ids(), testing::ElementsAre(1u, 2u));
    EXPECT_TRUE(engine_->live().empty());
    ASSERT_TRUE(discovery_->settle());
    EXPECT_EQ(discovery_->browse_stops(), restarts + 1);
    EXPECT_EQ(discovery_->browses(), restarts + 1);
    // An instance announced again after its loss is connected again.
    ASSERT_TRUE(announce_device("Dorvik one", "fe80::1", 1));
    // Both earlier links are withdrawn, so the re-announced one is the only live link.
    EXPECT_EQ(engine_->live().size(), 1u);
}

// A second adapter (serial "OTHER", interface 6) has a link of its own,
// whose service name holds no serial of the first.
TEST_F(sd_driver_test, unplugging_an_adapter_withdraws_only_its_own_links)
{
    constexpr std::uint32_t other_interface = 6;
    struct row {
        char const* label;
        std::optional<std::string> serial;
        std::vector<unsigned long long> withdrawn;
    };
    // In each row adapter 7, on interface 5, is unplugged. With serial "ABC", "Dorvik ABC" (1) and
    // "Dorvik xABCx" (3) hold it as a substring and "Dorvik XYZ" (2) does not. "Dorvik OTHER" (4)
    // stays in every row, since it sits on interface 6 under adapter 8.
    std::vector<row> const rows = {
        {"serial ABC: the service names that hold it", std::string("ABC"), {1, 3}},
        // Every name holds the empty text: the adapter's interface tells.
        {"empty serial: the links on its interface", std::string(""), {1, 2, 3}},
        {"no serial", std::nullopt, {}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row gets a fresh driver and engine, so its withdrawals are its own.
        start_with({{8, std::string("OTHER"), other_interface}});
        ASSERT_TRUE(adapters_->plug({7, r.serial, adapter_interface}));
        ASSERT_TRUE(announce_device("Dorvik ABC", "fe80::1", 1));
        ASSERT_TRUE(announce_device("Dorvik XYZ", "fe80::2", 2));
        ASSERT_TRUE(announce_device("Dorvik xABCx", "fe80::3", 3));
        ASSERT_TRUE(announce_device("Dorvik OTHER", "fe80::4", 4, other_interface));
        ASSERT_TRUE(adapters_->unplug(7));
        auto withdrawn = withdrawn_ids();
        // Sorted, because only the set of withdrawn ids is checked, not their order.
        std::sort(withdrawn.begin(), withdrawn.end());
        EXPECT_EQ(withdrawn, r.withdrawn);
    }
}

TEST_F(sd_driver_test, suspend_and_resume_leave_browsing_and_links_alone)
{
    ASSERT_TRUE(announce_device("Dorvik one", "fe80::1", 1));
    driver_->suspend();
    driver_->resume();
    ASSERT_TRUE(discovery_->settle());
    // The single browse stop is the one from start, so suspend and resume added none.
    EXPECT_EQ(discovery_->browse_stops(), 1);
    EXPECT_TRUE(engine_->messages("withdraw").empty());
    // The link is still tracked after resume: losing its service withdraws it.
    ASSERT_TRUE(discovery_->remove({"Dorvik one", adapter_interface}));
    EXPECT_THAT(withdrawn_ids(), testing::ElementsAre(1u));
}

TEST_F(sd_driver_test, stop_withdraws_every_link_once_and_a_restart_begins_empty)
{
    ASSERT_TRUE(announce_device("Dorvik one", "fe80::1", 1));
    ASSERT_TRUE(announce_device("Dorvik two", "fe80::2", 2));
    ASSERT_TRUE(announce_device("Dorvik three", "fe80::3", 3));
    driver_->stop();
    // Links are withdrawn in the order they were announced.
    EXPECT_THAT(withdrawn_ids(), testing::ElementsAre(1u, 2u, 3u));
    EXPECT_TRUE(engine_->live().empty());
    driver_->start();
    ASSERT_TRUE(discovery_->settle());
    // The restart began with no links, so this stop adds no withdrawals to the three.
    driver_->stop();
    EXPECT_EQ(engine_->messages("withdraw").size(), 3u);
    // The driver is left started for TearDown's stop().
    driver_->start();
}

}  // namespace
