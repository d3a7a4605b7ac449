#include "WholeSyncRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QSystemTrayIcon>
#include <QWebView>
#include <cstdio>

#include "Common.h"
#include "ConnectionProvider.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "ProcessUsage.h"
#include "SyncStateWatch.h"
#include "TrayIcon.h"
#include "VantorClientMain.h"
#include "Viewer.h"
#include "support/app/UrlRecorder.h"
#include "support/real_driver_transports.hpp"
#include "support/web/ScreenshotCheck.h"

namespace {

using State = VantorGlobals::SyncState::SyncProcessState;

// A picture waits at most this long for the page to settle.
constexpr int kShotSettleMs = 5000;
// Meanwhile the device holds its answers, at most this long: well within
// the time the host waits for an answer (10 s).
constexpr std::chrono::milliseconds kShotHold{kShotSettleMs + 1000};
// What each picture of the sync window must show (ScreenshotCheck).
const QStringList kShotShows = {"#index_header", "#devImg", "#globalhelp"};
// The idle figures: each taken this long after the step before it, the
// open window's CPU time over kWindowOpenMs.
constexpr int kIdleSettleMs = 3000;
constexpr int kWindowOpenMs = 20000;

QString stateName(State state)
{
    // valueToKey gives null for a value outside the enum, so the name is then empty.
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(state));
}

QString linkName(sim::link_kind link)
{
    switch (link) {
    case sim::link_kind::hid:
        return QStringLiteral("USB HID");
    case sim::link_kind::cdc_acm:
        return QStringLiteral("USB CDC-ACM");
    case sim::link_kind::tcp:
        return QStringLiteral("network");
    }
    // Reached only for a value outside the listed kinds.
    return QString();
}

}  // namespace

WholeSyncRun::WholeSyncRun(const Options& options)
    : _options(options)
{
    // With a served port the device lives in another process, so no sample is built here; sample()
    // still builds one on demand later.
    if (!_options.servedDevicePort)
        sample();
    _sinceStart.start();
    _limit.setSingleShot(true);
    connect(&_limit, &QTimer::timeout, this, &WholeSyncRun::SLOT_timedOut);
    // Queued: a view that is gone reports at once, inside watch().
    connect(&_settle, &PageSettleWatch::SIGNAL_done, this, &WholeSyncRun::SLOT_shotSettled, Qt::QueuedConnection);
}

WholeSyncRun::~WholeSyncRun() = default;

SampleTrainingComputer& WholeSyncRun::sample()
{
    if (!_sample)
        _sample = std::make_unique<SampleTrainingComputer>(_options.exercises, _options.sampleBytes);
    return *_sample;
}

ConnectionProviderFactory WholeSyncRun::providerFactory()
{
    return [this](QObject* parent, const QString& offlineRoot) { return makeProvider(parent, offlineRoot); };
}

// Runs inside the controller's construction, after the proxy has been set
// and before the first-use check.
QObject* WholeSyncRun::makeProvider(QObject* parent, const QString& offlineRoot)
{
    // Written before the provider is made, so the rest of the construction reads these values.
    VantorLib::Common::setSettingsValue(QStringLiteral("delaynew"), QStringLiteral("0"));
    VantorLib::Common::setSettingsValue(QStringLiteral("secondtimeuse"), QStringLiteral("1"));
    QObject* provider = defaultConnectionProviderFactory()(parent, offlineRoot);
    // Without its stand-ins the sync would talk to whatever holds their ports.
    QElapsedTimer standinsStart;
    standinsStart.start();
    const bool started = _standins.start({QStringLiteral("--sso"), QStringLiteral("immediate")});
    _figures.standinsStartMs = standinsStart.elapsed();
    if (!started) {
        std::printf("Stopped: %s\n", _standins.error().toLocal8Bit().constData());
        std::fflush(stdout);
        // Queued, so the exit takes effect once the event loop runs; the provider is returned all
        // the same.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(kStandinsDidNotStart); });
        return provider;
    }
    say(QStringLiteral("Content server and web service stand-ins at %1 and %2")
            .arg(_standins.process().value("content"), _standins.process().value("remoteurl")));
    // Queued: SLOT_begin looks up the controller, which is still being constructed here.
    QTimer::singleShot(0, this, &WholeSyncRun::SLOT_begin);
    return provider;
}

