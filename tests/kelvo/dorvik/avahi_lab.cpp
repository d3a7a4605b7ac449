/*
 * Builds and tears down the private DNS-SD network that avahi_lab declares. set_up checks for root
 * and the tools it needs, then makes a temporary folder and two namespaces joined by a veth pair.
 * It opens the listener inside the device namespace, writes the configurations and starts D-Bus,
 * two Avahi daemons and the greeting thread. Each step that succeeds records what it made in a
 * member, and the destructor undoes what those members record, so a set-up that stops halfway is
 * still cleaned up.
 */
#include "avahi_lab.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/hang_limit.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

bool executable(char const* path)
{
    return access(path, X_OK) == 0;
}

bool wait_for_file(std::string const& path, std::chrono::milliseconds limit)
{
    auto const deadline = clock_type::now() + limit;
    struct stat info {};
    while (stat(path.c_str(), &info) != 0) {
        if (clock_type::now() > deadline)
            return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

// A system-type bus on a Unix socket in the lab folder whose policy allows every user to own any
// name and to send or receive anything, so the host's Avahi daemon can register on it.
std::string bus_config(std::string const& socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path=" + socket + "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
}

std::string daemon_config(std::string const& host_name, std::string const& interface, bool dbus)
{
    return "[server]\nhost-name=" + host_name + "\nuse-ipv4=no\nuse-ipv6=yes\nallow-interfaces=" + interface +
           "\nenable-dbus=" + (dbus ? "yes" : "no") +
           "\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=no\n";
}

}  // namespace

// saved_ is the calling thread's current namespace, kept open so the destructor can return to it;
// the target is the file that ip netns add creates.
network_namespace_scope::network_namespace_scope(std::string const& name)
    : saved_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
{
    int const target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    // entered_ is true only when both files opened and setns succeeded; the target is not needed
    // after setns, so it is closed either way.
    entered_ = saved_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        close(target);
}

network_namespace_scope::~network_namespace_scope()
{
    if (entered_)
        setns(saved_, CLONE_NEWNET);
    if (saved_ >= 0)
        close(saved_);
}

// Members are initialized in declaration order, and tag_ is declared first, so the names below can
// use it. Five digits at most keep the interface names short, e.g. pid 4123456 gives tag 23456 and
// interface kvh23456.
avahi_lab::avahi_lab(std::string service_name, std::string greeting)
    : tag_(std::to_string(getpid() % 100000)),
      host_ns_("kvlab" + tag_ + "h"),
      device_ns_("kvlab" + tag_ + "d"),
      host_if_("kvh" + tag_),
      device_if_("kvd" + tag_),
      greeting_(std::move(greeting))
{
    // set_up stores its own reason for the cases it recognizes; any other failure gets this
    // generic one.
    if (!set_up(service_name) && skip_reason_.empty())
        skip_reason_ = "the private network could not be set up";
}

avahi_lab::~avahi_lab()
{
    // The server polls the listener, so it is stopped and joined before the listener closes.
    // Daemons end before their namespaces go, and the folder holding the bus socket and logs goes
    // last.
    stopping_ = true;
    if (server_.joinable())
        server_.join();
    if (listener_ >= 0)
        close(listener_);
    end(device_daemon_);
    end(host_daemon_);
    end(bus_);
    if (namespaces_made_) {
        command("ip netns del " + host_ns_);
        command("ip netns del " + device_ns_);
    }
    if (!folder_.empty())
        command("rm -rf " + folder_);
}

std::string avahi_lab::bus_address() const
{
    return "unix:path=" + folder_ + "/bus";
}

void avahi_lab::stop_device_daemon()
{
    end(device_daemon_);
}

bool avahi_lab::set_up(std::string const& service_name)
{
    // The comma expression stores the reason and returns false in one statement.
    if (geteuid() != 0)
        return skip_reason_ = "needs root (network namespaces)", false;
    for (char const* tool : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/sbin/ip", "/usr/bin/unshare"})
        if (!executable(tool))
            return skip_reason_ = std::string("needs ") + tool, false;
    char folder[] = "/tmp/kvlab.XXXXXX";
    if (!mkdtemp(folder))
        return false;
    folder_ = folder;
    if (!command("ip netns add " + host_ns_))
        return skip_reason_ = "cannot make a network namespace", false;
    // Set once the first namespace exists, so the destructor deletes both namespaces even if a
    // later step fails; deleting one never made just fails quietly in command.
    namespaces_made_ = true;
    // The veth pair puts one end in each namespace, each end with an address in one IPv6 /64.
    // nodad makes the addresses usable at once, without waiting for duplicate address detection.
    if (!command("ip netns add " + device_ns_) ||
        !command("ip link add " + host_if_ + " netns " + host_ns_ + " type veth peer name " + device_if_ + " netns " +
                 device_ns_) ||
        !command("ip -n " + host_ns_ + " link set " + host_if_ + " up") ||
        !command("ip -n " + device_ns_ + " link set " + device_if_ + " up") ||
        !command("ip -n " + host_ns_ + " -6 addr add fd00:6b76::1/64 dev " + host_if_ + " nodad") ||
        !command("ip -n " + device_ns_ + " -6 addr add fd00:6b76::2/64 dev " + device_if_ + " nodad"))
        return false;
    // The listener comes first because its port goes into the service file.
    if (!listen_in_device_namespace())
        return false;
    std::string const service = "<?xml version=\"1.0\" standalone='no'?>\n<service-group><name>" + service_name +
                                "</name><service><type>_kelvo-ftp._tcp</type><port>" + std::to_string(port_) +
                                "</port></service></service-group>\n";
    if (!command("mkdir -p " + folder_ + "/services") || !write_file("services/kelvo.service", service) ||
        !write_file("bus.conf", bus_config(folder_ + "/bus")) ||
        !write_file("host.conf", daemon_config("kvlabhost", host_if_, true)) ||
        !write_file("device.conf", daemon_config("kvlabdevice", device_if_, false)))
        return false;
    // exec makes the spawned pid the daemon itself rather than a shell, so the signals sent by end
    // reach it.
    bus_ = spawn("exec dbus-daemon --nofork --config-file=" + folder_ + "/bus.conf", "bus.log");
    if (bus_ < 0 || !wait_for_file(folder_ + "/bus", test_limits::hang_limit))
        return false;
    // Each daemon gets its own /run (for its pid file) in a private mount
    // namespace; the device's also its own service folder.
    std::string const daemon = " exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f " + folder_;
    // unshare gives each daemon a private mount namespace, so the tmpfs on /run keeps its pid file
    // out of the machine's /run. DBUS_SYSTEM_BUS_ADDRESS points the host daemon at the private
    // bus.
    host_daemon_ = spawn("exec ip netns exec " + host_ns_ + " unshare -m --propagation private sh -c '"
                         "mount -t tmpfs none /run && DBUS_SYSTEM_BUS_ADDRESS=" + bus_address() + daemon +
                         "/host.conf'", "host.log");
    // Bind-mounting the lab's services folder over /etc/avahi/services makes the device daemon
    // announce only kelvo.service.
    device_daemon_ = spawn("exec ip netns exec " + device_ns_ + " unshare -m --propagation private sh -c '"
                           "mount -t tmpfs none /run && mount --bind " + folder_ +
                           "/services /etc/avahi/services &&" + daemon + "/device.conf'", "device.log");
    // Started before the daemon checks, so every later return leaves a joinable thread for the
    // destructor.
    server_ = std::thread(&avahi_lab::serve, this);
    if (host_daemon_ <= 0 || device_daemon_ <= 0)
        return false;
    if (!log_shows("host.log", "Server startup complete") ||
        !log_shows("device.log", "successfully established"))
        return skip_reason_ = "the Avahi daemons did not start (see " + folder_ + ")", false;
    return true;
}

bool avahi_lab::log_shows(std::string const& log, std::string const& text) const
{
    auto const deadline = clock_type::now() + test_limits::hang_limit;
    for (;;) {
        // The whole log is reread on each try, every 20 ms, until the text appears or the hang
        // limit passes.
        std::ifstream in(folder_ + "/" + log);
        std::string const content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos)
            return true;
        if (clock_type::now() > deadline)
            return false;
        poll(nullptr, 0, 20);
    }
}

bool avahi_lab::command(std::string const& line)
{
    return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
}

bool avahi_lab::write_file(std::string const& name, std::string const& text) const
{
    std::ofstream out(folder_ + "/" + name);
    out << text;
    return bool(out);
}

pid_t avahi_lab::spawn(std::string const& line, std::string const& log) const
{
    std::string const full = line + " >" + folder_ + "/" + log + " 2>&1";
    // The child runs the line through sh with both outputs sent to the log; _exit keeps a failed
    // execl from running the parent's exit handlers in the child. A failed fork returns -1.
    pid_t const child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

bool avahi_lab::listen_in_device_namespace()
{
    // A socket stays in the namespace it was made in, so the listener keeps serving the device
    // namespace after this thread returns to its own.
    network_namespace_scope inside(device_ns_);
    if (!inside.entered())
        return false;
    listener_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    // The zero-filled address has port 0, so the kernel picks a free port, which getsockname reads
    // back.
    address.sin6_addr = in6addr_any;
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    port_ = ntohs(address.sin6_port);
    return true;
}

// Greets every connection and keeps it open until the lab ends (a minute
// at most).
void avahi_lab::serve()
{
    auto const deadline = clock_type::now() + std::chrono::minutes(1);
    std::vector<int> connections;
    while (!stopping_ && clock_type::now() < deadline) {
        // The 50 ms timeout bounds how long stopping_ and the deadline go unchecked.
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0)
            continue;
        int const connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections stay open until the loop ends; MSG_NOSIGNAL keeps a closed peer from raising
        // SIGPIPE.
        connections.push_back(connection);
        if (send(connection, greeting_.data(), greeting_.size(), MSG_NOSIGNAL) < 0)
            continue;
    }
    for (int connection : connections)
        close(connection);
}

void avahi_lab::end(pid_t& process)
{
    // -1 marks a process already ended or never started, so stop_device_daemon followed by the
    // destructor ends the device daemon only once.
    if (process <= 0)
        return;
    // SIGTERM first; if the process has not exited within the hang limit, SIGKILL and a blocking
    // wait. Either way the child is reaped.
    kill(process, SIGTERM);
    auto const deadline = clock_type::now() + test_limits::hang_limit;
    while (waitpid(process, nullptr, WNOHANG) == 0) {
        if (clock_type::now() > deadline) {
            kill(process, SIGKILL);
            waitpid(process, nullptr, 0);
            break;
        }
        poll(nullptr, 0, 10);
    }
    process = -1;
}
