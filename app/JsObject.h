#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

#include "CPStateFlags.h"
#include "TCData.h"
#include "VantorGlobals.h"

class OstrelMovie;
class QLabel;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class QWebFrame;
struct ReplyFacts;

namespace VantorLayout {
class WebView;
}

// The dialog page of the offline error dialogs: "ui/progress.html".
extern const QString __progressHtmlFile;

// The page bridge of one sync window: the object that the window's page
// scripts see as JSObject. Its public slots are the page's functions (the
// web engine calls them synchronously) and its signals the events the page
// subscribes to; the page may also fire any signal itself. The window's
// sync controller (DataSynchronizer) creates it as its child, relays its
// device requests to the connection provider and hands the answers back to
// its result slots.
//
// It owns the window's web view (the sync window proper: no parent, a
// window of its own) and publishes itself to every page loaded there, but
// only to the built-in pages and to pages under the content base address
// (PageBridgeRules). It keeps the session variables that the pages and the
// native side share, the dialog state of the window, the waiting animation
// shown before the first page, and the timers, network managers and
// download state of the transfers.
//
// - The content base address is the setting "contenturl", read once by the
//   constructor.
// - A page load that has not finished after 60 s is stopped, so that its
//   aborted reply fails the reply check and shows the time-out dialog.
// - Certificate errors are never ignored (CertificateErrorPolicy), also
//   not for the hosts a page names in the session variable "cfurl".
// - Script text built from settings carries them as escaped script strings.
//
// GUI thread only. The web view may be deleted before the bridge (the
// window closes); every use checks it first.
class JsObject : public QObject {
    Q_OBJECT
public:
    explicit JsObject(QObject* parent = nullptr);
    // With a given content base address in place of the setting.
    JsObject(const QString& contentBaseAddress, QObject* parent);
    ~JsObject() override;

    VantorLayout::WebView* webView() const;
    const QString& contentBaseAddress() const { return _contentBaseAddress; }
    // The names of the session variables stored so far.
    QStringList sessionVariableNames() const { return _sessionVariables.keys(); }

    // The number of characters of the page's plain text; 0 without a page.
    int getPageContentSize() const;
    // The sync state the page reported last (Idle at first).
    VantorGlobals::SyncState::SyncProcessState syncState() const { return _syncState; }

    void setDialogState(VantorGlobals::SyncState::DialogState state);
    void setConnectionState(VantorGlobals::SyncState::ConnectionState state);

    // Device events: the model text of the network-attached device.
    const QString& networkDeviceModel() const { return _dorvikModel; }

public slots:
    // Session variables and configuration.
    QString SLOT_getVariable(QString key);
    void SLOT_saveVariable(QString key, QString value);
    void SLOT_reinitConfigurations();
    QVariant SLOT_evaluateJS(QString jsCommand);
    void SLOT_resetProxy();

    // Page loading and dialog states.
    void SLOT_startByLoading(QString htmlFileName, QString contentHtmlName = QString(),
                             QStringList contentTextIds = QStringList(), QString dialogButtons = QString(),
                             QString executeScript = QString());
    bool SLOT_isDeviceListDialog();
    bool SLOT_isOfflineDialog();
    void SLOT_setDialogStateOffline();
    void SLOT_runWaitAnimation();
    void SLOT_changeFrame(int);
    void SLOT_stopWaitingAnim();
    void SLOT_initSyncStatesJson();
    QString SLOT_offlineFileName();
    QStringList SLOT_contentTextIds();
    QString SLOT_dialogButtons();
    QString SLOT_executeScript();
    void SLOT_showDialog(bool visible);
    void SLOT_putOnTop(bool onTop);
    void SLOT_disableClose();
    void SLOT_enableClose();
    void SLOT_resync();
    void SLOT_resizeme();

