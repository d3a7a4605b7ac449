/*
 * A test double for the native object the sync page calls. Each slot records its call text in
 * _calls and emits SIGNAL_called, then answers from fields the test fills: deviceFiles,
 * knownDevices, variables and the result flags. Device answers are posted through later(), so they
 * arrive after the slot has returned to the page. Before a reply is emitted, the page's own
 * parser, App.Common.parseLocalReply or parseRemoteReply, is asked whether to accept it; that
 * choice picks between the success signal and SIGNAL_fail. Remote reads and writes go out over the
 * network to the given address. The disconnect slots drop every receiver of their signals.
 */
#include "SyncWindowBridge.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QWebFrame>

namespace {

// State and dialog tables the page reads as globals, with values as strings. They are defined when
// the page calls SLOT_initSyncStatesJson.
const char* const kSyncStates =
    "syncStates = {'Idle':'0','Loading':'1','TCFound':'2','TCIdling':'3','SyncOn':'4','SyncDone':'5',"
    "'SyncError':'6','SyncInfo':'7','FwUpdateOnGoing':'8','FwUpdateDone':'9','FwUpdateError':'10',"
    "'SystemBusy':'11','TCBusy':'12','WaitForIdling':'13'};"
    "dialogTypes = {'PromptDialog':'0','QuickHelpDialog':'1'};";

const QString kNotFound = QStringLiteral("FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED");
const QString kDailyMarker = QStringLiteral("/[YYYYMMDD]/");

// Makes a single-quoted script string literal. Backslashes are escaped before quotes; in the other
// order, the backslash added for each quote would be doubled. For example, it's becomes 'it\'s'.
QString scriptText(const QString& text)
{
    QString quoted = text;
    quoted.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + quoted + '\'';
}

}  // namespace

SyncWindowBridge::SyncWindowBridge(QObject* parent) : QObject(parent) {}

QStringList SyncWindowBridge::callsOf(const QString& slot) const
{
    QStringList found;
    // Matching on slot + '(' keeps a name from matching a longer one that begins with it; every
    // record has a '(' because of record().
    for (const QString& call : _calls)
        if (call.startsWith(slot + '('))
            found.append(call);
    return found;
}

void SyncWindowBridge::record(const QString& call)
{
    // A name with no arguments is stored with "()", so "SLOT_reannounceTCs" is recorded as
    // "SLOT_reannounceTCs()", and waits must use that form.
    const QString text = call.contains('(') ? call : call + "()";
    _calls.append(text);
    emit SIGNAL_called(text);
}

template <class Answer>
void SyncWindowBridge::later(Answer answer)
{
    // A zero timer with this as context runs the answer on a later turn of the event loop. It is
    // dropped if the bridge is destroyed first.
    QTimer::singleShot(0, this, answer);
}

bool SyncWindowBridge::pageAcceptsFlags(const QString& flags, const QString& showErrorDialog)
{
    // Without a frame this is always false. showErrorDialog is inserted as script text, such as
    // true, not as a string.
    return _frame &&
           _frame->evaluateJavaScript("App.Common.parseLocalReply(" + scriptText(flags) + "," + showErrorDialog + ")")
               .toBool();
}

bool SyncWindowBridge::pageAcceptsStatus(int status)
{
    return _frame && _frame->evaluateJavaScript("App.Common.parseRemoteReply(" + QString::number(status) + ")").toBool();
}

void SyncWindowBridge::SLOT_initSyncStatesJson()
{
    // The call is recorded before the frame check, so it counts even when no page is attached.
    record("SLOT_initSyncStatesJson");
    if (!_frame)
        return;
    _frame->evaluateJavaScript(kSyncStates);
    // The test's start script runs after the state tables, so it can use them.
    if (!startScript.isEmpty())
        _frame->evaluateJavaScript(startScript);
}

