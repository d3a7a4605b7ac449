#pragma once
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QWidget>

#include "ConnectionProviderFactory.h"
#include "TCData.h"
#include "VantorGlobals.h"

class DataSynchronizer;
class TrayPresence;

namespace VantorLayout {
class TrayIcon;
}

// The application controller: the one object that holds the running
// application together. A hidden widget made by main(); its constructor
// runs the whole start-up (version, proxy, language, connection provider,
// the desktop's tray, which decides what closing the last window does, the
// tray icon, first use) and its destructor the shut-down (sync windows,
// provider, tray icon, then the log's footer).
//
// It owns the provider, the tray icon and the sync windows. The provider is
// reached only through string-based connections by name, so it is kept as
// a QObject: the real VantorLib::ConnectionProvider, or a fake in tests
// (see ConnectionProviderFactory).
//
// Threads: everything runs on the GUI thread. The provider's device
// signals are raised on device-library threads and arrive queued.
class VantorClientMain : public QWidget {
    Q_OBJECT
public:
    // xDisplay: the X display that Qt opened where the command line named
    // it; empty for DISPLAY's.
    explicit VantorClientMain(QWidget* parent = nullptr,
                              ConnectionProviderFactory providerFactory = defaultConnectionProviderFactory(),
                              const QByteArray& xDisplay = QByteArray());
    ~VantorClientMain() override;

    // The one controller; null before its construction has finished and
    // once its destruction has begun.
    static VantorClientMain* getInstance();

    // Also run again when a sync window is made or the settings are opened.
    static void initVersionInformation();
    static void initProxy();

    QObject* provider() const { return _provider; }
    VantorLayout::TrayIcon* trayIcon() const { return _trayIcon; }
    VantorGlobals::TranslationList translations() const { return _translations; }
    // The sync windows by key: a device id, or 0 for the window without a device.
    QHash<quint64, DataSynchronizer*> syncWindows() const { return _syncWindows; }

    // Creates a sync window, a child of this controller, connected to it and
    // to the provider, and files it under deviceId (replacing, not deleting,
    // a window already there). Null, with an error line, when a connection
    // failed: the half-connected window is not filed.
    DataSynchronizer* createDataSync(quint64 deviceId);

public slots:
    void SLOT_onClickOnDock();

signals:
    void SIGNAL_configChangedFromInside();
    void SIGNAL_configChangedFromOutside();
    void SIGNAL_languageChanged(VantorGlobals::TranslationList langList);

private slots:
    void SLOT_configChangedFromOutside();

    // Devices and sync windows.
    void SLOT_tcAppeared(VantorLib::TCData tcData);
    void SLOT_tcIdling(VantorLib::TCData tcData);
    void SLOT_tcDisappeared(VantorLib::TCData tcData);
    void SLOT_tcBatteryStatus(VantorLib::TCData tcData, int charge);
    void SLOT_Announce_Dorvik();
    void SLOT_synchronize(VantorLib::TCData* ptrTCData = nullptr);
    void SLOT_reannounceTCs();
    void SLOT_deleteDataSync(DataSynchronizer* syncToDelete = nullptr);
    void SLOT_showSettings();
    void SLOT_showAboutDialog();
    void SLOT_singleAppMessage(QString message);

    // Sync states.
    void SLOT_setProcessState(quint64 deviceId, VantorGlobals::SyncState::SyncProcessState state);
    void SLOT_showLastSyncState(VantorGlobals::SyncState::SyncProcessState state);

    // The desktop's tray came or went while Corvane runs.
    void SLOT_trayPresenceChanged(bool present);

    // Self-update.
    void SLOT_runCorvaneInstaller(QString filePath, QString updFilelistUrl);
    void SLOT_processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void SLOT_quitCorvane();
    void SLOT_runBonjourInstaller(QString filePath, QString updFilelistUrl);
    void SLOT_processError(QProcess::ProcessError error);
    void SLOT_restartCorvane(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void initLanguage();
    // Titles every sync window, or one, in the current language.
    void retitleSyncWindows();
    void retitle(DataSynchronizer* window) const;
    void initTCHandler();
    void createTrayIcon(const QByteArray& xDisplay);
    void checkFirstTimeUse();

    bool deleteDataSync(quint64 deviceId);
    void disposeWindow(DataSynchronizer* window);
    DataSynchronizer* reusableWindow(quint64 deviceId);
    bool holdsSyncingWindow(quint64 key) const;
    void showTab(int tab);
    void startUpdateProcess();
    // The window that reported the current state, else, after a sync error
    // of a device window, the window without a device; null when neither.
    DataSynchronizer* currentSyncWindow() const;
    // The sync window whose state report runs the current slot; null for a
    // direct call (also one from a slot that a sync window's other signal runs).
    DataSynchronizer* reportingSyncWindow() const;

    static VantorClientMain* _instance;

    VantorLayout::TrayIcon* _trayIcon = nullptr;
    TrayPresence* _trayPresence = nullptr;
    // An end through exit() deletes the provider without the controller.
    QPointer<QObject> _provider;
    QHash<quint64, DataSynchronizer*> _syncWindows;
    QHash<quint64, VantorLib::TCData> _knownDevices;
    VantorGlobals::TranslationList _translations;
    QString _installerPath;
    quint64 _currentDeviceId = 0;
    VantorGlobals::SyncState::SyncProcessState _currentState = VantorGlobals::SyncState::Idle;
    ConnectionProviderFactory _providerFactory;

    // Self-update.
    bool isDownloadedInstaller(const QString& filePath) const;
    void openInstaller(const QString& path);
};