void WholeSyncRun::SLOT_begin()
{
    VantorClientMain* controller = VantorClientMain::getInstance();
    if (!controller) {
        say(QStringLiteral("No application controller."));
        QCoreApplication::exit(1);
        return;
    }
    _figures.startToTrayMs = controller->trayIcon() ? _sinceStart.elapsed() - _figures.standinsStartMs : -1;
    _watch = std::make_unique<SyncStateWatch>(controller);
    _opened = std::make_unique<UrlRecorder>();
    connect(_watch.get(), &SyncStateWatch::SIGNAL_stateReported, this, &WholeSyncRun::SLOT_stateReported);
    const QString started = QSystemTrayIcon::isSystemTrayAvailable()
        ? QStringLiteral("tray icon after %1 ms").arg(_figures.startToTrayMs)
        : QStringLiteral("started in %1 ms; this desktop shows no tray icon").arg(_figures.startToTrayMs);
    say(QStringLiteral("Corvane runs (%1); plugging in a simulated training computer on the %2 link%3")
            .arg(started, linkName(_options.link), sampleSummary()));
    // Only a ConnectionProvider reports file reads; with any other provider no file-read picture
    // or read figures are taken.
    if (auto* provider = qobject_cast<VantorLib::ConnectionProvider*>(controller->provider()))
        connect(provider, &VantorLib::ConnectionProvider::SIGNAL_fileRead, this, &WholeSyncRun::SLOT_fileRead);
    // Without idle measuring the device is plugged in at once; otherwise SLOT_plug waits for
    // IdleFootprint's SIGNAL_done.
    if (!_options.measureIdle) {
        SLOT_plug();
        return;
    }
    _idle = std::make_unique<IdleFootprint>(controller, kIdleSettleMs, kWindowOpenMs);
    connect(_idle.get(), &IdleFootprint::SIGNAL_done, this, &WholeSyncRun::SLOT_plug);
    _idle->start();
}

QString WholeSyncRun::sampleSummary()
{
    if (_options.servedDevicePort)
        return QStringLiteral(" (served by another process)");
    return QStringLiteral(": %1 exercises, %2 files, %3 bytes to upload")
        .arg(_options.exercises)
        .arg(sample().uploads().size())
        .arg(sample().uploadBytes());
}

void WholeSyncRun::SLOT_plug()
{
    // _idle is set only when idle was measured; otherwise figures.idle keeps its -1 defaults.
    if (_idle)
        _figures.idle = _idle->figures();
    // The CPU and wall clocks start at the plug, so the sync figures exclude start-up and idle
    // measuring.
    _cpuAtPlug = ProcessUsage::cpuSeconds();
    _sincePlug.start();
    _limit.start(_options.limitMs);
    auto& transports = real_driver_transports::instance();
    if (_options.servedDevicePort) {
        const std::string id = SampleTrainingComputer::deviceIdText();
        transports.plug_served(id, _options.servedDevicePort);
        // The served device is unplugged by its id when the application quits.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [id] { real_driver_transports::instance().unplug_served(id); });
        return;
    }
    transports.plug(sample().device(), _options.link);
    // Unplugged while the drivers still run: the device outlives its links.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { real_driver_transports::instance().unplug(sample().device()); });
}

// The window as the files go: a picture at the first file read from the device.
void WholeSyncRun::SLOT_fileRead(VantorLib::TCData, QByteArray fileData)
{
    // Only the first read takes a picture and counts the bridge's children. Every read is logged
    // with its size and its time in milliseconds since the plug.
    if (_figures.fileReads.isEmpty()) {
        _figures.bridgeChildrenAtFirstRead = bridgeChildren();
        screenshot(QStringLiteral("file-read"));
    }
    _figures.fileReads.append({_sincePlug.nsecsElapsed() / 1e6, fileData.size()});
}

