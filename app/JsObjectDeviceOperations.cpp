/*
 * Passes the page's file, folder, time, reset and sync requests on as signals, then turns their
 * answers back into page signals. Reads, writes and merges first store the page's dialog flag in
 * _replyDialogText. Most answers then go through emitJudged, which asks parseLocalReply for a
 * verdict and emits either the success signal or SIGNAL_fail. Only one flag is kept, so it is the
 * one stored by the latest request when an answer arrives. Byte writes carry their data in
 * _localBuffer until SLOT_writeToLocalDone empties it.
 */
#include <QFileInfo>
#include <QTimeZone>
#include <QWebFrame>

#include "Common.h"
#include "JsObject.h"
#include "LocalFileRules.h"
#include "Logger.h"

using VantorLib::Common;
using VantorLib::Logger;

// Device operations for the page: requests to the sync controller, their
// results, the disconnect slots and the time, secret and offline-file queries.

namespace {

// Chooses the byte path, which sends the bytes in _localBuffer instead of the page's text. It is
// compared against _downloadContentType and against the contentType argument of
// SLOT_writeOfflineFileToTC.
const QString kMapContentType = QStringLiteral("application/x-kelvo-map");

// Converts to UTC before formatting, so a time of 14:30 at UTC+2 comes out as 12:30 with a
// trailing Z.
QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

}  // namespace

// The stored flag is used only when the answer reaches SLOT_readFromLocalDone and is judged there.
void JsObject::SLOT_readFromLocal(QString url, QString showErrorDialog)
{
    _replyDialogText = showErrorDialog;
    emit SIGNAL_readFromFile(url);
}

void JsObject::SLOT_read(QString url, QString showErrorDialog)
{
    SLOT_readFromLocal(url, showErrorDialog);
}

void JsObject::SLOT_readOfflineFile(QString filename, QString showErrorDialog)
{
    _replyDialogText = showErrorDialog;
    emit SIGNAL_readOfflineFile(filename);
}

// Answered at once, without a signal. An empty path from LocalFileRules (a refused name) and a
// folder both give false.
bool JsObject::SLOT_hasOfflineFile(QString fileName)
{
    const QString path = LocalFileRules::applicationFolderFile(fileName);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// With useLocalBuffer set, data is ignored and the bytes already in _localBuffer are written.
// _useLocalBuffer stays set until SLOT_writeToLocalDone clears it.
void JsObject::SLOT_writeToLocal(QString url, QString data, QString showErrorDialog, bool useLocalBuffer)
{
    _replyDialogText = showErrorDialog;
    _useLocalBuffer = useLocalBuffer;
    if (useLocalBuffer)
        emit SIGNAL_writeToFile(url, _localBuffer);
    else
        emit SIGNAL_writeToFile(url, data);
}

void JsObject::SLOT_write(QString url, QString data, QString showErrorDialog)
{
    SLOT_writeToLocal(url, data, showErrorDialog, false);
}

// The bytes stay in _localBuffer until the write's answer arrives, because SLOT_writeToLocalDone
// clears the buffer.
void JsObject::SLOT_writeBytesToLocal(QString url, QByteArray bytes, QString showErrorDialog)
{
    _localBuffer = bytes;
    _replyDialogText = showErrorDialog;
    emit SIGNAL_writeToFile(url, _localBuffer);
}

// The choice rests on the type of the last download, not on this call. For a map, content is
// ignored and _localBuffer is written as bytes.
void JsObject::SLOT_writeOfflineFile(QString filename, QString content, QString showErrorDialog)
{
    _replyDialogText = showErrorDialog;
    if (_downloadContentType == kMapContentType)
        emit SIGNAL_writeOfflineBinaryFile(filename, _localBuffer);
    else
        emit SIGNAL_writeOfflineFile(filename, content);
}

// Only a downloaded map can go from the offline folder to the device; any
// other type is answered at once as a failed write, so the page never
// waits for an answer that cannot come.
void JsObject::SLOT_writeOfflineFileToTC(QString filename, QString, QString showErrorDialog, QString contentType)
{
    _replyDialogText = showErrorDialog;
    // The refusal goes through SLOT_writeToLocalDone, like a real answer: it empties _localBuffer
    // and is judged with the dialog flag stored just above.
    if (contentType == kMapContentType)
        emit SIGNAL_writeOfflineToTCFile(filename, _localBuffer);
    else
        SLOT_writeToLocalDone(VantorLib::FILE_OPERATION_FAILED | VantorLib::INVALID_PARAMETER);
}

void JsObject::SLOT_merge(QString url, QString data, QString showErrorDialog)
{
    _replyDialogText = showErrorDialog;
    emit SIGNAL_mergeToFile(url, data);
}

void JsObject::SLOT_createDir(QString dirpath)
{
    emit SIGNAL_createDir(dirpath);
}

// The page hands its array of paths over as their comma-joined text.
void JsObject::SLOT_removeEntries(QString entryList)
{
    // Empty parts are kept: "a,,b" gives ["a", "", "b"], and an empty text gives one empty entry.
    emit SIGNAL_removeEntries(entryList.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive));
}