    // Device events and the network device.
    void SLOT_tcAppeared(VantorLib::TCData tcData);
    void SLOT_tcIdling(VantorLib::TCData tcData);
    void SLOT_tcBatteryStatus(VantorLib::TCData tcData, int charge);
    void SLOT_tcRerouted(VantorLib::TCData tcData);
    void SLOT_tcDisappeared(VantorLib::TCData tcData);
    void SLOT_Announce_Dorvik(QString htmlFile);
    void SLOT_Removed_Dorvik();
    bool SLOT_isDorvikConnected();
    bool SLOT_isBonjourInstalled();
    void SLOT_installBonjour();
    bool SLOT_releaseTCevents();
    void SLOT_reannounceTCs();
    void SLOT_readBatteryStatus();

    // Device operations for the page.
    void SLOT_readFromLocal(QString url, QString showErrorDialog);
    void SLOT_read(QString url, QString showErrorDialog);
    void SLOT_readOfflineFile(QString filename, QString showErrorDialog);
    bool SLOT_hasOfflineFile(QString fileName);
    void SLOT_writeToLocal(QString url, QString data, QString showErrorDialog, bool useLocalBuffer = false);
    void SLOT_write(QString url, QString data, QString showErrorDialog);
    void SLOT_writeBytesToLocal(QString url, QByteArray bytes, QString showErrorDialog);
    void SLOT_writeOfflineFile(QString filename, QString content, QString showErrorDialog);
    void SLOT_writeOfflineFileToTC(QString filename, QString content, QString showErrorDialog, QString contentType);
    void SLOT_merge(QString url, QString data, QString showErrorDialog);
    void SLOT_createDir(QString dirpath);
    void SLOT_removeEntries(QString entryList);
    void SLOT_getSubdirs(QString parentPath);
    void SLOT_getSubdirsWithoutFile(QString parentPath, QString filename);
    void SLOT_getDailySubdirsWithoutFile(QString parentPath, QString filename);
    void SLOT_getDailyEntries(QString parentPath);
    void SLOT_getCalendarEntries(QString parentPath, QString dateTypes, QString subFolderPattern);
    void SLOT_getEntries(QString path);
    void SLOT_getFreeSpace();
    void SLOT_cleanupDisk(qulonglong requiredBytes);
    void SLOT_doBackup(QString listOfDirs, QString from, QString to);
    void SLOT_revertBackup(QString backupDir);
    void SLOT_setTCTimes(QString system, bool trusted, QString local, int timezone);
    void SLOT_getTCTimes();
    void SLOT_generateChallengeToken(QString userId, QString nonse);
    void SLOT_doReset(bool sleep, bool do_factory_defaults = true);
    void SLOT_doFactoryReset(bool sleep);
    void SLOT_startSync();
    void SLOT_stopSync(bool syncSuccess);
    void SLOT_startSyncWithDevice(QString deviceId);
    QString SLOT_getComputerTime();
    int SLOT_getTimezoneMinutes();
    void SLOT_getNextTimeZoneTransition();
    QString SLOT_getSecret(int len);
    void SLOT_disconnectReadSignals();
    void SLOT_disconnectWriteSignals();
    void SLOT_disconnectMergeSignals();
    void SLOT_disconnectFWUpdateSignals();
    void SLOT_disconnectTimesetSignals();
    void SLOT_disconnectDirSignals();
    void SLOT_disconnectEntriesSignal();
    void SLOT_disconnectBatterySignals();
    void SLOT_disconnectGetSubdirsSignals();
    void SLOT_disconnectGetDailyEntriesSignals();
    void SLOT_disconnectGetCalendarEntriesSignals();
    void SLOT_disconnectRemoveSignals();
    void SLOT_disconnectGetTimeZoneTransitionSignal();