int WholeSyncRun::bridgeChildren() const
{
    // -1 when there is no watch, window or bridge yet, which keeps an absent bridge apart from one
    // with no children.
    DataSynchronizer* window = _watch ? _watch->window(SampleTrainingComputer::kDeviceId) : nullptr;
    JsObject* bridge = window ? window->pageBridge() : nullptr;
    return bridge ? bridge->children().size() : -1;
}

void WholeSyncRun::SLOT_stateReported(quint64 deviceId, State state)
{
    // The id is shown in hex, padded to eight digits, so 0x12ABCD prints as "0012abcd".
    say(QStringLiteral("Device %1: %2").arg(deviceId, 8, 16, QLatin1Char('0')).arg(stateName(state)));
    screenshot(stateName(state));
    // SyncDone ends the run as a success and the two error states as a failure; any other state is
    // only logged and pictured.
    if (state == VantorGlobals::SyncState::SyncDone)
        finish(true);
    else if (state == VantorGlobals::SyncState::SyncError || state == VantorGlobals::SyncState::FwUpdateError)
        finish(false);
}

void WholeSyncRun::SLOT_timedOut()
{
    say(QStringLiteral("The sync did not end within %1 s.").arg(_options.limitMs / 1000));
    screenshot(QStringLiteral("timeout"));
    finish(false);
}

void WholeSyncRun::finish(bool syncDone)
{
    // Only the first end counts: a time-out after a final state, or a second final state, is
    // ignored.
    if (_finished)
        return;
    _finished = true;
    _limit.stop();
    _figures.syncWallMs = _sincePlug.elapsed();
    _figures.syncCpuSeconds = ProcessUsage::cpuSeconds() - _cpuAtPlug;
    _figures.bridgeChildrenAtEnd = bridgeChildren();
    _syncDone = syncDone;
    // The idle application, its window open, after the sync has settled;
    // then what reached the service (its copy in this process comes after).
    QTimer::singleShot(2000, this, &WholeSyncRun::SLOT_idleMeasured);
}

void WholeSyncRun::SLOT_idleMeasured()
{
    _figures.afterSyncRssKb = ProcessUsage::residentKb();
    const int differences = compareUploads();
    // Success needs both a SyncDone and every expected file received unchanged.
    _result = _syncDone && differences == 0 ? 0 : 1;
    _hasResult = true;
    for (const QUrl& url : _opened->urls())
        say(QStringLiteral("  the page asked to open %1 (not opened in the demo)").arg(url.toString()));
    say(_result == 0 ? QStringLiteral("Whole sync done in %1 ms: every file reached the web service unchanged.")
                           .arg(_figures.syncWallMs)
                     : QStringLiteral("The sync did not succeed (%1 files missing or changed).").arg(differences));
    if (_options.quitWhenDone) {
        // While pictures are still pending, the quit waits until SLOT_shotSettled has taken the
        // last of them.
        if (_pendingShots.isEmpty())
            quit();
        else
            _quitAfterShots = true;
    } else if (QGuiApplication::quitOnLastWindowClosed()) {
        // Which hint is given depends on whether the application quits when its last window
        // closes.
        say(QStringLiteral("This desktop has no tray: close Corvane's window to end the demo."));
    } else {
        say(QStringLiteral("Choose %1 in Corvane's tray menu to end the demo.").arg(trayQuitEntry()));
    }
}

// The tray menu's entry that ends Corvane, as the menu shows it (in Corvane's language).
QString WholeSyncRun::trayQuitEntry()
{
    VantorClientMain* controller = VantorClientMain::getInstance();
    const QAction* entry = controller && controller->trayIcon() ? controller->trayIcon()->quitAction() : nullptr;
    // Ampersand mnemonic marks are removed, so "&Quit" shows as "Quit".
    return entry ? QLatin1Char('"') + entry->text().remove(QLatin1Char('&')) + QLatin1Char('"')
                 : QStringLiteral("the entry that ends it");
}

void WholeSyncRun::quit()
{
    for (const QString& problem : _shotProblems)
        say(QStringLiteral("Screenshot wrong: ") + problem);
    // A wrong picture fails the run even when the sync itself succeeded.
    if (!_shotProblems.isEmpty())
        _result = 1;
    QCoreApplication::exit(_result);
}

