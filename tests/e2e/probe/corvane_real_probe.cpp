// Corvane's own start-up (runCorvane) with the real connection provider and
// device library, whose drivers are the library's own HID, CDC-ACM and
// network drivers on test sources (real_driver_transports): the program the
// tests of Corvane's end start, on an X server of their own.
//
//   corvane_real_probe [--device hid|cdc_acm|tcp] [--driver-that-never-stops]
//                      [--stop-limit-ms N]
//
// Prints "running" once the event loop runs. With --device, the loopback
// stand-ins start where this folder's hosts.conf puts them, a sample
// training computer is plugged in once the event loop runs and syncs; at
// the first file read from it, the device holds its answers for a while
// (so that the sync is in the middle of an operation) and "mid-sync" is
// printed. With --driver-that-never-stops, the engine's one driver is one
// whose stop never returns. Settings set while it runs reach the file at
// its end only, so that a test sees what the end wrote.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "ApplicationEnd.h"
#include "Common.h"
#include "ConfiguredStandins.h"
#include "ConnectionProvider.h"
#include "ConnectionProviderFactory.h"
#include "SampleTrainingComputer.h"
#include "SettingsStore.h"
#include "Startup.h"
#include "kelvo/core/driver.hpp"
#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/engine.hpp"
#include "support/real_driver_transports.hpp"

namespace {

// Long enough for the test to end Corvane while the device holds its
// answer; well within the time the host waits for one (10 s).
constexpr std::chrono::milliseconds kMidSyncHold{3000};

// A driver whose thread never comes back: its stop waits for ever.
class driver_that_never_stops : public kelvo::core::driver {
public:
    void start() override
    {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            never_.wait(lock, [] { return false; });
        });
    }
    void stop() override { thread_.join(); }

private:
    std::mutex mutex_;
    std::condition_variable never_;
    std::thread thread_;
};

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

const char* option(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

bool flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

void installDriverThatNeverStops()
{
    auto& registry = kelvo::core::driver_factory::instance();
    registry.clear();
    registry.insert(&kelvo::core::driver_registerer<driver_that_never_stops>::constructor);
    kelvo::core::engine::instance();
}

// The sample lives as long as the process: it is plugged in until the end.
SampleTrainingComputer* sample = nullptr;
ConfiguredStandins* standins = nullptr;

// A static object made mid-sync, as a function's static table of the
// application is: a return from main() destroys it, and it says so (an
// exit() destroys no static object).
struct MadeMidSync {
    ~MadeMidSync() { say("a static made mid-sync goes"); }
};

void plugInWhenRunning(VantorLib::ConnectionProvider* provider, sim::link_kind link)
{
    QObject::connect(provider, &VantorLib::ConnectionProvider::SIGNAL_fileRead, provider, [] {
        static bool first = true;
        if (!first)
            return;
        first = false;
        static const MadeMidSync madeMidSync;
        sample->device().hold(kMidSyncHold);
        say("mid-sync");
    });
    QTimer::singleShot(0, [link] {
        real_driver_transports::instance().plug(sample->device(), link);
        say("running");
    });
}

}  // namespace

int main(int argc, char** argv)
{
    VantorLib::SettingsStore::instance().setWriteDelay(std::chrono::hours(1));
    if (const char* limit = option(argc, argv, "--stop-limit-ms"))
        ApplicationEnd::setStopLimit(std::chrono::milliseconds(std::atoi(limit)));
    if (flag(argc, argv, "--driver-that-never-stops"))
        installDriverThatNeverStops();
    else
        real_driver_transports::install();
    // An exit() runs no exit handler.
    ApplicationEnd::setBeforeEndingAtOnce([] {
        if (standins)
            standins->stop();
    });
    const char* device = option(argc, argv, "--device");
    const auto providerFactory = [device](QObject* parent, const QString& offlineRoot) -> QObject* {
        VantorLib::Common::setSettingsValue(QStringLiteral("delaynew"), QStringLiteral("0"));
        auto* provider = new VantorLib::ConnectionProvider(parent, offlineRoot);
        if (!device) {
            QTimer::singleShot(0, [] { say("running"); });
            return provider;
        }
        standins = new ConfiguredStandins;
        if (!standins->start({QStringLiteral("--sso"), QStringLiteral("immediate")})) {
            std::printf("Stopped: %s\n", standins->error().toLocal8Bit().constData());
            QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
            return provider;
        }
        // Their ports are free again when the process has ended, for the next program that serves them.
        std::atexit([] { standins->stop(); });
        sample = new SampleTrainingComputer(4, 20000);
        const sim::link_kind link = std::strcmp(device, "hid") == 0 ? sim::link_kind::hid
            : std::strcmp(device, "cdc_acm") == 0                    ? sim::link_kind::cdc_acm
                                                                     : sim::link_kind::tcp;
        plugInWhenRunning(provider, link);
        return provider;
    };
    return runCorvane(argc, argv, providerFactory);
}
