/*
 * Builds a test harness for a network link: a simulated device served over loopback TCP, and a
 * kftp_client connected to it through hooked streams, with an observer that counts disconnections.
 * Construct the fixture first, then call connect() or identified(); each call replaces the
 * previous client.
 */
#include "network_link_fixture.hpp"

#include <gtest/gtest.h>

#include "device.pb.h"
#include "kelvo/dorvik/kftp_identification.hpp"
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"

using kelvo::dorvik::kftp_client;

void recording_observer::kftp_disconnected(kftp_client*)
{
    std::lock_guard<std::mutex> held(mutex_);
    ++disconnections_;
    // Each disconnection wakes every waiter so that wait_for() rechecks its count.
    changed_.notify_all();
}

int recording_observer::disconnections() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return disconnections_;
}

bool recording_observer::wait_for(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    // Returns false if `limit` passes before `count` disconnections are recorded; a count already
    // reached returns true at once.
    return changed_.wait_for(held, limit, [&] { return disconnections_ >= count; });
}

network_link::network_link(sim::tcp_device_options options)
{
    data::PbDeviceInfo info;
    info.set_deviceid("0012ABCD");
    device.set_device_info(info);
    server = std::make_unique<sim::tcp_device_server>(device, std::move(options));
}

network_link::~network_link()
{
    // The client is reset before the server it is connected to, and both go before the device,
    // engine, observer and pauses they were built with are destroyed.
    client.reset();
    server.reset();
}

kftp_client::timing network_link::short_waits()
{
    kftp_client::timing waits;
    waits.open_wait_ms = 5000;
    waits.wait_ms = 1000;
    waits.quiet_ms = 200;
    return waits;
}

kftp_client& network_link::connect(kftp_client::timing waits)
{
    // The old link is closed before the new one is built.
    client.reset();
    kelvo::dorvik::tcp_endpoint const endpoint{server->address(), server->port(), 0};
    auto streams = std::make_unique<hooked_stream_pair>(
        std::make_unique<kelvo::dorvik::tcp_stream_pair_linux>(endpoint), pauses);
    client = std::make_unique<kftp_client>(observer, std::move(streams), engine, waits);
    client->start_client();
    return *client;
}

kftp_client& network_link::identified(kftp_client::timing waits)
{
    auto& link = connect(waits);
    EXPECT_TRUE(kelvo::dorvik::identify_device(link));
    return link;
}

std::pair<int, std::string> network_link::last_operation() const
{
    auto const received = device.received();
    if (received.empty())
        return {-1, ""};
    return {received.back().command, received.back().path};
}
