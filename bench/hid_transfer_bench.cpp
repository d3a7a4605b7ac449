// A warm 1 MiB write and read through the HID link against the simulated
// training computer, interleaved with the same transfers by a bare
// lock-step client on the same simulated device; prints medians, their
// spread, the load average, the ratios library / bare and the host's time
// per report against the USB frame time.
//
//     hid_transfer_bench [ROUNDS [WARM_UPS [CASE]]]
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/socket.h>

#include "bare_hid_client.hpp"
#include "interleaved_runs.hpp"
#include "kelvo/usb/hid_connection.hpp"
#include "memory_streams.hpp"
#include "sim/hid_framing.hpp"
#include "sim/hid_sim_handle.hpp"
#include "sim/simulated_device.hpp"
#include "support/recording_engine_port.hpp"

namespace {

constexpr std::size_t file_size = 1 << 20;
std::string const file_path = "/BENCH.BIN";
std::string const written_path = "/WRITTEN.BIN";

void check_size(std::size_t got, std::size_t expected, char const* what)
{
    if (got != expected)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(got) + " bytes instead of " +
                                 std::to_string(expected));
}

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
    int rounds = 15;
    int warm_ups = 2;
    rounds_from_arguments(argc, argv, rounds, warm_ups);
    keep_freed_memory();
    std::string const content(file_size, 'd');
    sim::simulated_device device;
    device.put_file(file_path, content);
    recording_engine_port engine;
    auto handle = std::make_shared<sim::hid_sim_handle>("1A2B", device);
    kelvo::usb::hid_connection link(kelvo::usb::hid_device(handle), engine);
    std::unique_ptr<sim::hid_framing> bare_side;
    bare_hid_client bare(served_socket(device, bare_side));

    fixed_output_stream out(file_size + 1);
    view_input_stream in(content.data(), content.size());
    std::string bare_in(file_size + 1, '\1');
    auto const forget = [&] { device.clear_received(); };

    // The reports of one transfer, as the bare client counts them.
    auto const reports_of = [&](auto const& transfer) {
        auto const before = bare.reports();
        transfer();
        return bare.reports() - before;
    };
    std::size_t const write_reports =
        reports_of([&] { bare.write_file(written_path, content.data(), content.size()); });
    std::size_t const read_reports = reports_of([&] { bare.read_file(file_path, bare_in.data(), bare_in.size()); });

    auto const cases = cases_chosen(argc, argv, {
        {"library write 1 MiB",
         [&] {
             in.rewind();
             std::string path = written_path;
             link.write(path, in);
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
             link.read(path, out);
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
    for (auto const& [kind, reports] : {std::pair{"write", write_reports}, std::pair{"read", read_reports}}) {
        auto const* library = times_of(times, std::string("library ") + kind + " 1 MiB");
        auto const* plain = times_of(times, std::string("bare ") + kind + " 1 MiB");
        if (library != nullptr && plain != nullptr)
            print_comparison(kind, *library, *plain, reports);
    }
    return 0;
}
