/*
 * Runs the registered benchmarks through a console reporter that also records each run's adjusted
 * real time by name, then looks up the two named cases and prints their throughputs and the ratio
 * bare / kftp.
 */
#include "transfer_ratio.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps the time per iteration of each benchmark for the ratio.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (auto const& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int run_transfer_ratio(int argc, char** argv, char const* kftp_benchmark, char const* bare_benchmark,
                       double moved_bytes, char const* kftp_label, char const* bare_label)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names carry the suffix that MinTime(2.0) and UseRealTime() add, e.g.
    // "x/min_time:2.000/real_time".
    std::string const suffix = "/min_time:2.000/real_time";
    double const kftp = reporter.seconds[kftp_benchmark + suffix];
    double const bare = reporter.seconds[bare_benchmark + suffix];
    // A name not run reads 0 from the map, so nothing is printed.
    if (kftp > 0 && bare > 0) {
        double const mib = moved_bytes / (1 << 20);
        // kftp 0.5 and bare 0.4 give a ratio of 80%.
        std::printf("%s: %.2f MiB/s; %s: %.2f MiB/s; ratio %.0f%%\n", kftp_label, mib / kftp, bare_label, mib / bare,
                    100.0 * bare / kftp);
    }
    benchmark::Shutdown();
    return 0;
}