void JsObject::SLOT_getSubdirs(QString parentPath)
{
    emit SIGNAL_getSubdirs(parentPath);
}

void JsObject::SLOT_getSubdirsWithoutFile(QString parentPath, QString filename)
{
    emit SIGNAL_getSubdirsWithoutFile(parentPath, filename);
}

void JsObject::SLOT_getDailySubdirsWithoutFile(QString parentPath, QString filename)
{
    emit SIGNAL_getDailySubdirsWithoutFile(parentPath, filename);
}

void JsObject::SLOT_getDailyEntries(QString parentPath)
{
    emit SIGNAL_getDailyEntries(parentPath);
}

void JsObject::SLOT_getCalendarEntries(QString parentPath, QString dateTypes, QString subFolderPattern)
{
    emit SIGNAL_getCalendarEntries(parentPath, dateTypes, subFolderPattern);
}

void JsObject::SLOT_getEntries(QString path)
{
    emit SIGNAL_getEntries(path);
}

void JsObject::SLOT_getFreeSpace()
{
    emit SIGNAL_getFreeSpace();
}

void JsObject::SLOT_cleanupDisk(qulonglong requiredBytes)
{
    emit SIGNAL_cleanupDisk(requiredBytes);
}

void JsObject::SLOT_doBackup(QString listOfDirs, QString from, QString to)
{
    emit SIGNAL_doBackup(listOfDirs, from, to);
}

void JsObject::SLOT_revertBackup(QString backupDir)
{
    emit SIGNAL_revertBackup(backupDir);
}

void JsObject::SLOT_setTCTimes(QString system, bool trusted, QString local, int timezone)
{
    emit SIGNAL_setTCTimes(system, trusted, local, timezone);
}

void JsObject::SLOT_getTCTimes()
{
    emit SIGNAL_getTCTimes();
}

// userId must be an unsigned decimal: "42" gives 42, while "-1" or "12a" fail. A failure answers
// the page at once with an empty token, so its token handler still fires. The nonce is sent as
// Latin-1 bytes, so characters outside Latin-1 do not survive.
void JsObject::SLOT_generateChallengeToken(QString userId, QString nonse)
{
    bool converted = false;
    const uint id = userId.toUInt(&converted, 10);
    if (!converted) {
        Logger::write(QStringLiteral("Could not convert userId to int."));
        SLOT_challengeTokenReceived(QString());
        return;
    }
    emit SIGNAL_generateChallengeToken(id, nonse.toLatin1());
}

void JsObject::SLOT_doReset(bool sleep, bool do_factory_defaults)
{
    emit SIGNAL_doReset(sleep, do_factory_defaults);
}

