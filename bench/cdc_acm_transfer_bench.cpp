// Throughput of a 1 MiB file written and read through cdc_acm_connection
// against the simulated training computer on a pseudo-terminal, beside the
// same frames and acknowledgements exchanged bare over a pseudo-terminal.
// Prints both throughputs and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "kelvo/usb/serial_port_linux.hpp"
#include "sim/cdc_acm_sim_link.hpp"
#include "support/recording_engine_port.hpp"
#include "transfer_ratio.hpp"

namespace {

constexpr std::size_t file_size = 1 << 20;
// The device's reply frames; the host's continuation frames carry 509 bytes.
constexpr std::size_t reply_payload = 4096;
constexpr std::size_t host_frame = 3 + 509;
constexpr std::size_t write_frames = file_size / 509 + 1;
constexpr std::size_t read_frames = file_size / reply_payload;
constexpr double moved_bytes = 2.0 * file_size;
// A host frame that ends the bare exchange.
constexpr char stop = char(0xFF);

bool read_all(int fd, char* into, std::size_t n)
{
    while (n > 0) {
        ssize_t const got = ::read(fd, into, n);
        if (got <= 0)
            return false;
        into += got;
        n -= std::size_t(got);
    }
    return true;
}

bool write_all(int fd, char const* from, std::size_t n)
{
    while (n > 0) {
        ssize_t const put = ::write(fd, from, n);
        if (put <= 0)
            return false;
        from += put;
        n -= std::size_t(put);
    }
    return true;
}

void kftp_file_write_and_read(benchmark::State& state)
{
    recording_engine_port engine;
    sim::cdc_acm_sim_link sim(engine, std::chrono::seconds(60), reply_payload);
    std::string const data(file_size, 'd');
    std::string path = "/BENCH.BIN";
    for (auto _ : state) {
        std::stringstream in(data), out;
        sim.link->write(path, in);
        sim.link->read(path, out);
        if (out.str().size() != file_size)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * moved_bytes));
}

// The host writes its frames, each acknowledged, then reads the device's,
// acknowledging each: the frames of one write and one read of the file.
void bare_frames_and_acknowledgements(benchmark::State& state)
{
    sim::pseudo_terminal pty;
    int const master = pty.take_master();
    kelvo::usb::serial_port_linux port;
    int host = -1;
    termios settings{};
    if (port.open_exclusive(pty.slave_path(), host) != 0 || port.claim(host) != 0 ||
        port.get_settings(host, settings) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    kelvo::usb::make_link_settings(settings);
    port.apply_settings(host, settings);
    std::thread device([master] {
        std::string frame(3 + reply_payload, 'r');
        char ack[3] = {0x08, 0, 0};
        for (;;) {
            for (std::size_t i = 0; i < write_frames; ++i)
                if (!read_all(master, frame.data(), host_frame) || frame[0] == stop ||
                    !write_all(master, ack, 3))
                    return;
            for (std::size_t i = 0; i < read_frames; ++i)
                if (!write_all(master, frame.data(), frame.size()) || !read_all(master, ack, 3))
                    return;
        }
    });
    std::string frame(host_frame, 'w'), reply(3 + reply_payload, '\0');
    char ack[3] = {0x08, 0, 0};
    for (auto _ : state) {
        for (std::size_t i = 0; i < write_frames; ++i) {
            write_all(host, frame.data(), frame.size());
            read_all(host, ack, 3);
        }
        for (std::size_t i = 0; i < read_frames; ++i) {
            read_all(host, reply.data(), reply.size());
            write_all(host, ack, 3);
        }
    }
    frame[0] = stop;
    write_all(host, frame.data(), frame.size());
    device.join();
    ::close(master);
    port.close(host);
    state.SetBytesProcessed(std::int64_t(state.iterations() * moved_bytes));
}

BENCHMARK(kftp_file_write_and_read)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(bare_frames_and_acknowledgements)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return run_transfer_ratio(argc, argv, "kftp_file_write_and_read",
                              "bare_frames_and_acknowledgements", moved_bytes, "kftp over CDC-ACM", "bare frames");
}
