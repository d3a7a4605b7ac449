// A warm 16 MiB read and write through the network link against the
// simulated device on loopback TCP, interleaved with the same transfers by
// a bare lock-step client (frame, acknowledgement, next frame) on the same
// simulated device; prints medians, their spread, the load average and the
// ratios library / bare.
//
//     network_link_bench [ROUNDS [WARM_UPS]]
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bare_network_client.hpp"
#include "interleaved_runs.hpp"
#include "linked_network_device.hpp"
#include "memory_streams.hpp"

namespace {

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
    auto const& content = bulk_content();
    linked_network_device linked(file_path);
    sim::tcp_device_options options;
    options.lifetime = std::chrono::minutes(30);
    sim::tcp_device_server bare_server(linked.device, options);
    bare_network_client bare(bare_server.address(), bare_server.port());

    fixed_output_stream out(content.size() + 1);
    view_input_stream in(content.data(), content.size());
    std::string bare_in(content.size() + 1, '\1');
    // The device keeps a record of every message: cleared after each run, so
    // that no run pays for the pages the earlier ones filled.
    auto const forget = [&] { linked.device.clear_received(); };

    auto const cases = cases_chosen(argc, argv, {
        {"library read 16 MiB",
         [&] {
             out.rewind();
             std::string path = file_path;
             linked.client->read(path, out);
             forget();
             check_size(out.size(), content.size(), "library read");
         }},
        {"bare read 16 MiB",
         [&] {
             auto const size = bare.read_file(file_path, bare_in.data(), bare_in.size());
             forget();
             check_size(size, content.size(), "bare read");
         }},
        {"library write 16 MiB",
         [&] {
             in.rewind();
             std::string path = written_path;
             linked.client->write(path, in);
             forget();
         }},
        {"bare write 16 MiB",
         [&] {
             bare.write_file(written_path, content.data(), content.size());
             forget();
         }},
    });
    std::printf("%s (before)\n", load_average_text().c_str());
    auto const times = run_interleaved(cases, warm_ups, rounds);
    std::printf("%s (after)\n", load_average_text().c_str());
    print_times(times);
    for (auto const* kind : {"read", "write"}) {
        auto const* library = times_of(times, std::string("library ") + kind + " 16 MiB");
        auto const* plain = times_of(times, std::string("bare ") + kind + " 16 MiB");
        if (library != nullptr && plain != nullptr)
            print_comparison(kind, *library, *plain);
    }
    if (linked.lost != 0)
        std::printf("the link was lost %d times\n", linked.lost);
    return linked.lost == 0 ? 0 : 1;
}
