// A warm 1 MiB read and write through the CDC-ACM link against the
// simulated training computer on a pseudo-terminal, interleaved with the
// same transfers by a bare lock-step client on the same simulated device
// (a pseudo-terminal of its own); prints medians, their spread, the load
// average, the ratios library / bare and the host's time per frame against
// the USB frame time.
//
//     cdc_acm_transfer_bench [ROUNDS [WARM_UPS [CASE]]]
#include <string>

#include "bare_cdc_acm_client.hpp"
#include "interleaved_runs.hpp"
#include "sim/cdc_acm_framing.hpp"
#include "sim/cdc_acm_sim_link.hpp"
#include "sim/pseudo_terminal.hpp"
#include "sim/sim_tty.hpp"
#include "support/recording_engine_port.hpp"
#include "transfer_comparison.hpp"

int main(int argc, char** argv)
{
    keep_freed_memory();
    // The device's reply frames.
    constexpr std::size_t reply_payload = 4096;
    std::string const content(1 << 20, 'd');
    std::string const read_path = "/BENCH.BIN";
    recording_engine_port engine;
    sim::cdc_acm_sim_link sim(engine, std::chrono::seconds(60), reply_payload);
    sim.device.put_file(read_path, content);
    sim::pseudo_terminal bare_pty;
    sim::cdc_acm_framing bare_side(sim.device, bare_pty.take_master(), reply_payload);
    termios found{};
    bare_cdc_acm_client bare(sim::open_sim_tty(bare_pty.slave_path(), found));
    transfer_pair const pair{
        *sim.link,
        [&](std::string const& path, char* into, std::size_t capacity) { return bare.read_file(path, into, capacity); },
        [&](std::string const& path, char const* bytes, std::size_t size) { bare.write_file(path, bytes, size); },
        [&] { return bare.frames(); },
        // The device and both framings keep what they received.
        [&] {
            sim.device.clear_received();
            sim.framing->clear_host_frames();
            bare_side.clear_host_frames();
        },
        content,
        read_path,
        "/WRITTEN.BIN",
        "frame",
    };
    return compare_transfers(argc, argv, pair);
}