    // Device results from the sync controller.
    void SLOT_writeToLocalDone(VantorLib::CPStateFlags status);
    void SLOT_mergeDone(VantorLib::CPStateFlags status);
    void SLOT_readFromLocalDone(VantorLib::CPStateFlags status, QString data);
    void SLOT_dirCreated(VantorLib::CPStateFlags status);
    void SLOT_entriesRemoved(VantorLib::CPStateFlags status);
    void SLOT_tcTimesSet(VantorLib::CPStateFlags status);
    void SLOT_tcTimesGet(QString system, QString local, VantorLib::CPStateFlags status);
    void SLOT_returnSubdirs(VantorLib::CPStateFlags status, QStringList dirList);
    void SLOT_returnDailyEntries(VantorLib::CPStateFlags status, QStringList entries);
    void SLOT_returnCalendarEntries(VantorLib::CPStateFlags status, QStringList entries);
    void SLOT_entriesReceived(QStringList entries, VantorLib::CPStateFlags flags);
    void SLOT_freeSpaceReceived(qulonglong freeSpace, VantorLib::CPStateFlags flags);
    void SLOT_cleanupDone(qulonglong freeSpace, VantorLib::CPStateFlags flags);
    void SLOT_batteryStatusReceived(int charge, VantorLib::CPStateFlags flags);
    void SLOT_backupDone(QString backupDir, VantorLib::CPStateFlags flags);
    void SLOT_backupRevertDone(VantorLib::CPStateFlags flags);
    void SLOT_challengeTokenReceived(QString challengeToken);

    // Application settings and desktop services.
    void SLOT_close();
    void SLOT_quit();
    void SLOT_changeSyncState(int state);
    void SLOT_syncIsReady();
    void SLOT_saveAppSetting(QString key, QString value);
    QString SLOT_loadAppSetting(QString key);
    void SLOT_initConfigs();
    bool SLOT_openExternalLink(QString url);
    void SLOT_dontAutosyncDevice(QString deviceId);
    QString SLOT_dontAutosyncDevice();
    QString SLOT_getOSname();
    QString SLOT_getOSVersion();
    void SLOT_setApplicationToStartAtLogin(bool enable);
    void SLOT_showQuickDialog(int dlgType, QString helpContent, QString script);
    QString SLOT_getLogFilePath();
    void SLOT_copyToClipboard(QString text);

    // Language files to the device.
    void SLOT_copyLangsToLocal(QString langResourceFileName, QStringList langs = QStringList());
    bool SLOT_deleteUnwantedLangfiles(QString path, QStringList langs);

    // Web-service binary transfers.
    void SLOT_readBinaryFromRemote(QString url, QString httpMethod, QString acceptType, bool useLocalBuffer = false,
                                   QString showErrorDialog = QStringLiteral("true"));
    void SLOT_readBinary(QString url, QString httpMethod, QString acceptType);
    void SLOT_writeBinaryToRemote(QString url, QString httpMethod, QString data, QString contentType,
                                  QString acceptType, QString contentEncoding = QString());
    void SLOT_writeBinary(QString url, QString httpMethod, QString data, QString contentType, QString acceptType,
                          QString contentEncoding = QString());
    void SLOT_stopReqTimer();
    void SLOT_stopWebReqTimer(int timerId);
    void SLOT_webTimerEvent();
    void SLOT_readBinaryFromRemoteReplyReceived(QNetworkReply* reply);
    void SLOT_writeBinaryToRemoteReplyReceived(QNetworkReply* reply);

    // Application self-update download.
    bool SLOT_updateCorvane(QString url, QString filename, QStringList libs);
    void SLOT_corvaneUpdateFirmwareReceived(QNetworkReply* reply);
    void SLOT_qxInstallerSaved();

    // Firmware download and device update.
    bool SLOT_downloadFirmware(QString url);
    void SLOT_cancelFWDownload(VantorLib::CPStateFlags status);
    void SLOT_updateFirmware(QString zipPath, bool makeRoom);
    void SLOT_KFTP_installUpdate(QString zipPath, bool makeRoom = true);
    void SLOT_copyFirmwareData(QString path);
    bool SLOT_deleteFwUpdFiles();
    void SLOT_fwUpdateProgress(int progress, int total);
    void SLOT_fileWriteProgress(int progress, int total);
    void SLOT_firmwareDataCopied(VantorLib::CPStateFlags status);
    void SLOT_continueWithDevice(QString deviceId, VantorLib::CPStateFlags status);
    void SLOT_downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void SLOT_updateFirmwareReceived();

