/*
 * Runs a loopback TCP listener on its own thread and serves accepted connections one after another
 * with tcp_device_framing. Other threads reach the serving thread through mutex-guarded fields and
 * an eventfd: the device's notification sink, send_raw and drop_connection queue work and then
 * write the eventfd. That write ends the thread's poll, so it sends the queued frames or drops the
 * link between exchanges. changed_ wakes tests waiting for late acknowledgements or for the
 * disconnect, and stop, the destructor or the lifetime deadline ends the thread.
 */
#include "sim/tcp_device_server.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/tcp_device_framing.hpp"

namespace sim {
namespace {

constexpr int io_timeout_s = 5;

bool corrected_by_version(std::string const& version)
{
    // Reads only the leading digits: "2.1.0" gives 2 and the corrected framing, "1.9" gives 1 and
    // the uncorrected framing, and a version with no leading digits gives 0.
    return std::strtoul(version.c_str(), nullptr, 10) > 1;
}

void set_timeouts(int socket)
{
    // Blocking reads and writes give up after 5 seconds, so a silent host ends the connection
    // instead of hanging the thread; TCP_NODELAY sends small frames at once.
    timeval limit{io_timeout_s, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int const on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

tcp_device_server::tcp_device_server(device_port& device, tcp_device_options options)
    : device_(device),
      options_(std::move(options)),
      deadline_(std::chrono::steady_clock::now() + options_.lifetime),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    listen_socket();
    // The sink only queues the frame under the mutex and wakes the server, which writes it between
    // exchanges.
    device_.set_notification_sink([this](notification const& raised) {
        {
            std::lock_guard<std::mutex> held(mutex_);
            outgoing_.push_back(tcp_device_framing::notification_frame(raised));
        }
        wake();
    });
    // Started last, once the listener, the eventfd and the sink are in place.
    thread_ = std::thread(&tcp_device_server::main, this);
}

tcp_device_server::~tcp_device_server()
{
    // The thread is joined before the sink is cleared and the descriptors are closed, so none of
    // them is still in use.
    stop();
    device_.set_notification_sink(nullptr);
    if (listener_ >= 0)
        ::close(listener_);
    if (wake_ >= 0)
        ::close(wake_);
}

void tcp_device_server::listen_socket()
{
    // The zeroed address leaves port 0, so the system picks a free port, which getsockname reads
    // back.
    sockaddr_storage address{};
    socklen_t length;
    if (options_.ipv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof *v6;
    }
    listener_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("cannot listen on loopback: ") + std::strerror(errno));
    port_ = ntohs(options_.ipv4 ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

std::string tcp_device_server::address() const
{
    return options_.ipv4 ? "127.0.0.1" : "::1";
}

std::chrono::milliseconds tcp_device_server::time_left() const
{
    // Clamped at zero, because a negative poll time-out would wait without end.
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

void tcp_device_server::main()
{
    while (!stopping_ && time_left().count() > 0) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // A time-out or an interrupted poll goes back to the loop test, which ends the loop at the
        // deadline or on stop.
        if (::poll(watched, 2, static_cast<int>(time_left().count())) <= 0)
            continue;
        if (watched[1].revents != 0) {
            // Reading resets the eventfd counter so it does not stay readable and spin the loop.
            eventfd_t drained;
            eventfd_read(wake_, &drained);
        }
        if (watched[0].revents == 0)
            continue;
        int const connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The connection is served on this thread, so further connections wait in the backlog of 4
        // until it ends.
        if (connection >= 0)
            serve(connection);
    }
}

void tcp_device_server::serve(int connection)
{
    set_timeouts(connection);
    {
        // connection_ is published so stop can shut it down, and a drop requested before this
        // connection is forgotten.
        std::lock_guard<std::mutex> held(mutex_);
        ++connections_;
        connected_ = true;
        connection_ = connection;
        drop_requested_ = false;
        changed_.notify_all();
    }
    tcp_device_framing framing(connection, device_,
                               options_.corrected.value_or(corrected_by_version(options_.server_version)));
    // A failed greeting write ends the connection at once.
    bool open = !options_.greet ||
                framing.send_raw(options_.greeting.value_or("Kelvo FTP server version " + options_.server_version +
                                                            " at " + device_.device_id() + ".\n"));
    bool dropped = false;
    while (open && !stopping_ && time_left().count() > 0) {
        // Queued notifications and raw bytes are sent before each wait, and so only between
        // exchanges.
        flush_outgoing(framing);
        {
            std::lock_guard<std::mutex> held(mutex_);
            dropped = drop_requested_;
        }
        if (dropped)
            break;
        pollfd watched[2] = {{connection, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(watched, 2, static_cast<int>(time_left().count())) <= 0)
            continue;
        if (watched[1].revents != 0) {
            eventfd_t drained;
            eventfd_read(wake_, &drained);
        }
        if (watched[0].revents == 0)
            continue;
        auto const served = framing.serve_next();
        dropped = served == tcp_device_framing::outcome::drop;
        // serve_next turns refused into served, so ended and drop are the only outcomes that close
        // the connection.
        open = served == tcp_device_framing::outcome::served;
    }
    {
        std::lock_guard<std::mutex> held(mutex_);
        late_.insert(late_.end(), framing.late_acknowledgements.begin(), framing.late_acknowledgements.end());
        // Cleared before the close, so stop never shuts down a descriptor number that has been
        // closed and reused.
        connection_ = -1;
    }
    if (dropped)
        drop(connection);
    else
        ::close(connection);
    std::lock_guard<std::mutex> held(mutex_);
    connected_ = false;
    // Wakes wait_until_disconnected.
    changed_.notify_all();
}

void tcp_device_server::flush_outgoing(tcp_device_framing& framing)
{
    std::vector<std::string> due;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // The queue is swapped out under the lock and written after it, so threads that queue
        // never wait on the socket.
        due.swap(outgoing_);
        late_.insert(late_.end(), framing.late_acknowledgements.begin(), framing.late_acknowledgements.end());
        framing.late_acknowledgements.clear();
        // Wakes anyone waiting for the late acknowledgements just moved over.
        changed_.notify_all();
    }
    for (auto const& bytes : due)
        framing.send_raw(bytes);
}

void tcp_device_server::drop(int connection)
{
    if (options_.reset_on_drop) {
        // A zero linger time makes close reset the connection instead of closing it in order.
        linger const abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else
        ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
}

void tcp_device_server::wake()
{
    // Adds 1 to the eventfd counter, which makes it readable for whichever poll is waiting.
    eventfd_write(wake_, 1);
}

void tcp_device_server::stop()
{
    // Atomic, because the serving thread's loops read it without the mutex.
    stopping_ = true;
    {
        // Ends a blocking read or write of the connection at once.
        std::lock_guard<std::mutex> held(mutex_);
        if (connection_ >= 0)
            ::shutdown(connection_, SHUT_RDWR);
    }
    device_.interrupt();
    wake();
    // A second call, from the destructor after an explicit stop, finds the thread already joined
    // and skips the join.
    if (thread_.joinable())
        thread_.join();
}

void tcp_device_server::send_raw(std::string bytes)
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        // With no connection being served, the bytes stay queued and go to the next connection
        // after its greeting.
        outgoing_.push_back(std::move(bytes));
    }
    wake();
}

void tcp_device_server::drop_connection()
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        // The serving loop reads this before its next wait; if no connection is being served, the
        // next connection clears the request when it starts.
        drop_requested_ = true;
    }
    wake();
}

std::size_t tcp_device_server::connections() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return connections_;
}

std::vector<std::string> tcp_device_server::late_acknowledgements() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return late_;
}

bool tcp_device_server::wait_for_late_acknowledgements(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    // Acknowledgements reach late_ only at a flush or when the connection ends, so this waits on
    // the serving loop coming round.
    return changed_.wait_for(held, limit, [&] { return late_.size() >= count; });
}

bool tcp_device_server::wait_until_disconnected(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    // Returns at once when no connection is being served.
    return changed_.wait_for(held, limit, [&] { return !connected_; });
}

}  // namespace sim
