/*
 * Implements the TCP stream pair on Linux with one non-blocking socket, an epoll set and an
 * eventfd that wakes the loop. open() starts a non-blocking connect on the link thread. run()
 * waits on epoll and turns socket readiness into queued events through handle_socket,
 * finish_connect and check_input. raise() queues every event under mutex_, and only
 * report_pending() on the loop thread passes them to the handler. read() and write() run on other
 * threads and poll the socket directly. They record endings through fail() and end_input(), whose
 * phase_ check keeps only the first ending.
 */
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvo {
namespace dorvik {
namespace {

// Fills `address` from the endpoint: false when the text is no address.
bool socket_address(tcp_endpoint const& endpoint, sockaddr_storage& address, socklen_t& length)
{
    // Zeroed so that fields left unset, such as the IPv6 flow info, are 0. The same storage is
    // tried as IPv6 first, then as IPv4.
    std::memset(&address, 0, sizeof address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET6, endpoint.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(endpoint.port);
        v6->sin6_scope_id = endpoint.scope_id;
        length = sizeof *v6;
        return true;
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (inet_pton(AF_INET, endpoint.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(endpoint.port);
        length = sizeof *v4;
        return true;
    }
    return false;
}

int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0, so that a passed deadline gives poll() a zero timeout; a negative timeout
    // would make poll() wait with no limit.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

tcp_stream_pair_linux::tcp_stream_pair_linux(tcp_endpoint endpoint, probes hooks)
    : endpoint_(std::move(endpoint)),
      probes_(std::move(hooks)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      epoll_(epoll_create1(EPOLL_CLOEXEC))
{
    // Only the wake eventfd is watched at first; the socket is added once its connect has started.
    // If either descriptor failed to open, nothing is registered.
    epoll_event watched{};
    watched.events = EPOLLIN;
    watched.data.fd = wake_;
    if (epoll_ >= 0 && wake_ >= 0)
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &watched);
}

tcp_stream_pair_linux::~tcp_stream_pair_linux()
{
    if (socket_ >= 0)
        ::close(socket_);
    if (wake_ >= 0)
        ::close(wake_);
    if (epoll_ >= 0)
        ::close(epoll_);
}

void tcp_stream_pair_linux::open(event_handler handler)
{
    handler_ = std::move(handler);
    // Records the loop thread so that raise() knows when no wake is needed; open() must run on the
    // thread that then calls run().
    loop_thread_ = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> held(mutex_);
        input_status_ = output_status_ = status::opening;
    }
    // A failure here only queues error_occurred, which reaches the handler when run() begins.
    connect_socket();
}

void tcp_stream_pair_linux::connect_socket()
{
    sockaddr_storage address;
    socklen_t length = 0;
    if (!socket_address(endpoint_, address, length)) {
        fail(side::input, EINVAL);
        return;
    }
    socket_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        fail(side::input, errno);
        return;
    }
    // Acknowledgements and short frames must not wait for more data.
    int const on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A non-blocking connect normally returns EINPROGRESS, which is the expected path and not an
    // error.
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        fail(side::input, errno);
        return;
    }
    // The socket turns writable when the connect completes or fails; handle_socket() then calls
    // finish_connect().
    watch_socket(EPOLLOUT, EPOLL_CTL_ADD);
}

void tcp_stream_pair_linux::watch_socket(std::uint32_t events, int operation)
{
    epoll_event watched{};
    watched.events = events;
    watched.data.fd = socket_;
    // A socket that cannot be watched would never report again, so this counts as a stream
    // failure.
    if (epoll_ctl(epoll_, operation, socket_, &watched) != 0)
        fail(side::input, errno);
}

void tcp_stream_pair_linux::run()
{
    // Delivers what open() queued, such as a connect failure, before the first wait.
    report_pending();
    epoll_event ready[2];
    while (!stopping_) {
        // Two slots cover the only two descriptors registered, the eventfd and the socket. There
        // is no timeout, because every wake-up comes through one of them.
        auto const count = ::epoll_wait(epoll_, ready, 2, -1);
        // An interrupted wait loops again; any other epoll error ends run().
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.fd == wake_) {
                eventfd_t drained;
                // Reading resets the eventfd counter. The eventfd is watched level-triggered, so
                // it would otherwise wake the loop again at once.
                eventfd_read(wake_, &drained);
            } else {
                handle_socket(ready[i].events);
            }
        }
        // exchange() clears the request as it takes it, so several watch_input() calls made
        // meanwhile lead to one check.
        if (input_check_requested_.exchange(false))
            check_input();
        report_pending();
    }
}