bool SyncWindowBridge::SLOT_releaseTCevents()
{
    // The release is recorded and returns true; every receiver of the five device signals is then
    // dropped.
    record("SLOT_releaseTCevents");
    disconnect(this, SIGNAL(SIGNAL_tcAppeared(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_tcDisappeared(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_announceDorvik()), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_removedDorvik()), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_installBonjour()), nullptr, nullptr);
    return true;
}

void SyncWindowBridge::SLOT_reannounceTCs()
{
    record("SLOT_reannounceTCs");
    later([this] {
        // Each known device sends its first three entries; a missing entry is sent as an empty
        // string.
        for (const QStringList& device : knownDevices)
            emit SIGNAL_tcAppeared(device.value(0), device.value(1), device.value(2));
    });
}

void SyncWindowBridge::SLOT_dontAutosyncDevice(QString deviceId)
{
    record("SLOT_dontAutosyncDevice(" + deviceId + ")");
    // Only the last id is kept.
    _noAutoSyncDevice = deviceId;
}

void SyncWindowBridge::SLOT_setApplicationToStartAtLogin(bool enable)
{
    record(QString("SLOT_setApplicationToStartAtLogin(%1)").arg(enable ? "true" : "false"));
}

bool SyncWindowBridge::SLOT_hasOfflineFile(QString fileName)
{
    record("SLOT_hasOfflineFile(" + fileName + ")");
    return false;
}

int SyncWindowBridge::SLOT_getTimezoneMinutes()
{
    record("SLOT_getTimezoneMinutes");
    return timezoneMinutes;
}

void SyncWindowBridge::SLOT_changeSyncState(int state)
{
    record("SLOT_changeSyncState(" + QString::number(state) + ")");
    // A state equal to the last one stored is not added again: 4, 4, 5 keeps [4, 5], while 4, 5, 4
    // keeps [4, 5, 4].
    if (_states.isEmpty() || _states.last() != state)
        _states.append(state);
}

void SyncWindowBridge::SLOT_showDialog(bool visible)
{
    record(QString("SLOT_showDialog(%1)").arg(visible ? "true" : "false"));
}

void SyncWindowBridge::SLOT_putOnTop(bool onTop)
{
    record(QString("SLOT_putOnTop(%1)").arg(onTop ? "true" : "false"));
}

void SyncWindowBridge::SLOT_stopSync(bool syncSuccess)
{
    record(QString("SLOT_stopSync(%1)").arg(syncSuccess ? "true" : "false"));
}

bool SyncWindowBridge::SLOT_openExternalLink(QString url)
{
    record("SLOT_openExternalLink(" + url + ")");
    return browserOpens;
}

void SyncWindowBridge::SLOT_doFactoryReset(bool sleep)
{
    record(QString("SLOT_doFactoryReset(%1)").arg(sleep ? "true" : "false"));
}

void SyncWindowBridge::SLOT_showQuickDialog(int dlgType, QString helpContent, QString script)
{
    // The help text is recorded only by its length, for example "SLOT_showQuickDialog(1, 120
    // characters, ...)".
    record("SLOT_showQuickDialog(" + QString::number(dlgType) + ", " + QString::number(helpContent.size()) +
           " characters, " + script + ")");
}

void SyncWindowBridge::SLOT_setTCTimes(QString system, bool trusted, QString local, int timezone)
{
    // The three-string arg() fills %1 to %3, and the second arg() fills %4 with the timezone.
    record(QString("SLOT_setTCTimes(%1, %2, %3, %4)").arg(system, trusted ? "true" : "false", local).arg(timezone));
    later([this] {
        // The flags are always "OK". Whether success or SIGNAL_fail is emitted depends only on the
        // page's parser.
        if (pageAcceptsFlags("OK", "true"))
            emit SIGNAL_tcTimesSet(QString(), "OK", QString());
        else
            emit SIGNAL_fail(QString(), "OK", QString());
    });
}

