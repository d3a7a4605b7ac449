// A warm 1 MiB read and write through the HID link against the simulated
// training computer, interleaved with the same transfers by a bare
// lock-step client on the same simulated device (a socket pair of its
// own); prints medians, their spread, the load average, the ratios
// library / bare and the host's time per report against the USB frame time.
//
//     hid_transfer_bench [ROUNDS [WARM_UPS [CASE]]]
#include <stdexcept>
#include <string>
#include <sys/socket.h>

#include "bare_hid_client.hpp"
#include "interleaved_runs.hpp"
#include "kelvo/usb/hid_connection.hpp"
#include "sim/hid_framing.hpp"
#include "sim/hid_sim_handle.hpp"
#include "sim/simulated_device.hpp"
#include "support/recording_engine_port.hpp"
#include "transfer_comparison.hpp"

namespace {

// A socket pair whose far end the simulated device serves.
int served_socket(sim::simulated_device& device, std::unique_ptr<sim::hid_framing>& framing)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("no socket pair");
    framing = std::make_unique<sim::hid_framing>(device, ends[1]);
    return ends[0];
}

}  // namespace

int main(int argc, char** argv)
{
    keep_freed_memory();
    std::string const content(1 << 20, 'd');
    std::string const read_path = "/BENCH.BIN";
    sim::simulated_device device;
    device.put_file(read_path, content);
    recording_engine_port engine;
    auto handle = std::make_shared<sim::hid_sim_handle>("1A2B", device);
    kelvo::usb::hid_connection link(kelvo::usb::hid_device(handle), engine);
    std::unique_ptr<sim::hid_framing> bare_side;
    bare_hid_client bare(served_socket(device, bare_side));
    transfer_pair const pair{
        link,
        [&](std::string const& path, char* into, std::size_t capacity) { return bare.read_file(path, into, capacity); },
        [&](std::string const& path, char const* bytes, std::size_t size) { bare.write_file(path, bytes, size); },
        [&] { return bare.reports(); },
        [&] { device.clear_received(); },
        content,
        read_path,
        "/WRITTEN.BIN",
        "report",
    };
    return compare_transfers(argc, argv, pair);
}