void tcp_stream_pair_linux::handle_socket(std::uint32_t events)
{
    phase current;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // phase_ is read once under the lock, and the branches below act on that snapshot.
        current = phase_;
    }
    if (current == phase::ended) {
        // Nothing more is read from it: the loop stops watching it.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, socket_, nullptr);
    } else if (current == phase::connecting) {
        finish_connect();
    } else if (current == phase::connected && (events & EPOLLERR) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
        // An error event with no pending SO_ERROR is still taken as a reset.
        fail(side::input, error != 0 ? error : ECONNRESET);
    } else if (current == phase::connected && (events & (EPOLLRDHUP | EPOLLHUP)) == 0) {
        // New input, and the peer's side still open: nothing to look at.
        if (probes_.input_seen)
            probes_.input_seen();
        raise(side::input, event::bytes_available);
    } else if (current == phase::connected) {
        check_input();
    }
}

void tcp_stream_pair_linux::finish_connect()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        fail(side::input, error);
        return;
    }
    {
        std::lock_guard<std::mutex> held(mutex_);
        // close() or fail() may have ended the stream meanwhile, and then no open is reported.
        if (phase_ != phase::connecting)
            return;
        // From here the socket is watched edge-triggered for input and peer hang-up, which gives
        // one report per arrival.
        phase_ = phase::connected;
        input_status_ = output_status_ = status::open;
    }
    // Input that came with the connection is reported at once.
    watch_socket(EPOLLIN | EPOLLRDHUP | EPOLLET, EPOLL_CTL_MOD);
    // Both sides report open together, and the output at once reports room to write.
    raise(side::input, event::open_completed);
    raise(side::output, event::open_completed);
    raise(side::output, event::space_available);
}

// Looks at the input as it is (asked for, or the peer has closed its side):
// bytes still waiting, the end of the input or an error. Input that a
// reader took already leaves nothing to report; what arrives later is
// reported by its own arrival.
void tcp_stream_pair_linux::check_input()
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (phase_ != phase::connected)
            return;
    }
    char probe;
    // MSG_PEEK looks at one byte without consuming it, so a reader still gets every byte. A result
    // of 0 means the peer closed and no input waits.
    auto const peeked = ::recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) {
        if (probes_.input_seen)
            probes_.input_seen();
        raise(side::input, event::bytes_available);
    } else if (peeked == 0) {
        end_input();
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        fail(side::input, errno);
    }
}

void tcp_stream_pair_linux::fail(side which, int error)
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Only the first ending counts. A later failure, or one after end_input() or close(),
        // changes no status and raises nothing.
        if (phase_ == phase::ended)
            return;
        phase_ = phase::ended;
        input_status_ = output_status_ = status::error;
        // Both sides take the same code, error_base plus errno, but only the side named gets the
        // event.
        input_error_ = output_error_ = error_base + error;
    }
    raise(which, event::error_occurred);
}

void tcp_stream_pair_linux::end_input()
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (phase_ == phase::ended)
            return;
        phase_ = phase::ended;
        // Only the input ends, and the output status keeps its value. error_base alone marks a
        // peer close for error_description().
        input_status_ = status::at_end;
        input_error_ = error_base;
    }
    raise(side::input, event::end_encountered);
}

void tcp_stream_pair_linux::raise(side which, event what)
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        // The handler is never called from here; report_pending() delivers the event on the loop
        // thread.
        pending_.emplace_back(which, what);
    }
    // The loop reports what its own thread raised before it waits again.
    if (std::this_thread::get_id() != loop_thread_)
        wake();
}

void tcp_stream_pair_linux::report_pending()
{
    std::vector<std::pair<side, event>> due;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Swapped out so that the handler runs without mutex_. A handler that calls state() or
        // error_code() would otherwise block on this non-recursive mutex.
        due.swap(pending_);
    }
    for (auto const& [which, what] : due)
        if (handler_ && !stopping_)
            handler_(which, what);
}