// Prints what reached the web service; answers the number of the device's
// files that did not arrive there unchanged.
int WholeSyncRun::compareUploads()
{
    const QMap<QString, QByteArray> received = _standins.uploads();
    const QMap<QString, QByteArray>& expected = sample().uploads();
    int differences = 0;
    // Only expected files are checked, so extra uploads at the service are not counted as
    // differences.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const auto got = received.constFind(it.key());
        const bool same = got != received.constEnd() && got.value() == it.value();
        differences += same ? 0 : 1;
        if (same) {
            ++_figures.uploadedFiles;
            _figures.uploadedBytes += it.value().size();
        }
        // In verbose mode every file is listed when there are at most 40; above that, only missing
        // or changed files are listed.
        if (_options.verbose && (expected.size() <= 40 || !same))
            say(QStringLiteral("  %1 %2 (%3 bytes)")
                    .arg(same ? QStringLiteral("received") : QStringLiteral("MISSING or CHANGED"), it.key())
                    .arg(it.value().size()));
    }
    say(QStringLiteral("The web service received %1 of the device's %2 files (%3 bytes).")
            .arg(_figures.uploadedFiles)
            .arg(expected.size())
            .arg(_figures.uploadedBytes));
    return differences;
}

void WholeSyncRun::screenshot(const QString& name)
{
    // With no folder, or no watch yet, no picture is queued and the device is never held.
    if (_options.screenshotFolder.isEmpty() || !_watch)
        return;
    // Reads that come faster than the page settles make one picture.
    if (!_pendingShots.isEmpty() && _pendingShots.last() == name)
        return;
    _pendingShots.append(name);
    // The sync goes on only once the picture of its state is taken (the
    // device's answers wait), so the picture shows that state.
    if (!_options.servedDevicePort)
        sample().device().hold(kShotHold);
    // Only the first pending name starts a watch; SLOT_shotSettled chains the later ones.
    if (_pendingShots.size() == 1)
        settleNextShot();
}

void WholeSyncRun::settleNextShot()
{
    // When the window is not shown the view is null and the watch ends at once; saveShot() then
    // takes no picture under that name.
    _settle.watch(_watch->shownView(SampleTrainingComputer::kDeviceId), kShotSettleMs);
}

void WholeSyncRun::SLOT_shotSettled()
{
    // The picture is taken whether or not the page settled within the limit.
    saveShot(_pendingShots.takeFirst());
    if (!_pendingShots.isEmpty()) {
        settleNextShot();
        return;
    }
    // The device is released only once every pending picture is taken, so a burst of states keeps
    // it held across all of them.
    if (!_options.servedDevicePort)
        sample().device().release();
    if (_quitAfterShots)
        quit();
}

// Saves the picture and judges it: it must show the window's elements and
// differ from every earlier picture.
void WholeSyncRun::saveShot(const QString& name)
{
    auto* view = qobject_cast<QWebView*>(_watch ? _watch->shownView(SampleTrainingComputer::kDeviceId) : nullptr);
    if (!view)
        return;
    const ScreenshotCheck::Taken taken =
        ScreenshotCheck::take(*view->page(), [view] { return view->grab().toImage(); }, kShotShows, kShotSettleMs);
    QDir().mkpath(_options.screenshotFolder);
    // Pictures are numbered in order with two digits; the third one, taken at SyncDone, is saved
    // as "sync-03-SyncDone.png".
    const QString stem = QStringLiteral("sync-%1-%2").arg(++_shots, 2, 10, QLatin1Char('0')).arg(name);
    const QString file = _options.screenshotFolder + QLatin1Char('/') + stem + QStringLiteral(".png");
    if (taken.picture.save(file))
        say(QStringLiteral("  screenshot: ") + file);
    for (const QString& problem : taken.problems)
        _shotProblems << stem + QStringLiteral(": ") + problem;
    // QImage equality compares pixels, so a picture identical to any earlier one is flagged.
    if (_earlierShots.contains(taken.picture))
        _shotProblems << stem + QStringLiteral(": the same picture as an earlier one");
    _earlierShots.append(taken.picture);
}

void WholeSyncRun::say(const QString& line) const
{
    if (!_options.verbose)
        return;
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}
