// Throughput of a 1 MiB file written and read through hid_connection against
// the simulated training computer, beside the same number of bare 64-byte
// reports and acknowledgements over the same kind of socket pair. Prints
// both throughputs and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "kelvo/usb/hid_connection.hpp"
#include "kelvo/usb/hid_report.hpp"
#include "sim/hid_sim_handle.hpp"
#include "sim/simulated_device.hpp"
#include "support/recording_engine_port.hpp"
#include "transfer_ratio.hpp"

namespace {

constexpr std::size_t file_size = 1 << 20;
// Acknowledged frames of one write and one read of the file: every full
// frame carries 61 message bytes.
constexpr std::size_t exchanged_reports = 2 * (file_size / 61 + 1);
constexpr double moved_bytes = 2.0 * file_size;

void kftp_file_write_and_read(benchmark::State& state)
{
    sim::simulated_device device;
    recording_engine_port poster;
    auto handle = std::make_shared<sim::hid_sim_handle>("1A2B", device);
    kelvo::usb::hid_connection link(kelvo::usb::hid_device(handle), poster);
    std::string const data(file_size, 'd');
    std::string path = "/BENCH.BIN";
    for (auto _ : state) {
        std::stringstream in(data), out;
        link.write(path, in);
        link.read(path, out);
        if (out.str().size() != file_size)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * moved_bytes));
}

void bare_reports_and_acknowledgements(benchmark::State& state)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread peer([fd = ends[1]] {
        kelvo::usb::hid_report report;
        while (recv(fd, report.bytes.data(), report.size, 0) == ssize_t(report.size)) {
            kelvo::usb::hid_report ack;
            ack[0] = 1;
            ack[1] = 0x05;
            ack[2] = report.counter();
            send(fd, ack.bytes.data(), ack.size, MSG_NOSIGNAL);
        }
    });
    kelvo::usb::hid_report report, ack;
    report[0] = 1;
    report[1] = 0xF9;
    for (auto _ : state) {
        for (std::size_t i = 0; i < exchanged_reports; ++i) {
            report[2] = std::uint8_t(i);
            send(ends[0], report.bytes.data(), report.size, MSG_NOSIGNAL);
            recv(ends[0], ack.bytes.data(), ack.size, 0);
        }
    }
    shutdown(ends[0], SHUT_RDWR);
    peer.join();
    close(ends[0]);
    close(ends[1]);
    state.SetBytesProcessed(std::int64_t(state.iterations() * moved_bytes));
}

BENCHMARK(kftp_file_write_and_read)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(bare_reports_and_acknowledgements)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return run_transfer_ratio(argc, argv, "kftp_file_write_and_read",
                              "bare_reports_and_acknowledgements", moved_bytes, "kftp over HID", "bare reports");
}
