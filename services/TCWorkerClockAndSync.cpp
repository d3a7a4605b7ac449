// The host tells the device about itself and asks about the device: the two
// device clocks, the battery, the start and end of a synchronisation, and
// the challenge token. The nonce and the token are secrets: never logged.
#include <QDate>
#include <QTime>
#include <array>
#include <cstdint>
#include <string>

#include "Logger.h"
#include "TCWorker.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

using Table = FailureTable;

constexpr int kNonceTextLength = 32;
using Nonce = std::array<unsigned char, kNonceTextLength / 2>;

// Cause bits alone, some of them irregular pairs.
const FailureTable& clockFailures()
{
    static const FailureTable table({Table::row<kelvo::try_again>(TRY_OPERATION_AGAIN),
                                     Table::row<kelvo::wait_for_idling>(WAIT_FOR_IDLING),
                                     Table::row<kelvo::device_busy>(TC_BUSY),
                                     Table::row<kelvo::system_busy>(SYSTEM_BUSY),
                                     Table::row<kelvo::invalid_parameter>(INVALID_PARAMETER | INVALID_CONTENT),
                                     Table::row<kelvo::not_implemented>(NOT_IMPLEMENTED | GENERAL_ERROR),
                                     Table::row<kelvo::operation_canceled>(CANCELLED | GENERAL_ERROR),
                                     Table::row<kelvo::link_lost>(TC_CONNECTION_LOST),
                                     Table::row<kelvo::checksum_failure>(CHECKSUM_FAILED | FILE_OPERATION_FAILED)},
                                    GENERAL_ERROR);
    return table;
}

// The busy causes carry the file operations' bit, the rest the token's own.
const FailureTable& tokenFailures()
{
    static const FailureTable table(
        {Table::row<kelvo::try_again>(FILE_OPERATION_FAILED | TRY_OPERATION_AGAIN),
         Table::row<kelvo::wait_for_idling>(FILE_OPERATION_FAILED | WAIT_FOR_IDLING),
         Table::row<kelvo::device_busy>(FILE_OPERATION_FAILED | TC_BUSY),
         Table::row<kelvo::system_busy>(FILE_OPERATION_FAILED | SYSTEM_BUSY),
         Table::row<kelvo::operation_canceled>(GET_CHALLENGE_TOKEN_FAILED | CANCELLED)},
        GET_CHALLENGE_TOKEN_FAILED | GENERAL_ERROR);
    return table;
}

// The fields of value as they stand, whatever its time specification.
template <class Clock>
Clock clockOf(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    Clock clock;
    clock.date = {std::uint32_t(date.year()), std::uint8_t(date.month()), std::uint8_t(date.day())};
    clock.time = {std::uint8_t(time.hour()), std::uint8_t(time.minute()), std::uint8_t(time.second()),
                  std::uint16_t(time.msec())};
    return clock;
}

// The device's fields, not converted: a date that is no calendar date
// leaves the value invalid.
template <class Clock>
QDateTime dateTimeOf(const Clock& clock)
{
    QDateTime value;
    value.setDate(QDate(int(clock.date.year), clock.date.month, clock.date.day));
    value.setTime(QTime(clock.time.hour, clock.time.minute, clock.time.second, clock.time.millisecond));
    return value;
}

// "day.month.year hour:minute:second.millisecond", no leading zeros.
QString fieldsText(const kelvo::date& date, const kelvo::time& time)
{
    return QStringLiteral("%1.%2.%3 %4:%5:%6.%7")
        .arg(QString::number(date.day), QString::number(date.month), QString::number(date.year),
             QString::number(time.hour), QString::number(time.minute), QString::number(time.second),
             QString::number(time.millisecond));
}

// Two characters to a byte, read as one hexadecimal number of which the
// lowest 8 bits count; a pair that is no such number gives 0.
Nonce nonceOf(const QByteArray& text)
{
    Nonce nonce{};
    for (std::size_t k = 0; k < nonce.size(); ++k) {
        bool isNumber = false;
        const int value = text.mid(int(2 * k), 2).toInt(&isNumber, 16);
        nonce[k] = isNumber ? static_cast<unsigned char>(value & 0xFF) : 0;
    }
    return nonce;
}

}  // namespace

// The system time goes first; when it fails the local time is not set.
void TCWorker::SLOT_setTCTimes(TCData data, QDateTime system, bool trusted, QDateTime local, int timezone)
{
    CPStateFlags flags;
    if (!_local) {
        flags = runOperation(clockFailures(), [&](kelvo::session& session) {
            auto universal = clockOf<kelvo::universal_time>(system);
            universal.trusted = trusted;
            Logger::write(QStringLiteral("Set system datetime to: ") + fieldsText(universal.date, universal.time)
                          + QStringLiteral(", trusted: ") + QString::number(int(trusted)));
            session.system_time(universal);
            auto shown = clockOf<kelvo::local_time>(local);
            shown.time_zone = timezone;
            Logger::write(QStringLiteral("Set local datetime to: ") + fieldsText(shown.date, shown.time)
                          + QStringLiteral(", timezone: ") + QString::number(timezone));
            session.user_time(shown);
        });
    }
    emit SIGNAL_tcTimesSet(data, flags);
}

// A failure of the local time still answers the system time read before.
void TCWorker::SLOT_getTCTimes(TCData data)
{
    QDateTime system;
    QDateTime local;
    CPStateFlags flags;
    if (!_local) {
        flags = runOperation(clockFailures(), [&](kelvo::session& session) {
            system = dateTimeOf(session.system_time());
            local = dateTimeOf(session.user_time());
        });
    }
    emit SIGNAL_tcTimesGet(data, system, local, flags);
}

void TCWorker::SLOT_readBatteryStatus(TCData data)
{
    Logger::write(QStringLiteral("Get battery status for deviceid: ") + data.deviceIdAsHexString());
    int charge = -1;
    CPStateFlags flags;
    if (!_local) {
        flags = runOperation(clockFailures(), [&](kelvo::session& session) { charge = session.battery_status(); });
        if (flags != OK)
            charge = -1;
    }
    emit SIGNAL_batteryStatusReceived(data, charge, flags);
}

// Neither sync slot answers: a failure shows in the log only.
void TCWorker::SLOT_startSync()
{
    if (!_local)
        runOperation(FailureTable::causes(), [](kelvo::session& session) { session.start_sync(); });
}

void TCWorker::SLOT_stopSync(bool syncSuccess)
{
    if (!_local)
        runOperation(FailureTable::causes(), [&](kelvo::session& session) { session.stop_sync(syncSuccess); });
}

// The session is locked before the nonce is looked at, so a busy device
// answers busy whatever the nonce.
void TCWorker::SLOT_generateChallengeToken(TCData data, uint userId, QByteArray nonse)
{
    QString token;
    CPStateFlags flags = OK;
    if (!_local) {
        bool nonceRefused = false;
        flags = runOperation(tokenFailures(), [&](kelvo::session& session) {
            if (nonse.size() != kNonceTextLength) {
                Logger::write(QStringLiteral("Nonse too short!"));
                nonceRefused = true;
                return;
            }
            const Nonce nonce = nonceOf(nonse);
            const std::string reply = session.generate_challenge_token(userId, nonce.data());
            token = QString::fromLatin1(QByteArray::fromStdString(reply).toHex());
        });
        if (nonceRefused)
            flags = GET_CHALLENGE_TOKEN_FAILED | GENERAL_ERROR;
        if (flags != OK)
            token.clear();
    }
    emit SIGNAL_challengeTokenReceived(data, token, flags);
}

}  // namespace VantorLib
