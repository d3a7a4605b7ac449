#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// A private network for DNS-SD tests: two network namespaces joined by a
// veth pair, an Avahi daemon in each limited to its veth end (the host's on
// a private D-Bus, the device's announcing "_kelvo-ftp._tcp"), and a
// greeting kftp server in the device's namespace. Nothing touches the
// machine's own interfaces or buses. Everything is torn down by the
// destructor; the server stops by itself after a minute.
class avahi_lab {
public:
    avahi_lab(std::string service_name, std::string greeting);
    ~avahi_lab();

    avahi_lab(avahi_lab const&) = delete;
    avahi_lab& operator=(avahi_lab const&) = delete;

    // Empty when the lab runs; else why it could not be set up.
    std::string const& skip_reason() const { return skip_reason_; }
    std::string const& host_namespace() const { return host_ns_; }
    std::string const& host_interface() const { return host_if_; }
    // The D-Bus address of the host's Avahi daemon.
    std::string bus_address() const;
    // Ends the device's daemon, which withdraws its announcement.
    void stop_device_daemon();

private:
    bool set_up(std::string const& service_name);
    bool command(std::string const& line);
    bool write_file(std::string const& name, std::string const& text) const;
    // Waits (ten seconds at most) until the log holds the text.
    bool log_shows(std::string const& log, std::string const& text) const;
    pid_t spawn(std::string const& line, std::string const& log) const;
    bool listen_in_device_namespace();
    void serve();
    static void end(pid_t& process);

    std::string const tag_;
    std::string const host_ns_;
    std::string const device_ns_;
    std::string const host_if_;
    std::string const device_if_;
    std::string const greeting_;
    std::string folder_;
    std::string skip_reason_;
    bool namespaces_made_ = false;
    pid_t bus_ = -1;
    pid_t host_daemon_ = -1;
    pid_t device_daemon_ = -1;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread server_;
};

// Moves the calling thread into a named network namespace for its scope;
// threads it starts meanwhile stay there.
class network_namespace_scope {
public:
    explicit network_namespace_scope(std::string const& name);
    ~network_namespace_scope();
    bool entered() const { return entered_; }

private:
    int saved_ = -1;
    bool entered_ = false;
};
