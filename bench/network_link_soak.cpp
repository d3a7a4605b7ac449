// Bulk transfers through the network link against the simulated device on
// loopback TCP, run by hand (`make soak`), not by CI: RUNS runs (default
// 30) of TRANSFERS transfers (default 29) of 16 MiB, reads and writes in
// turn, each run on a link of its own. Any failure (a time-out above all:
// an input wake-up that was lost) is printed and makes the exit status 1.
//
//     network_link_soak [RUNS [TRANSFERS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sstream>
#include <string>

#include "kelvo/dorvik/kftp_client.hpp"
#include "linked_network_device.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

struct run_result {
    int failures = 0;
    double longest_s = 0;
};

// One transfer: a read of the device's file, or a write of it.
void one_transfer(kelvo::dorvik::kftp_client& client, bool reading)
{
    if (reading) {
        std::stringstream out;
        std::string path = "/SOAK.BIN";
        client.read(path, out);
        if (out.str() != bulk_content())
            throw std::runtime_error("read other bytes than the device holds");
    } else {
        std::istringstream in(bulk_content());
        std::string path = "/WRITTEN.BIN";
        client.write(path, in);
    }
}

run_result one_run(int transfers)
{
    linked_network_device linked("/SOAK.BIN");
    run_result result;
    for (int i = 0; i < transfers; ++i) {
        auto const started = clock_type::now();
        try {
            one_transfer(*linked.client, i % 2 == 0);
        } catch (std::exception const& failed) {
            ++result.failures;
            std::printf("  transfer %d failed: %s\n", i + 1, failed.what());
        }
        std::chrono::duration<double> const took = clock_type::now() - started;
        result.longest_s = std::max(result.longest_s, took.count());
    }
    if (linked.lost != 0) {
        std::printf("  link lost %d times\n", linked.lost);
        result.failures += linked.lost;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    int const runs = argc > 1 ? std::atoi(argv[1]) : 30;
    int const transfers = argc > 2 ? std::atoi(argv[2]) : 29;
    int failed_runs = 0;
    for (int run = 1; run <= runs; ++run) {
        auto const started = clock_type::now();
        run_result result;
        try {
            result = one_run(transfers);
        } catch (std::exception const& failed) {
            std::printf("  no link: %s\n", failed.what());
            result.failures = transfers;
        }
        std::chrono::duration<double> const took = clock_type::now() - started;
        std::printf("run %d: %d transfers of 16 MiB, %d failed, %.1f s, longest transfer %.2f s\n", run, transfers,
                    result.failures, took.count(), result.longest_s);
        std::fflush(stdout);
        failed_runs += result.failures != 0;
    }
    std::printf("%d runs, %d with failures\n", runs, failed_runs);
    return failed_runs == 0 ? 0 : 1;
}