// The same reset request, with the factory-defaults flag always set.
void JsObject::SLOT_doFactoryReset(bool sleep)
{
    SLOT_doReset(sleep, true);
}

void JsObject::SLOT_startSync()
{
    emit SIGNAL_startSync();
}

void JsObject::SLOT_stopSync(bool syncSuccess)
{
    emit SIGNAL_stopSync(syncSuccess);
}

// A text that is not a decimal number gives 0, which no device has.
void JsObject::SLOT_startSyncWithDevice(QString deviceId)
{
    emit SIGNAL_startSyncWithDevice(deviceId.toULongLong(nullptr, 10));
}

QString JsObject::SLOT_getComputerTime()
{
    // The same ISO form as the transition answer: UTC, with a trailing Z.
    return isoUtc(QDateTime::currentDateTimeUtc());
}

int JsObject::SLOT_getTimezoneMinutes()
{
    return Common::getTimezoneMinutes();
}

// The offset change in seconds: forward by the coming daylight saving, or
// back by the daylight saving in force now. A zone whose transitions have
// all passed answers as one without any.
void JsObject::SLOT_getNextTimeZoneTransition()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // A zone without transitions gets an empty OffsetData, whose invalid atUtc leads to the empty
    // answer below.
    const QTimeZone::OffsetData next = zone.hasTransitions() ? zone.nextTransition(now) : QTimeZone::OffsetData();
    if (!next.atUtc.isValid()) {
        emit SIGNAL_getNextTimeZoneTransitionDone(QString(), 0);
        return;
    }
    int offset = next.daylightTimeOffset;
    // For example, a next transition starting summer time has a daylight offset of 3600, which is
    // sent as is. A next transition ending it has offset 0, so the previous transition's 3600 is
    // sent negated, as -3600.
    if (offset <= 0) {
        const QTimeZone::OffsetData previous = zone.previousTransition(now);
        offset = previous.atUtc.isValid() ? -previous.daylightTimeOffset : 0;
    }
    emit SIGNAL_getNextTimeZoneTransitionDone(isoUtc(next.atUtc), offset);
}

// Each call makes a new secret and saves it as the session variable "appsecret" before returning
// it, replacing the one saved before.
QString JsObject::SLOT_getSecret(int len)
{
    const QString secret = Common::generateSecret(len);
    SLOT_saveVariable(QStringLiteral("appsecret"), secret);
    return secret;
}

// Only page handlers are connected to these signals: each slot drops every
// connection of its signals.
void JsObject::disconnectPageHandlers(std::initializer_list<const char*> signalSignatures)
{
    // Removes every receiver of the signal, not one chosen handler. SIGNAL_fail appears in several
    // lists, so each of those slots also drops fail handlers that another operation connected.
    for (const char* signature : signalSignatures)
        disconnect(this, signature, nullptr, nullptr);
}

void JsObject::SLOT_disconnectReadSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_challengeTokenReceived(QString)),
                            SIGNAL(SIGNAL_fileRead(QString,QString,QString)),
                            SIGNAL(SIGNAL_fail(QString,QString,QString))});
}

void JsObject::SLOT_disconnectWriteSignals()
{
    disconnectPageHandlers(
        {SIGNAL(SIGNAL_fileWritten(QString,QString,QString)), SIGNAL(SIGNAL_fail(QString,QString,QString))});
}

void JsObject::SLOT_disconnectMergeSignals()
{
    disconnectPageHandlers(
        {SIGNAL(SIGNAL_fileMerged(QString,QString,QString)), SIGNAL(SIGNAL_fail(QString,QString,QString))});
}

void JsObject::SLOT_disconnectFWUpdateSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_fwUpdateDone(QString,QString,QString)),
                            SIGNAL(SIGNAL_fail(QString,QString,QString)), SIGNAL(SIGNAL_firmwareDataCopied(QString)),
                            SIGNAL(SIGNAL_backupDone(QString,QString)), SIGNAL(SIGNAL_backupRevertDone(QString)),
                            SIGNAL(SIGNAL_continueWithDevice(QString,QString))});
}

