// A whole sync through Corvane's own start-up, the real provider and
// workers, the pages and the loopback stand-ins, of a simulated training
// computer holding 1,000 exercise files on the network link; beside it the
// time the bare network link needs to read the same bytes. Prints wall and
// CPU time of the sync, the bare link's time, Corvane's resident memory
// when idle with its window open and the time from start to the tray icon.
#include <QLoggingCategory>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "Startup.h"
#include "WholeSyncRun.h"
#include "linked_network_device.hpp"
#include "support/qt/TestHome.h"
#include "support/real_driver_transports.hpp"

namespace {

constexpr int kExercises = 500;  // two files each: 1,000 exercise files
constexpr int kSampleBytes = 20000;

// The same files read through a bare network link to the simulated device.
double bareLinkSeconds(const SampleTrainingComputer& sample)
{
    linked_network_device linked("/BULK.BIN");
    for (auto it = sample.files().begin(); it != sample.files().end(); ++it)
        linked.device.put_file(it.key().toStdString(), it.value().toStdString());
    const auto start = std::chrono::steady_clock::now();
    for (auto it = sample.files().begin(); it != sample.files().end(); ++it) {
        std::string path = it.key().toStdString();
        std::ostringstream out;
        linked.client->read(path, out);
        if (out.str().size() != std::size_t(it.value().size()))
            std::printf("bare link: %s came back with %zu bytes\n", path.c_str(), out.str().size());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    TestHome::install();
    real_driver_transports::install();

    WholeSyncRun::Options options;
    options.link = sim::link_kind::tcp;
    options.exercises = kExercises;
    options.sampleBytes = kSampleBytes;
    options.limitMs = 600000;
    options.verbose = false;
    WholeSyncRun run(options);
    const int loop = runCorvane(argc, argv, run.providerFactory());
    const auto& figures = run.figures();
    const double bare = bareLinkSeconds(run.sample());

    std::printf("Full sync over the network link: %d files (%d exercise files), %lld bytes uploaded: %s\n",
                int(run.sample().uploads().size()), 2 * kExercises, static_cast<long long>(run.sample().uploadBytes()),
                run.result() == 0 && loop == 0 ? "every file unchanged at the web service" : "FAILED");
    std::printf("  wall time             %10.3f s\n", figures.syncWallMs / 1000.0);
    std::printf("  CPU time (process)    %10.3f s  (Corvane and the simulated device, one process)\n",
                figures.syncCpuSeconds);
    std::printf("  bare network link     %10.3f s  (reading the same files, no application)\n", bare);
    std::printf("  idle resident memory  %10lld KiB (window open, after the sync)\n",
                static_cast<long long>(figures.idleRssKb));
    std::printf("  start to tray icon    %10lld ms\n", static_cast<long long>(figures.startToTrayMs));
    return loop != 0 ? loop : run.result();
}
