// A warm 1 MiB write and read through the CDC-ACM link against the
// simulated training computer on a pseudo-terminal, interleaved with the
// same transfers by a bare lock-step client on the same simulated device
// (a pseudo-terminal of its own); prints medians, their spread, the load
// average, the ratios library / bare and the host's time per frame against
// the USB frame time.
//
//     cdc_acm_transfer_bench [ROUNDS [WARM_UPS [CASE]]]
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bare_cdc_acm_client.hpp"
#include "interleaved_runs.hpp"
#include "memory_streams.hpp"
#include "sim/cdc_acm_framing.hpp"
#include "sim/cdc_acm_sim_link.hpp"
#include "sim/pseudo_terminal.hpp"
#include "sim/sim_tty.hpp"
#include "support/recording_engine_port.hpp"

namespace {

constexpr std::size_t file_size = 1 << 20;
// The device's reply frames.
constexpr std::size_t reply_payload = 4096;
std::string const file_path = "/BENCH.BIN";
std::string const written_path = "/WRITTEN.BIN";

void check_size(std::size_t got, std::size_t expected, char const* what)
{
    if (got != expected)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(got) + " bytes instead of " +
                                 std::to_string(expected));
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    int warm_ups = 2;
    rounds_from_arguments(argc, argv, rounds, warm_ups);
    keep_freed_memory();
    std::string const content(file_size, 'd');
    recording_engine_port engine;
    sim::cdc_acm_sim_link sim(engine, std::chrono::seconds(60), reply_payload);
    sim.device.put_file(file_path, content);
    sim::pseudo_terminal bare_pty;
    sim::cdc_acm_framing bare_side(sim.device, bare_pty.take_master(), reply_payload);
    termios found{};
    bare_cdc_acm_client bare(sim::open_sim_tty(bare_pty.slave_path(), found));

    fixed_output_stream out(file_size + 1);
    view_input_stream in(content.data(), content.size());
    std::string bare_in(file_size + 1, '\1');
    // The device and both framings keep what they received.
    auto const forget = [&] {
        sim.device.clear_received();
        sim.framing->clear_host_frames();
        bare_side.clear_host_frames();
    };
    auto const frames_of = [&](auto const& transfer) {
        auto const before = bare.frames();
        transfer();
        forget();
        return bare.frames() - before;
    };
    std::size_t const write_frames =
        frames_of([&] { bare.write_file(written_path, content.data(), content.size()); });
    std::size_t const read_frames = frames_of([&] { bare.read_file(file_path, bare_in.data(), bare_in.size()); });

    auto const cases = cases_chosen(argc, argv, {
        {"library write 1 MiB",
         [&] {
             in.rewind();
             std::string path = written_path;
             sim.link->write(path, in);
             forget();
         }},
        {"bare write 1 MiB",
         [&] {
             bare.write_file(written_path, content.data(), content.size());
             forget();
         }},
        {"library read 1 MiB",
         [&] {
             out.rewind();
             std::string path = file_path;
             sim.link->read(path, out);
             forget();
             check_size(out.size(), file_size, "library read");
         }},
        {"bare read 1 MiB",
         [&] {
             auto const size = bare.read_file(file_path, bare_in.data(), bare_in.size());
             forget();
             check_size(size, file_size, "bare read");
         }},
    });
    std::printf("%s (before)\n", load_average_text().c_str());
    auto const times = run_interleaved(cases, warm_ups, rounds);
    std::printf("%s (after)\n", load_average_text().c_str());
    print_times(times);
    for (auto const& [kind, frames] : {std::pair{"write", write_frames}, std::pair{"read", read_frames}}) {
        auto const* library = times_of(times, std::string("library ") + kind + " 1 MiB");
        auto const* plain = times_of(times, std::string("bare ") + kind + " 1 MiB");
        if (library != nullptr && plain != nullptr)
            print_comparison(kind, *library, *plain, frames, "frame");
    }
    return 0;
}