void JsObject::SLOT_disconnectTimesetSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_tcTimesSet(QString,QString,QString)),
                            SIGNAL(SIGNAL_tcTimesGet(QString,QString,QString)),
                            SIGNAL(SIGNAL_fail(QString,QString,QString))});
}

void JsObject::SLOT_disconnectDirSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_dirCreated(QString,QString)), SIGNAL(SIGNAL_fail(QString,QString,QString)),
                            SIGNAL(SIGNAL_returnFreeSpace(qulonglong,QString)),
                            SIGNAL(SIGNAL_cleanupDone(qulonglong,QString))});
}

void JsObject::SLOT_disconnectEntriesSignal()
{
    disconnectPageHandlers(
        {SIGNAL(SIGNAL_entriesReceived(QStringList,QString)), SIGNAL(SIGNAL_fail(QString,QString,QString))});
}

void JsObject::SLOT_disconnectBatterySignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_batteryStatusReceived(int,QString))});
}

void JsObject::SLOT_disconnectGetSubdirsSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_returnSubdirs(QStringList,QString))});
}

void JsObject::SLOT_disconnectGetDailyEntriesSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_returnDailyEntries(QStringList,QString))});
}

void JsObject::SLOT_disconnectGetCalendarEntriesSignals()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_returnCalendarEntries(QStringList,QString))});
}

void JsObject::SLOT_disconnectRemoveSignals()
{
    disconnectPageHandlers(
        {SIGNAL(SIGNAL_entriesRemoved(QString,QString,QString)), SIGNAL(SIGNAL_fail(QString,QString,QString))});
}

void JsObject::SLOT_disconnectGetTimeZoneTransitionSignal()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_getNextTimeZoneTransitionDone(QString,int))});
}

// A finished write empties the local byte buffer, whichever write it was.
void JsObject::SLOT_writeToLocalDone(VantorLib::CPStateFlags status)
{
    // The buffer and its flag are reset before the verdict, so a page handler that starts a new
    // byte write does not have its bytes erased.
    _localBuffer.clear();
    _useLocalBuffer = false;
    emitJudged(status, &JsObject::SIGNAL_fileWritten);
}

void JsObject::SLOT_mergeDone(VantorLib::CPStateFlags status)
{
    emitJudged(status, &JsObject::SIGNAL_fileMerged);
}

// A failed read still hands the page what was read.
void JsObject::SLOT_readFromLocalDone(VantorLib::CPStateFlags status, QString data)
{
    emitJudged(status, &JsObject::SIGNAL_fileRead, data);
}

// Not done through emitJudged, because SIGNAL_dirCreated carries only an empty text and the flags.
void JsObject::SLOT_dirCreated(VantorLib::CPStateFlags status)
{
    const QString flags = Common::stringFromStateFlags(status);
    if (parseLocalReply(status))
        emit SIGNAL_dirCreated(QString(), flags);
    else
        emit SIGNAL_fail(QString(), flags, QString());
}

void JsObject::SLOT_entriesRemoved(VantorLib::CPStateFlags status)
{
    emitJudged(status, &JsObject::SIGNAL_entriesRemoved);
}

void JsObject::SLOT_tcTimesSet(VantorLib::CPStateFlags status)
{
    emitJudged(status, &JsObject::SIGNAL_tcTimesSet);
}

void JsObject::SLOT_tcTimesGet(QString system, QString local, VantorLib::CPStateFlags status)
{
    // Times and the listing answers below pass their flags to the page as text, with no verdict.
    // They leave _replyDialogText as it is.
    emit SIGNAL_tcTimesGet(system, local, Common::stringFromStateFlags(status));
}

