#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <memory>

#include "ConfiguredStandins.h"
#include "ConnectionProviderFactory.h"
#include "IdleFootprint.h"
#include "PageSettleWatch.h"
#include "SampleTrainingComputer.h"
#include "TCData.h"
#include "VantorGlobals.h"
#include "sim/sim_driver.hpp"

class SyncStateWatch;
class UrlRecorder;

// One whole sync as a user sees it, inside Corvane's own start-up
// (runCorvane with providerFactory()): the stand-ins where the
// configuration expects them, a sample training computer plugged in
// through the library's own drivers once the event loop runs, screenshots
// of the sync window as its state changes (each once the page has settled,
// the device holding its answers meanwhile so that the picture shows that
// state; each must show the window's elements and differ from the earlier
// ones; the run ends after the last), and at the end what reached the
// web service, compared with the device's files. For `make demo` and the
// full-sync benchmark; real_driver_transports::install() must come first.
// GUI thread only.
class WholeSyncRun : public QObject {
    Q_OBJECT
public:
    struct Options {
        sim::link_kind link = sim::link_kind::tcp;
        int exercises = 3;
        int sampleBytes = 3000;
        // Screenshots go here; none when empty.
        QString screenshotFolder;
        // Ends the application once the sync has ended (else the user quits
        // from the tray menu, or closes the window where there is no tray).
        bool quitWhenDone = true;
        // The sync must end within this long after the device is plugged in.
        int limitMs = 120000;
        // Lines of progress on standard output.
        bool verbose = true;
        // When not 0, the sample is served on the network link by another
        // process, on ::1 at this port, and this process builds its own copy
        // only to compare the uploads, after the figures are taken.
        quint16 servedDevicePort = 0;
        // Before the device is plugged in: the idle application's figures
        // (tray only, then its window open with no device).
        bool measureIdle = false;
    };

    struct Figures {
        // From the start to the tray icon, the stand-ins' own start left out.
        qint64 startToTrayMs = -1;
        qint64 standinsStartMs = -1;
        IdleFootprint::Figures idle;
        qint64 syncWallMs = -1;
        double syncCpuSeconds = -1;
        // Each file read from the device: when, in milliseconds from the
        // plug, and its size.
        struct FileRead {
            double ms;
            int bytes;
        };
        QVector<FileRead> fileReads;
        // The page bridge's children at the first file read and at the end.
        int bridgeChildrenAtFirstRead = -1;
        int bridgeChildrenAtEnd = -1;
        // Idle, the window open, after the sync.
        qint64 afterSyncRssKb = -1;
        qint64 uploadedBytes = 0;
        int uploadedFiles = 0;
    };

    explicit WholeSyncRun(const Options& options);
    ~WholeSyncRun() override;

    // Give this to runCorvane: it readies the settings, starts the stand-ins
    // and makes the real provider; the run starts when the event loop does.
    // When the stand-ins cannot start, that is said in one line and the
    // event loop ends at once with kStandinsDidNotStart.
    static const int kStandinsDidNotStart = 3;
    ConnectionProviderFactory providerFactory();
    // 0 when the sync ended done and every file reached the service unchanged.
    int result() const { return _result; }
    // Whether the sync has ended and result() says how: false where the
    // application ended before.
    bool hasResult() const { return _hasResult; }
    // Options::quitWhenDone, for a run that learns it only once the
    // application exists.
    void setQuitWhenDone(bool quit) { _options.quitWhenDone = quit; }
    const Figures& figures() const { return _figures; }
    const ConfiguredStandins& standins() const { return _standins; }
    // Built when first asked for where the sample is served elsewhere.
    SampleTrainingComputer& sample();

private slots:
    void SLOT_begin();
    void SLOT_plug();
    void SLOT_fileRead(VantorLib::TCData data, QByteArray fileData);
    void SLOT_stateReported(quint64 deviceId, VantorGlobals::SyncState::SyncProcessState state);
    void SLOT_timedOut();
    void SLOT_idleMeasured();
    void SLOT_shotSettled();

private:
    QObject* makeProvider(QObject* parent, const QString& offlineRoot);
    void finish(bool syncDone);
    int compareUploads();
    int bridgeChildren() const;
    QString sampleSummary();
    // Queues a picture of the window, taken once its page has settled.
    void screenshot(const QString& name);
    void settleNextShot();
    void saveShot(const QString& name);
    void quit();
    static QString trayQuitEntry();
    void say(const QString& line) const;

    Options _options;
    Figures _figures;
    std::unique_ptr<SampleTrainingComputer> _sample;
    std::unique_ptr<IdleFootprint> _idle;
    ConfiguredStandins _standins;
    std::unique_ptr<SyncStateWatch> _watch;
    // Addresses the pages open are shown, not opened in a browser.
    std::unique_ptr<UrlRecorder> _opened;
    QElapsedTimer _sinceStart;
    QElapsedTimer _sincePlug;
    double _cpuAtPlug = 0;
    QTimer _limit;
    int _shots = 0;
    QStringList _pendingShots;
    QList<QImage> _earlierShots;
    // What was wrong with the pictures; the run fails when any was.
    QStringList _shotProblems;
    PageSettleWatch _settle;
    bool _quitAfterShots = false;
    int _result = 1;
    bool _hasResult = false;
    bool _finished = false;
    bool _syncDone = false;
};