    // Map file downloads.
    bool SLOT_downloadFile(QString url, QString httpMethod, QString contentType, QString acceptType,
                           QString showErrorDialog);
    void SLOT_cancelFileDownload(VantorLib::CPStateFlags status);
    void SLOT_fileDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void SLOT_downloadReadyRead();
    void SLOT_downloadFileReceived();

signals:
    // Answers and events for the page.
    void SIGNAL_fileRead(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_fileWritten(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_fileMerged(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_fail(QString xmlObj, QString successFlags, QString errorMessage);
    void SIGNAL_dirCreated(QString data, QString successFlags);
    void SIGNAL_entriesRemoved(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_tcTimesSet(QString data, QString successCode, QString xmlObj);
    void SIGNAL_tcTimesGet(QString system, QString local, QString successFlags);
    void SIGNAL_returnSubdirs(QStringList dirList, QString successFlags);
    void SIGNAL_returnDailyEntries(QStringList entries, QString successFlags);
    void SIGNAL_returnCalendarEntries(QStringList entries, QString successFlags);
    void SIGNAL_entriesReceived(QStringList entryList, QString flags);
    void SIGNAL_returnFreeSpace(qulonglong freeSpace, QString flags);
    void SIGNAL_cleanupDone(qulonglong freeSpace, QString flags);
    void SIGNAL_batteryStatusReceived(int charge, QString flags);
    void SIGNAL_backupDone(QString backupDir, QString flags);
    void SIGNAL_backupRevertDone(QString flags);
    void SIGNAL_challengeTokenReceived(QString challengeToken);
    void SIGNAL_getNextTimeZoneTransitionDone(QString atUtc, int daylightTimeOffset);
    void SIGNAL_firmwareDataCopied(QString successFlags);
    void SIGNAL_continueWithDevice(QString deviceId, QString successFlags);
    void SIGNAL_tcAppeared(QString deviceId, QString deviceIdHex, QString name);
    void SIGNAL_tcDisappeared(QString deviceId, QString deviceIdHex, QString name);
    void SIGNAL_tcIdling(QString deviceId, QString deviceIdHex, QString name);
    void SIGNAL_tcBatteryStatus(QString deviceId, QString deviceIdHex, QString name, int charge);
    void SIGNAL_announceDorvik();
    void SIGNAL_removedDorvik();
    void SIGNAL_installBonjour();
    void SIGNAL_hideQuickDialog();
    // Declared for pages and connections that name them; never emitted.
    void SIGNAL_fwUpdateDone(QString xmlObj, QString successFlags, QString errorMessage);
    void SIGNAL_fileUpdateDone(QString xmlObj, QString successFlags, QString errorMessage);
    void SIGNAL_fileDataCopied(QString successFlags);

    // Requests to the sync controller.
    void SIGNAL_readFromFile(QString url);
    void SIGNAL_readOfflineFile(QString url);
    void SIGNAL_writeToFile(QString url, QString data);
    void SIGNAL_writeToFile(QString url, QByteArray data);
    void SIGNAL_writeOfflineFile(QString url, QString data);
    void SIGNAL_writeOfflineBinaryFile(QString url, QByteArray bytes);
    void SIGNAL_writeOfflineToTCFile(QString url, QByteArray data);
    void SIGNAL_mergeToFile(QString url, QString data);
    void SIGNAL_createDir(QString dirpath);
    void SIGNAL_removeEntries(QStringList entryList);
    void SIGNAL_getSubdirs(QString parentDir);
    void SIGNAL_getSubdirsWithoutFile(QString parentPath, QString filename);
    void SIGNAL_getDailySubdirsWithoutFile(QString parentPath, QString filename);
    void SIGNAL_getDailyEntries(QString parentPath);
    void SIGNAL_getCalendarEntries(QString parentPath, QString dateTypes, QString subFolderPattern);
    void SIGNAL_getEntries(QString path);
    void SIGNAL_getFreeSpace();
    void SIGNAL_cleanupDisk(qulonglong requiredBytes);
    void SIGNAL_doBackup(QString listOfDirs, QString from, QString to);
    void SIGNAL_revertBackup(QString backupDir);
    void SIGNAL_setTCTimes(QString system, bool trusted, QString local, int timezone);
    void SIGNAL_getTCTimes();
    void SIGNAL_generateChallengeToken(uint userId, QByteArray nonse);
    void SIGNAL_doReset(bool sleep, bool do_factory_defaults = true);
    void SIGNAL_startSync();
    void SIGNAL_stopSync(bool syncSuccess);
    void SIGNAL_readBatteryStatus();
    void SIGNAL_resync();
    void SIGNAL_requestAvailableTCs();
    void SIGNAL_showOfflineDialog(QString dialogUrl, QStringList contentTextIds = QStringList(),
                                  QString dialogButtons = QString(), QString executeScript = QString());
    void SIGNAL_updateFirmware(QString zipPath, bool makeRoom);
    void SIGNAL_KFTP_installUpdate(QString zipPath, bool makeRoom);
    void SIGNAL_copyFirmwareData(QString path);
    void SIGNAL_writeFWFileToAbsolutePath(QString absFile, QByteArray data);
    // Connected, never emitted.
    void SIGNAL_writeFileToAbsolutePath(QString storagePath, QString absFile, QByteArray data);

    // To the connection provider (the chosen device's record).
    void SIGNAL_startSyncWithDevice(qulonglong deviceId);

    // Relayed by the sync controller to the application controller.
    void SIGNAL_syncProcessStateChanged(qulonglong deviceId, VantorGlobals::SyncState::SyncProcessState state);
    void SIGNAL_quit();
    void SIGNAL_initConfigs();
    void SIGNAL_corvaneInstallerDownloadDone(QString filePath, QString updFilelistUrl);
    // Relayed, never emitted.
    void SIGNAL_runBonjourInstaller(QString filePath, QString updFilelistUrl);
    // Not connected, never emitted.
    void SIGNAL_copyFileData(QString path);

    // To the window object.
    void SIGNAL_showDialog(VantorLayout::WebView* frame);
    void SIGNAL_putOnTop(VantorLayout::WebView* frame);
    void SIGNAL_resizeView(VantorLayout::WebView* view);
    void SIGNAL_showQuickDialog(VantorGlobals::SyncState::DialogState state,
                                VantorGlobals::SyncState::DialogType type, QString content, QString script);

protected:
    // Wires the web view and its page to this bridge and sets the web
    // settings. Called by the constructor; calling it again rewires without
    // doubling a connection.
    void initWebView();
    // How long a page load may take before it is stopped (60 s); for tests.
    void setPageLoadTimeLimit(int milliseconds) { _pageLoadTimeLimitMs = milliseconds; }

private slots:
    void SLOT_loadStart();
    void SLOT_setProgress(int progress);
    void SLOT_loadFinnished(bool status);
    void SLOT_closed();
    void SLOT_webViewDestroyed();
    void SLOT_addJSObject();
#ifndef Q_MOC_RUN
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
#endif
    void SLOT_networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible);
#ifndef Q_MOC_RUN
    QT_WARNING_POP
#endif
    void SLOT_replyReceived(QNetworkReply* reply);
    void SLOT_handleSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void SLOT_stopHungPageLoad();
    void SLOT_emitOfflineDialog(QStringList contentTextIds, QString dialogButtons, QString executeScript);
    void startLoadingFile();
    // Web-service binary transfers.
    void SLOT_networkRequestTimedOut();

private:
    // For the transfers and downloads: a network access manager that shares
    // the web page's network configuration and cookies.
    QNetworkAccessManager* createManager(QString url);
    // Bounds reply by the setting "nwreqtimer" (seconds).
    void startNWRequestTimer(QNetworkReply* reply);
    void loadConfigurations();
    void applyWebSettings();
    void startWebRequestTimer();
    void buildWaitAnimation();
    void publishEnumeration(const char* enumeration, const QString& variable);
    void stopRequestTimers();
    void disconnectWebView();
    bool isPageReply(const QNetworkReply* reply) const;
    QWebFrame* mainFrame() const;
    bool parseLocalReply(VantorLib::CPStateFlags flags);

    QString _dorvikModel = QStringLiteral("Kelvo Z910");
    VantorGlobals::SyncState::DialogState _dialogState = VantorGlobals::SyncState::SyncDialog;
    VantorGlobals::SyncState::SyncProcessState _syncState = VantorGlobals::SyncState::Idle;
    VantorGlobals::SyncState::ConnectionState _connectionState = VantorGlobals::SyncState::DorvikRemoved;
    QPointer<VantorLayout::WebView> _webView;
    QHash<QString, QString> _sessionVariables;
    QString _contentBaseAddress;
    QString _offlineDialogPage;
    QStringList _offlineDialogTextIds;
    QString _offlineDialogButtons;
    QString _offlineDialogScript;
    QString _dontAutosyncDeviceId;
    QString _replyDialogText = QStringLiteral("true");
    bool _closeAfterSync = false;
    QStringList _selfUpdateTarget;
    QString _selfUpdateBaseAddress;
    QStringList _selfUpdateLibraries;
    int _selfUpdateFileIndex = 0;
    QNetworkAccessManager* _downloadManager = nullptr;
    QNetworkAccessManager* _binaryTransferManager = nullptr;
    QNetworkReply* _fwUpdateReply = nullptr;
    QNetworkReply* _fileDownloadReply = nullptr;
    QNetworkReply* _selfUpdateReply = nullptr;
    QPointer<QLabel> _logoLabel;
    QPointer<QLabel> _animationLabel;
    QPointer<OstrelMovie> _waitingMovie;
    QByteArray _localBuffer;
    QString _downloadContentType;
    QDateTime _downloadStartTime;
    QDateTime _downloadEndTime;
    qint64 _expectedDownloadSize = 0;
    qint64 _bytesWritten = 0;
    bool _useLocalBuffer = false;
    bool _languageCopyRunning = false;
    bool _languageUnpackRunning = false;
    qint64 _bytesAtLastProgress = 0;
    bool _fwDownloadAborted = true;
    VantorLib::CPStateFlags _fwAbortFlags = VantorLib::OK;
    bool _fwDownloadFinished = true;
    bool _fileDownloadAborted = true;
    VantorLib::CPStateFlags _fileAbortFlags;
    bool _fileDownloadFinished = true;
    QTimer* _networkRequestTimer = nullptr;
    int _networkRequestTimerId = -1;
    QTimer* _webRequestTimer = nullptr;
    int _webRequestTimerId = -1;
    bool _dorvikAnnounced = false;
    quint64 _deviceFreeSpace = 0;
    QFile _downloadFile;

    // The page load that the web request timer bounds.
    int _pageLoadTimeLimitMs = 60000;
    bool _pageLoadRunning = false;
    bool _stoppingPageLoad = false;

    // Device events.
    // The device log line: title, then the record's fields; tail ends it.
    void logDevice(const QString& title, const VantorLib::TCData& tcData, const QString& tail = QString()) const;
    void clearDeviceVariables();

    // Device operations for the page.
    using PageAnswer = void (JsObject::*)(QString, QString, QString);
    // The page's verdict on status, then success (payload, flags text,
    // empty) or SIGNAL_fail (payload, flags text, empty).
    void emitJudged(VantorLib::CPStateFlags status, PageAnswer success, const QString& payload = QString());
    void disconnectPageHandlers(std::initializer_list<const char*> signalSignatures);

    // Map file downloads.
    // The storage file of a map download in the device's offline folder;
    // empty, with a log line, when the device id or the name is not one.
    QString mapStoragePath(const QString& fileName);
    bool openMapStorageFile(const QString& path);
    void requestMapDownload(const QString& url, const QString& contentType, const QString& acceptType);
    void showMapDownloadProgress(int percent);
    void writeMapChunk(const QByteArray& chunk, int percent);
    void judgeMapDownload(const ReplyFacts& facts, const QByteArray& unread);
    bool storeMapTail(const QByteArray& unread);
    void endMapDownload(QNetworkReply* reply);

    // Application self-update download.
    // The manager of the firmware, map and self-update downloads, made on first use.
    QNetworkAccessManager* downloadManager();
    bool pageAcceptsReply(int httpStatus);
    // A finished reply: logged with its content, its address kept as
    // "replyurl".
    void logReply(const ReplyFacts& facts, const QByteArray& body);
    // Whether the reply check (for the content base address) accepts a reply.
    bool passesReplyCheck(const ReplyFacts& facts) const;
    // Whether a transfer's whole body arrived (ReplyFacts::isWhole), for a
    // body streamed elsewhere: one with a content coding is not taken. When
    // not whole, logs so once, with the action that failed. A redirection
    // that was not followed (an upload's, or one past the hop limit) is not
    // the answer to what was asked: it fails too, whatever the page's parser
    // thinks of a 3xx. A whole reply with an error status is logged as
    // refused; its status is the caller's to judge.
    bool arrivedWhole(const ReplyFacts& facts, qint64 receivedBytes, const QString& action);
    // The same for a body held whole in memory, which may also come with a
    // content coding that it names: it is then whole only when it decodes to
    // the end of its stream (EncodedBody) within the transfer's ceiling
    // (BodyCeiling), and body becomes the content. An empty body that its
    // head announces is empty whatever coding it names.
    bool arrivedWhole(const ReplyFacts& facts, QByteArray& body, const QString& action);
    // Whether a finished download held in memory arrived whole (body then
    // holds the content) and the reply check and the page both accept it.
    bool isDownloadAccepted(const ReplyFacts& facts, QByteArray& body, const QString& action);
    // False, logged as not taken (refused) or not whole, for a coded body
    // that is not its content.
    static bool notDecoded(const ReplyFacts& facts, qint64 receivedBytes, const QString& action, bool refused,
                           const QString& reason);
    // False, logged, for a reply that is a redirection.
    static bool isTheAnswer(const ReplyFacts& facts, const QString& action);
    // Logs a whole reply with an error status as refused by the action.
    void noteRefused(const ReplyFacts& facts, const QString& action);
    bool refuseSelfUpdate(const QString& address, const QString& reason);
    QString nextSelfUpdateFile() const;
    void saveSelfUpdateFile(const QByteArray& body);

    // Settings and desktop services.
    void endRunningSync();

    // Web-service binary transfers.
    QNetworkAccessManager* binaryTransferManager(const char* replySlot);
    // The Basic key as the request's Authorization, where ServiceKeyScope
    // allows it.
    void addServiceKey(QNetworkRequest& request) const;
    // True, with a log line and the page's failure (status 0, as when no
    // answer came) at the next turn of the event loop, when url is neither
    // https nor http on this computer: then nothing is sent.
    // The reply the network request timer bounds (the latest one armed).
    QPointer<QNetworkReply> _timedReply;

    // Firmware download.
    void saveFirmwarePackage(const QString& url, const QByteArray& package);
    void showDeviceCopyProgress(int progress, int total, const QString& textPrefix);

    // Language files (and the firmware package's folder).
    // The firmware-update folder of the session's device; empty, with a log
    // line, when "tcdeviceid" is no device id.
    QString deviceUpdateFolder(const QString& action);
    void unpackLanguages(const QString& archive, const QString& folder, const QStringList& langs);
    void languagesUnpacked(const QStringList& files, const QStringList& langs);
    void pruneLanguageFolder(const QString& folder, const QStringList& langs);
};