void JsObject::SLOT_returnSubdirs(VantorLib::CPStateFlags status, QStringList dirList)
{
    emit SIGNAL_returnSubdirs(dirList, Common::stringFromStateFlags(status));
}

void JsObject::SLOT_returnDailyEntries(VantorLib::CPStateFlags status, QStringList entries)
{
    emit SIGNAL_returnDailyEntries(entries, Common::stringFromStateFlags(status));
}

void JsObject::SLOT_returnCalendarEntries(VantorLib::CPStateFlags status, QStringList entries)
{
    emit SIGNAL_returnCalendarEntries(entries, Common::stringFromStateFlags(status));
}

void JsObject::SLOT_entriesReceived(QStringList entries, VantorLib::CPStateFlags flags)
{
    emit SIGNAL_entriesReceived(entries, Common::stringFromStateFlags(flags));
}

// The map download compares against this value; a cleanup's answer leaves it.
void JsObject::SLOT_freeSpaceReceived(qulonglong freeSpace, VantorLib::CPStateFlags flags)
{
    _deviceFreeSpace = freeSpace;
    emit SIGNAL_returnFreeSpace(freeSpace, Common::stringFromStateFlags(flags));
}

void JsObject::SLOT_cleanupDone(qulonglong freeSpace, VantorLib::CPStateFlags flags)
{
    // Unlike SLOT_freeSpaceReceived, the amount is only passed on.
    emit SIGNAL_cleanupDone(freeSpace, Common::stringFromStateFlags(flags));
}

void JsObject::SLOT_batteryStatusReceived(int charge, VantorLib::CPStateFlags flags)
{
    emit SIGNAL_batteryStatusReceived(charge, Common::stringFromStateFlags(flags));
}

void JsObject::SLOT_backupDone(QString backupDir, VantorLib::CPStateFlags flags)
{
    emit SIGNAL_backupDone(backupDir, Common::stringFromStateFlags(flags));
}

void JsObject::SLOT_backupRevertDone(VantorLib::CPStateFlags flags)
{
    emit SIGNAL_backupRevertDone(Common::stringFromStateFlags(flags));
}

void JsObject::SLOT_challengeTokenReceived(QString challengeToken)
{
    // Also called directly when the user id is refused, with an empty token.
    emit SIGNAL_challengeTokenReceived(challengeToken);
}

// The success signal is picked through a member pointer, and the third argument is always empty.
// For example, a read answer "abc" gives either SIGNAL_fileRead("abc", flags, "") or
// SIGNAL_fail("abc", flags, "").
void JsObject::emitJudged(VantorLib::CPStateFlags status, PageAnswer success, const QString& payload)
{
    const QString flags = Common::stringFromStateFlags(status);
    if (parseLocalReply(status))
        emit(this->*success)(payload, flags, QString());
    else
        emit SIGNAL_fail(payload, flags, QString());
}

// The reply-dialog text goes into the script as a bare boolean, so only
// "true" and "false" are evaluated; any other text is a failure. It is set
// back to "true" after every verdict.
bool JsObject::parseLocalReply(VantorLib::CPStateFlags flags)
{
    const QString showDialog = _replyDialogText;
    // Without a main frame the verdict is false, nothing is logged, and the flag is still reset.
    QWebFrame* frame = mainFrame();
    bool verdict = false;
    if (frame && (showDialog == QLatin1String("true") || showDialog == QLatin1String("false"))) {
        // With the flag "false", the script is App.Common.parseLocalReply('<flags text>',false),
        // and its result is read as a boolean.
        verdict = frame->evaluateJavaScript(QStringLiteral("App.Common.parseLocalReply('%1',%2)")
                                                .arg(Common::stringFromStateFlags(flags), showDialog))
                      .toBool();
    } else if (frame) {
        Logger::write(QStringLiteral("Reply dialog flag is neither true nor false: the result counts as failed."));
    }
    _replyDialogText = QStringLiteral("true");
    return verdict;
}
