#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"
#include "pause_point.hpp"
#include "support/hang_limit.hpp"

namespace {

using namespace std::chrono_literals;
using kelvo::dorvik::tcp_stream_pair;
using kelvo::dorvik::tcp_stream_pair_linux;

// A loopback peer for one stream pair whose event loop runs on a thread of
// its own; the events it reports are recorded.
class TcpStreamPairLinux : public testing::Test {
protected:
    void SetUp() override
    {
        listener_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(::listen(listener_, 1), 0);
        ASSERT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        tcp_stream_pair_linux::probes probes;
        probes.input_seen = [this] { input_seen_.pass({}); };
        pair_ = std::make_unique<tcp_stream_pair_linux>(
            kelvo::dorvik::tcp_endpoint{"::1", ntohs(address.sin6_port), 0}, probes);
        loop_ = std::thread([this] {
            pair_->open([this](tcp_stream_pair::side, tcp_stream_pair::event what) { record(what); });
            pair_->run();
        });
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer_, 0);
        ASSERT_TRUE(wait_for(tcp_stream_pair::event::open_completed, 1));
    }

    void TearDown() override
    {
        pair_->close();
        pair_->stop();
        loop_.join();
        ::close(peer_);
        ::close(listener_);
    }

    void record(tcp_stream_pair::event what)
    {
        std::lock_guard<std::mutex> held(mutex_);
        events_.push_back(what);
        changed_.notify_all();
    }

    bool wait_for(tcp_stream_pair::event what, std::size_t count)
    {
        std::unique_lock<std::mutex> held(mutex_);
        return changed_.wait_for(held, test_limits::hang_limit, [&] {
            return std::size_t(std::count(events_.begin(), events_.end(), what)) >= count;
        });
    }

    void send_byte(char byte) { ASSERT_EQ(::send(peer_, &byte, 1, MSG_NOSIGNAL), 1); }

    int listener_ = -1;
    int peer_ = -1;
    pause_point input_seen_;
    std::unique_ptr<tcp_stream_pair_linux> pair_;
    std::thread loop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<tcp_stream_pair::event> events_;
};

// The reader empties the socket while the loop has seen the input but not
// reported it yet: input that comes afterwards is still reported.
TEST_F(TcpStreamPairLinux, InputAfterARaceWithTheReaderIsReported)
{
    using event = tcp_stream_pair::event;
    input_seen_.arm([](std::string const&) { return true; });
    send_byte('a');
    ASSERT_TRUE(input_seen_.reached(test_limits::hang_limit));
    char got = 0;
    EXPECT_EQ(pair_->read(&got, 1, 1000), 1);
    EXPECT_EQ(got, 'a');
    input_seen_.release();
    ASSERT_TRUE(wait_for(event::bytes_available, 1));

    send_byte('b');
    EXPECT_TRUE(wait_for(event::bytes_available, 2));
    EXPECT_EQ(pair_->read(&got, 1, 1000), 1);
    EXPECT_EQ(got, 'b');
}

// Each arrival is reported once, whether or not earlier input was read, and
// nobody has to re-arm the loop after a read; watch_input() reports input
// that still waits; the peer's close after its last bytes comes after them.
TEST_F(TcpStreamPairLinux, EveryArrivalIsReportedOnceWithoutARearm)
{
    using event = tcp_stream_pair::event;
    send_byte('a');
    ASSERT_TRUE(wait_for(event::bytes_available, 1));
    send_byte('b');
    ASSERT_TRUE(wait_for(event::bytes_available, 2));
    pair_->watch_input();
    ASSERT_TRUE(wait_for(event::bytes_available, 3));

    char got[2] = {};
    EXPECT_EQ(pair_->read(got, 2, 1000), 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    send_byte('c');
    ASSERT_TRUE(wait_for(event::bytes_available, 4));
    ::shutdown(peer_, SHUT_WR);
    EXPECT_EQ(pair_->read(got, 2, 1000), 1);
    EXPECT_EQ(got[0], 'c');
    EXPECT_EQ(pair_->read(got, 1, 1000), -1);
    EXPECT_TRUE(wait_for(event::end_encountered, 1));
    EXPECT_EQ(pair_->error_code(tcp_stream_pair::side::input), tcp_stream_pair::error_base);
}

// Dropping the connection fails both sides, hides what input was waiting
// and ends the connection for the peer.
TEST_F(TcpStreamPairLinux, DroppingFailsBothSidesAndEndsThePeersConnection)
{
    send_byte('x');
    ASSERT_TRUE(wait_for(tcp_stream_pair::event::bytes_available, 1));
    pair_->drop();
    EXPECT_TRUE(wait_for(tcp_stream_pair::event::error_occurred, 1));
    EXPECT_EQ(pair_->state(tcp_stream_pair::side::input), tcp_stream_pair::status::error);
    EXPECT_EQ(pair_->state(tcp_stream_pair::side::output), tcp_stream_pair::status::error);
    EXPECT_EQ(pair_->error_code(tcp_stream_pair::side::input), tcp_stream_pair::error_base + ECONNABORTED);
    EXPECT_FALSE(pair_->has_bytes_available());
    char got = 0;
    EXPECT_EQ(pair_->read(&got, 1, 100), -1);
    EXPECT_FALSE(pair_->write("y", 1, 100));
    timeval limit{3, 0};
    setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    EXPECT_EQ(::recv(peer_, &got, 1, 0), 0);
}

}  // namespace
