// The device as a whole: its current user with that user's master id, its
// timestamp, and the factory reset.
#include "Logger.h"
#include "TCWorker.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

using Table = FailureTable;

// The busy causes carry their own operation bit here, a checksum failure
// the file operations' bit; a lost link is a general failure.
const FailureTable& userDataFailures()
{
    static const FailureTable table(
        {Table::row<kelvo::try_again>(GET_CURRENT_USER_DATA_FAILED | TRY_OPERATION_AGAIN),
         Table::row<kelvo::wait_for_idling>(GET_CURRENT_USER_DATA_FAILED | WAIT_FOR_IDLING),
         Table::row<kelvo::device_busy>(GET_CURRENT_USER_DATA_FAILED | TC_BUSY),
         Table::row<kelvo::system_busy>(GET_CURRENT_USER_DATA_FAILED | SYSTEM_BUSY),
         Table::row<kelvo::operation_canceled>(GET_CURRENT_USER_DATA_FAILED | CANCELLED),
         Table::row<kelvo::checksum_failure>(FILE_OPERATION_FAILED | CHECKSUM_FAILED)},
        GET_CURRENT_USER_DATA_FAILED | GENERAL_ERROR);
    return table;
}

// The busy causes and a checksum failure carry the file operations' bit,
// the others the timestamp's own.
const FailureTable& timestampFailures()
{
    static const FailureTable table({Table::row<kelvo::try_again>(FILE_OPERATION_FAILED | TRY_OPERATION_AGAIN),
                                     Table::row<kelvo::wait_for_idling>(FILE_OPERATION_FAILED | WAIT_FOR_IDLING),
                                     Table::row<kelvo::device_busy>(FILE_OPERATION_FAILED | TC_BUSY),
                                     Table::row<kelvo::system_busy>(FILE_OPERATION_FAILED | SYSTEM_BUSY),
                                     Table::row<kelvo::operation_canceled>(GET_TIMESTAMP_FAILED | CANCELLED),
                                     Table::row<kelvo::link_lost>(GET_TIMESTAMP_FAILED | TC_CONNECTION_LOST),
                                     Table::row<kelvo::checksum_failure>(FILE_OPERATION_FAILED | CHECKSUM_FAILED)},
                                    GET_TIMESTAMP_FAILED | GENERAL_ERROR);
    return table;
}

}  // namespace

void TCWorker::SLOT_getCurrentUserData(TCData data)
{
    Logger::write(QStringLiteral("Get current user data for deviceid: ") + data.deviceIdAsHexString());
    QString userPath;
    uint userId = 0;
    qulonglong masterId = 0;
    CPStateFlags flags = OK;
    if (_local) {
        userPath = QStringLiteral("/U/0");
    } else {
        bool noUser = false;
        flags = runOperation(userDataFailures(), [&](kelvo::session& session) {
            // A user without a master id is no failure: it syncs with id 0.
            try {
                userId = session.current_user();
                userPath = QStringLiteral("/U/") + QString::number(userId);
                masterId = session.master_id(userId);
            } catch (const kelvo::prerequisite_not_met&) {
                Logger::write(QStringLiteral("No master ID set. continue..."));
                masterId = 0;
                noUser = userPath.isEmpty();
            }
        });
        if (flags != OK)
            masterId = 0;
        if (noUser)
            flags = GET_CURRENT_USER_DATA_FAILED | CANCELLED;
    }
    emit SIGNAL_currentUserDataReceived(data, userPath, userId, masterId, flags);
}

void TCWorker::SLOT_getTimestamp(TCData data)
{
    QDateTime timestamp;
    CPStateFlags flags = OK;
    if (!_local) {
        qint64 milliseconds = 0;
        flags = runOperation(timestampFailures(),
                             [&](kelvo::session& session) { milliseconds = session.timestamp(); });
        if (flags == OK && milliseconds != 0)
            timestamp = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toLocalTime();
    }
    emit SIGNAL_timestampReceived(data, timestamp, flags);
}

// Answers nothing: a failure shows in the log only.
void TCWorker::SLOT_reset(TCData data, bool sleep, bool do_factory_defaults)
{
    Logger::write(QStringLiteral("Do factory reset for deviceid: ") + data.deviceIdAsHexString());
    if (_local)
        return;
    runOperation(FailureTable::causes(),
                 [&](kelvo::session& session) { session.reset(sleep, do_factory_defaults, false); });
}

}  // namespace VantorLib