void SyncWindowBridge::SLOT_readFromLocal(QString url, QString showErrorDialog)
{
    record("SLOT_readFromLocal(" + url + ")");
    later([this, url, showErrorDialog] {
        // The url must match a key exactly. A file that is found is sent in base64 with "OK"; a
        // missing one is sent as empty data with kNotFound.
        const bool found = deviceFiles.contains(url);
        const QString flags = found ? QStringLiteral("OK") : kNotFound;
        const QString data = found ? QString::fromLatin1(deviceFiles.value(url).toBase64()) : QString();
        if (pageAcceptsFlags(flags, showErrorDialog))
            emit SIGNAL_fileRead(data, flags, QString());
        else
            emit SIGNAL_fail(data, flags, QString());
    });
}

QStringList SyncWindowBridge::directFiles(const QString& folder) const
{
    QStringList files;
    for (auto it = deviceFiles.cbegin(); it != deviceFiles.cend(); ++it) {
        // Only direct children are kept, and only those with non-empty content. For folder
        // "/U/0/S", "/U/0/S/a" is kept but "/U/0/S/d/b" is not. Full keys are returned.
        const QString rest = it.key().mid(folder.size() + 1);
        if (it.key().startsWith(folder + '/') && !rest.contains('/') && !it.value().isEmpty())
            files.append(it.key());
    }
    return files;
}

void SyncWindowBridge::SLOT_getEntries(QString path)
{
    record("SLOT_getEntries(" + path + ")");
    later([this, path] {
        const QStringList files = directFiles(path);
        // A folder with no such files is answered as not found.
        if (files.isEmpty())
            emit SIGNAL_fail(QString(), kNotFound, QString());
        else
            emit SIGNAL_entriesReceived(files, "OK");
    });
}

// Every daily folder of the folder and every entry below each, relative to it.
QStringList SyncWindowBridge::dailyEntries(const QString& folder) const
{
    QSet<QString> entries;
    for (const QString& file : deviceFiles.keys()) {
        if (!file.startsWith(folder + '/'))
            continue;
        const QStringList parts = file.mid(folder.size() + 1).split('/');
        // Only first parts of eight characters count as daily folders. "F/12345678/E/x" yields
        // "12345678", "12345678/E" and "12345678/E/x".
        if (parts.first().size() != 8)
            continue;
        for (int i = 1; i <= parts.size(); ++i)
            entries.insert(parts.mid(0, i).join('/'));
    }
    // The set merges prefixes that several files share; the list is sorted.
    QStringList sorted = entries.values();
    sorted.sort();
    return sorted;
}

void SyncWindowBridge::SLOT_getDailyEntries(QString parentPath)
{
    record("SLOT_getDailyEntries(" + parentPath + ")");
    later([this, parentPath] {
        // The folder is the part of the path before the daily marker. A path without the marker
        // gets an empty list with kNotFound. This reply does not pass through the page's parser.
        const int marker = parentPath.indexOf(kDailyMarker);
        if (marker < 0)
            emit SIGNAL_returnDailyEntries(QStringList(), kNotFound);
        else
            emit SIGNAL_returnDailyEntries(dailyEntries(parentPath.left(marker)), "OK");
    });
}

void SyncWindowBridge::SLOT_writeBinaryToRemote(QString url, QString httpMethod, QString data, QString contentType,
                                                QString acceptType, QString contentEncoding)
{
    // Only the address, method and content type are recorded, not the data.
    record("SLOT_writeBinaryToRemote(" + url + ", " + httpMethod + ", " + contentType + ")");
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept", acceptType.toUtf8());
    request.setRawHeader("Authorization", "Basic " + variables.value("login_api_encoded_key").toUtf8());
    if (!contentEncoding.isEmpty())
        request.setRawHeader("Content-Encoding", contentEncoding.toUtf8());
    // The page sends base64, which is decoded here. Any method other than "PUT" is sent as a POST.
    const QByteArray body = QByteArray::fromBase64(data.toLatin1());
    QNetworkReply* reply = httpMethod == "PUT" ? _network.put(request, body) : _network.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Without an HTTP status, for example when the connection fails, the status reads as 0,
        // and the page's parser judges it like any other status.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString body = QString::fromUtf8(reply->readAll());
        if (pageAcceptsStatus(status))
            emit SIGNAL_fileWritten(body, QString::number(status), QString());
        else
            emit SIGNAL_fail(QString(), QString::number(status), QString());
    });
}