void tcp_stream_pair_linux::wake()
{
    if (wake_ >= 0)
        eventfd_write(wake_, 1);
}

void tcp_stream_pair_linux::stop()
{
    // The loop checks the flag after wake() makes epoll_wait return.
    stopping_ = true;
    wake();
}

void tcp_stream_pair_linux::close()
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        phase_ = phase::ended;
        // A closed stream reports closed, not error. It queues no event and leaves the error codes
        // as they were.
        input_status_ = output_status_ = status::closed;
    }
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
    wake();
}

void tcp_stream_pair_linux::drop()
{
    // fail() runs first, so the error status is set and error_occurred is queued before the
    // shutdown could let a read see the end instead.
    fail(side::input, ECONNABORTED);
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

tcp_stream_pair::status tcp_stream_pair_linux::state(side which) const
{
    std::lock_guard<std::mutex> held(mutex_);
    return which == side::input ? input_status_ : output_status_;
}

bool tcp_stream_pair_linux::has_bytes_available() const
{
    // Input of a failed or dropped connection is never read.
    if (socket_ < 0 || state(side::input) == status::error)
        return false;
    int waiting = 0;
    // FIONREAD gives the bytes waiting in the receive buffer; a failed ioctl counts as none.
    return ioctl(socket_, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool tcp_stream_pair_linux::wait_for(short events, int wait_ms) const
{
    pollfd watched{socket_, events, 0};
    int ready;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // poll is retried after a signal with the time still left. With 500 ms asked and a signal at
    // 200 ms, the next poll waits about 300 ms.
    do
        ready = ::poll(&watched, 1, remaining_ms(deadline));
    while (ready < 0 && errno == EINTR);
    // Also true when poll reports an error or hang-up on the socket; the caller's next recv or
    // send then finds it.
    return ready > 0;
}

long tcp_stream_pair_linux::read(void* into, std::size_t size, int wait_ms)
{
    if (socket_ < 0 || state(side::input) == status::error)
        return -1;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        // MSG_DONTWAIT keeps each attempt from blocking; wait_for() does the waiting, within the
        // deadline.
        auto const got = ::recv(socket_, into, size, MSG_DONTWAIT);
        if (got > 0)
            return static_cast<long>(got);
        if (got == 0) {
            end_input();
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(side::input, errno);
            return -1;
        }
        auto const left = remaining_ms(deadline);
        // On timeout, 0 is returned and the stream stays open. With wait_ms 0, only one attempt is
        // made.
        if (left == 0 || !wait_for(POLLIN, left))
            return 0;
    }
}

bool tcp_stream_pair_linux::write(void const* bytes, std::size_t size, int wait_ms)
{
    if (socket_ < 0)
        return false;
    auto const* next = static_cast<char const*>(bytes);
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        auto const sent = ::send(socket_, next, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // Partial sends advance through the buffer until every byte is out.
            next += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(side::output, errno);
            return false;
        }
        // wait_ms limits each wait for room, not the whole write.
        if (!wait_for(POLLOUT, wait_ms)) {
            std::lock_guard<std::mutex> held(mutex_);
            // A timeout sets only the output error code. Status and phase stay as they were, so
            // the stream is not ended.
            output_error_ = error_base + ETIMEDOUT;
            return false;
        }
    }
    return true;
}

void tcp_stream_pair_linux::watch_input()
{
    // Only the first request before the loop takes it wakes the loop; later ones are already
    // covered by that wake.
    if (!input_check_requested_.exchange(true))
        wake();
}

int tcp_stream_pair_linux::error_code(side which) const
{
    std::lock_guard<std::mutex> held(mutex_);
    return which == side::input ? input_error_ : output_error_;
}

std::string tcp_stream_pair_linux::error_description(side which) const
{
    auto const code = error_code(which);
    if (code == 0)
        return "No error.";
    if (code == error_base)
        return "Connection closed by the peer.";
    // Other codes carry errno above error_base, so strerror gets the system's number back.
    return std::strerror(code - error_base);
}

std::unique_ptr<tcp_stream_pair> platform_tcp_stream_pair(tcp_endpoint const& endpoint)
{
    return std::make_unique<tcp_stream_pair_linux>(endpoint);
}

}  // namespace dorvik
}  // namespace kelvo
