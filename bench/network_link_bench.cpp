// A warm 16 MiB read and write through the network link against the
// simulated device on loopback TCP, interleaved with the same transfers by
// a bare lock-step client (frame, acknowledgement, next frame) on the same
// simulated device; prints medians, their spread, the load average and the
// ratios library / bare.
//
//     network_link_bench [ROUNDS [WARM_UPS [CASE]]]
#include <cstdio>

#include "bare_network_client.hpp"
#include "interleaved_runs.hpp"
#include "linked_network_device.hpp"
#include "transfer_comparison.hpp"

int main(int argc, char** argv)
{
    keep_freed_memory();
    std::string const read_path = "/BENCH.BIN";
    linked_network_device linked(read_path);
    sim::tcp_device_options options;
    options.lifetime = std::chrono::minutes(30);
    sim::tcp_device_server bare_server(linked.device, options);
    bare_network_client bare(bare_server.address(), bare_server.port());
    transfer_pair const pair{
        *linked.client,
        [&](std::string const& path, char* into, std::size_t capacity) { return bare.read_file(path, into, capacity); },
        [&](std::string const& path, char const* bytes, std::size_t size) { bare.write_file(path, bytes, size); },
        {},
        [&] { linked.device.clear_received(); },
        bulk_content(),
        read_path,
        "/WRITTEN.BIN",
    };
    int const status = compare_transfers(argc, argv, pair);
    if (linked.lost != 0)
        std::printf("the link was lost %d times\n", linked.lost);
    return linked.lost == 0 ? status : 1;
}
