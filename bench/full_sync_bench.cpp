// A whole sync through Corvane's own start-up, the real provider and
// workers, the pages and the loopback stand-ins, of a simulated training
// computer holding 1,000 exercise files. The device is served on the
// network link by a child process, so that its files are not in the
// process measured. Before the device comes: the idle application (tray
// only, then its window open). After the sync, in the same run, its
// floor: the bare network link reading the same files plus a plain client
// putting them at the same stand-in, one write per request on one
// keep-alive connection; and the ratio of the sync to that floor.
#include <QFile>
#include <QLoggingCategory>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "Startup.h"
#include "WholeSyncRun.h"
#include "linked_network_device.hpp"
#include "plain_upload_client.hpp"
#include "served_sample_device.hpp"
#include "support/qt/TestHome.h"
#include "support/real_driver_transports.hpp"

namespace {

constexpr int kExercises = 500;  // two files each: 1,000 exercise files
constexpr int kSampleBytes = 20000;
constexpr int kHundred = 100;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same files read through a bare network link to the simulated device.
double bareLinkSeconds(const SampleTrainingComputer& sample)
{
    linked_network_device linked("/BULK.BIN");
    for (auto it = sample.files().begin(); it != sample.files().end(); ++it)
        linked.device.put_file(it.key().toStdString(), it.value().toStdString());
    const auto start = Clock::now();
    for (auto it = sample.files().begin(); it != sample.files().end(); ++it) {
        std::string path = it.key().toStdString();
        std::ostringstream out;
        linked.client->read(path, out);
        if (out.str().size() != std::size_t(it.value().size()))
            std::printf("bare link: %s came back with %zu bytes\n", path.c_str(), out.str().size());
    }
    return secondsSince(start);
}

// The same uploads put at the same web service stand-in by a plain client.
double plainUploadSeconds(WholeSyncRun& run)
{
    const ConfiguredStandins& standins = run.standins();
    PlainUploadClient client(QUrl(standins.process().value(QStringLiteral("remoteurl"))), standins.authorization());
    const auto& uploads = run.sample().uploads();
    const auto start = Clock::now();
    for (auto it = uploads.begin(); it != uploads.end(); ++it)
        client.put(ConfiguredStandins::userPath() + it.key(), it.value());
    return secondsSince(start);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

// The time from one exercise file read to the next over the first or the
// last hundred of them: their median (a pause between two reads, such as
// the listing of the exercises, does not count) and mean. The settings and
// the smaller daily activity files, read before and after them, are left out.
struct PerFile {
    double medianMs = -1;
    double meanMs = -1;
};

std::vector<double> exerciseGaps(const QVector<WholeSyncRun::Figures::FileRead>& reads)
{
    auto isExercise = [](const WholeSyncRun::Figures::FileRead& read) {
        return read.bytes == kSampleBytes || read.bytes == SampleTrainingComputer::kExerciseBaseBytes;
    };
    std::vector<double> gaps;
    for (int i = 0; i + 1 < reads.size(); ++i)
        if (isExercise(reads[i]) && isExercise(reads[i + 1]))
            gaps.push_back(reads[i + 1].ms - reads[i].ms);
    return gaps;
}

PerFile perFile(std::vector<double> gaps, bool last)
{
    PerFile figures;
    if (gaps.size() < std::size_t(kHundred))
        return figures;
    const auto from = last ? gaps.end() - kHundred : gaps.begin();
    std::vector<double> hundred(from, from + kHundred);
    double sum = 0;
    for (double gap : hundred)
        sum += gap;
    figures.meanMs = sum / kHundred;
    std::nth_element(hundred.begin(), hundred.begin() + kHundred / 2, hundred.end());
    figures.medianMs = hundred[kHundred / 2];
    return figures;
}

void printFloor(const WholeSyncRun::Figures& figures, double read, double upload)
{
    const double sync = figures.syncWallMs / 1000.0;
    std::printf("  sync wall time            %9.3f s\n", sync);
    std::printf("  floor                     %9.3f s  (bare link reading the files %.3f s + plain client "
                "putting them %.3f s)\n", read + upload, read, upload);
    std::printf("  sync / floor              %9.2f\n", sync / (read + upload));
    std::printf("  CPU time (Corvane)        %9.3f s\n", figures.syncCpuSeconds);
    const std::vector<double> gaps = exerciseGaps(figures.fileReads);
    const PerFile first = perFile(gaps, false);
    const PerFile last = perFile(gaps, true);
    std::printf("  per exercise file, first hundred %6.2f ms median (mean %.2f ms)\n", first.medianMs, first.meanMs);
    std::printf("  per exercise file, last hundred  %6.2f ms median (mean %.2f ms), %+.1f %% of the first\n", last.medianMs,
                last.meanMs, 100.0 * (last.medianMs - first.medianMs) / first.medianMs);
    std::printf("  bridge's children         %9d at the first file read, %d at the end\n",
                figures.bridgeChildrenAtFirstRead, figures.bridgeChildrenAtEnd);
}

void printIdle(const WholeSyncRun::Figures& figures)
{
    const IdleFootprint::Figures& idle = figures.idle;
    std::printf("  start to tray icon        %9lld ms (the stand-ins' start of %lld ms left out)\n",
                static_cast<long long>(figures.startToTrayMs), static_cast<long long>(figures.standinsStartMs));
    std::printf("  resident, tray only       %9lld KiB\n", static_cast<long long>(idle.trayOnlyRssKb));
    std::printf("  resident, window open     %9lld KiB (no device)\n", static_cast<long long>(idle.windowOpenRssKb));
    std::printf("  CPU, window open, idle    %9.3f s per minute (%.2f %% of a core)\n",
                idle.windowOpenCpuSecondsPerMinute, idle.windowOpenCpuSecondsPerMinute / 0.6);
    std::printf("  resident, after the sync  %9lld KiB (window open)\n", static_cast<long long>(figures.afterSyncRssKb));
}

}  // namespace

int main(int argc, char** argv)
{
    // First, while this process has no thread: the device's own process.
    ServedSampleDevice device(kExercises, kSampleBytes);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    TestHome::install();
    real_driver_transports::install();
    const QString loadAtStart = loadAverage();

    WholeSyncRun::Options options;
    options.link = sim::link_kind::tcp;
    options.exercises = kExercises;
    options.sampleBytes = kSampleBytes;
    options.limitMs = 600000;
    options.verbose = false;
    options.servedDevicePort = device.port();
    options.measureIdle = true;
    WholeSyncRun run(options);
    const int loop = runCorvane(argc, argv, run.providerFactory());
    const auto& figures = run.figures();
    std::printf("Full sync over the network link: %d files (%d exercise files), %lld bytes uploaded: %s\n",
                int(run.sample().uploads().size()), 2 * kExercises, static_cast<long long>(run.sample().uploadBytes()),
                run.result() == 0 && loop == 0 ? "every file unchanged at the web service" : "FAILED");
    std::printf("  load average              %s at the start, %s at the end\n", qPrintable(loadAtStart),
                qPrintable(loadAverage()));
    if (run.result() == 0 && loop == 0)
        printFloor(figures, bareLinkSeconds(run.sample()), plainUploadSeconds(run));
    printIdle(figures);
    return loop != 0 ? loop : run.result();
}