void SyncWindowBridge::SLOT_readBinaryFromRemote(QString url, QString httpMethod, QString acceptType,
                                                 bool useLocalBuffer, QString showErrorDialog)
{
    // The request is always a GET.
    Q_UNUSED(httpMethod)
    Q_UNUSED(showErrorDialog)
    record("SLOT_readBinaryFromRemote(" + url + ")");
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", acceptType.toUtf8());
    QNetworkReply* reply = _network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, useLocalBuffer] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // The reply's final address is left in variables as "replyurl".
        variables.insert("replyurl", reply->url().toString());
        // With the local buffer, the body stays in nativeBuffer and the page gets empty data;
        // otherwise the page gets the body in base64.
        if (useLocalBuffer)
            nativeBuffer = body;
        const QString data = useLocalBuffer ? QString() : QString::fromLatin1(body.toBase64());
        if (pageAcceptsStatus(status))
            emit SIGNAL_fileRead(data, QString::number(status), QString());
        else
            emit SIGNAL_fail(QString(), QString::number(status), QString());
    });
}

void SyncWindowBridge::SLOT_copyLangsToLocal(QString langResourceFileName)
{
    record("SLOT_copyLangsToLocal(" + langResourceFileName + ")");
    // Only buffers that begin with "PK", the bytes a ZIP archive starts with, count as valid. The
    // buffer is the one left by the last remote read with the local buffer.
    later([this] { emit SIGNAL_firmwareDataCopied(nativeBuffer.startsWith("PK") ? "OK" : "INVALID_CONTENT"); });
}

bool SyncWindowBridge::SLOT_deleteFwUpdFiles()
{
    record("SLOT_deleteFwUpdFiles");
    // Returns the test's flag.
    return fwUpdateFilesDeleted;
}

void SyncWindowBridge::SLOT_disconnectReadSignals()
{
    // SIGNAL_fail is shared by several groups, so this also drops fail receivers connected for
    // writes, entries and time setting.
    disconnect(this, SIGNAL(SIGNAL_fileRead(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_fail(QString, QString, QString)), nullptr, nullptr);
}

void SyncWindowBridge::SLOT_disconnectWriteSignals()
{
    disconnect(this, SIGNAL(SIGNAL_fileWritten(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_fail(QString, QString, QString)), nullptr, nullptr);
}

void SyncWindowBridge::SLOT_disconnectEntriesSignal()
{
    disconnect(this, SIGNAL(SIGNAL_entriesReceived(QStringList, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_fail(QString, QString, QString)), nullptr, nullptr);
}

void SyncWindowBridge::SLOT_disconnectGetDailyEntriesSignals()
{
    disconnect(this, SIGNAL(SIGNAL_returnDailyEntries(QStringList, QString)), nullptr, nullptr);
}

void SyncWindowBridge::SLOT_disconnectTimesetSignals()
{
    disconnect(this, SIGNAL(SIGNAL_tcTimesSet(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_fail(QString, QString, QString)), nullptr, nullptr);
}

void SyncWindowBridge::SLOT_disconnectFWUpdateSignals()
{
    // This is the only disconnect slot that records its call.
    record("SLOT_disconnectFWUpdateSignals");
    disconnect(this, SIGNAL(SIGNAL_fail(QString, QString, QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_firmwareDataCopied(QString)), nullptr, nullptr);
    disconnect(this, SIGNAL(SIGNAL_continueWithDevice(QString, QString)), nullptr, nullptr);
}
