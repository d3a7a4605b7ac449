// Device events of the provider: arrival with its reads of the device's
// description, departure, idle and battery events, and the local training
// computer.
#include <QThread>
#include <exception>
#include <vector>

#include "ArrivalRecord.h"
#include "Common.h"
#include "ConnectionProvider.h"
#include "ConnectionProviderPrivate.h"
#include "FailureTable.h"
#include "Logger.h"
#include "SessionGuard.h"
#include "TCWorker.h"
#include "kelvo/device_info.hpp"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

// Arrival reads stop after this many waits (so 21 reads in all).
const int kLastReadAttempt = 20;

struct ReadFailure {
    bool (*matches)(const kelvo::exception&);
    const char* text;
    bool retry;
};

// Tried in order (subclasses before their bases): what a failed read of the
// description is logged as, and whether the arrival reads again.
const std::vector<ReadFailure>& readFailures()
{
    static const std::vector<ReadFailure> failures{
        {&isException<kelvo::try_again>, "Try again exception thrown. Message: ", true},
        {&isException<kelvo::wait_for_idling>, "Wait for idling exception thrown. Message: ", false},
        {&isException<kelvo::device_busy>, "Device busy exception thrown. Message: ", false},
        {&isException<kelvo::system_busy>, "System busy exception thrown. Message: ", false},
        {&isException<kelvo::bad_data>, "Bad data exception thrown. Message: ", true},
        {&isException<kelvo::no_such_file_or_directory>, "No such file or directory exception thrown. Message: ",
         true},
        {&isException<kelvo::unidentified_device_error>, "Unidentified device error exception thrown. Message: ",
         true},
        {&isException<kelvo::session_expired>, "Session expired exception thrown. Message: ", false},
        {&isException<kelvo::link_lost>, "Link lost exception thrown. Message: ", false},
        {[](const kelvo::exception&) { return true; }, "Kelvo exception thrown. Message: ", true},
    };
    return failures;
}

void logError(const char* text, const char* message)
{
    Logger::write(QStringLiteral(" ERROR: ") + QLatin1String(text) + QString::fromUtf8(message));
}

// Logs the failure; true when it allows another read.
bool logReadFailure(const kelvo::exception& failure)
{
    for (const ReadFailure& row : readFailures()) {
        if (row.matches(failure)) {
            logError(row.text, failure.std_base().what());
            return row.retry;
        }
    }
    return true;  // not reached: the last row takes every library exception
}

const char kStdFailure[] = "Std exception thrown. Message: ";

}  // namespace

// Runs on the library thread that reports the device, under the listener's
// map mutex, holding the guard's mutex throughout: the new worker's first
// request waits until the record is complete.
void ConnectionProviderPrivate::SLOT_AddTC(KV2Listener* listener, SessionGuard* guard)
{
    SessionPointer session = guard->getSessionPointer();
    if (!session || session->device_id() == 0)
        return;
    kelvo::device_info info;
    const std::optional<CPStateFlag> state = readDescription(*session, info);
    if (!state)
        return;
    TCData record;
    try {
        record = ArrivalRecord::build(*session, info, *state);
    } catch (const kelvo::exception& e) {
        logReadFailure(e);
        return;
    } catch (const std::exception& e) {
        logError(kStdFailure, e.what());
        return;
    }
    if (registerDevice(record, listener, guard))
        emit _provider->SIGNAL_TCAppeared(record);
}

// OK with the description read; TC_NOT_FOUND after the last failed read;
// nothing when the arrival is given up.
std::optional<CPStateFlag> ConnectionProviderPrivate::readDescription(kelvo::session& session,
                                                                     kelvo::device_info& info)
{
    for (int attempt = -1;;) {
        try {
            info = session.info();
            return OK;
        } catch (const kelvo::exception& e) {
            if (!logReadFailure(e))
                return std::nullopt;
        } catch (const std::exception& e) {
            logError(kStdFailure, e.what());
        }
        Common::delay(_deviceReadDelay);
        if (++attempt >= kLastReadAttempt)
            return TC_NOT_FOUND;
        if (_shuttingDown) {
            Logger::write(QStringLiteral("Shutting down: arrival of deviceId ")
                          + QString::number(session.device_id()) + QStringLiteral(" ignored."));
            return std::nullopt;
        }
    }
}

// Refused once shut-down began. An entry still present under the id (a
// departed session whose removal has not run yet) is replaced and removed
// here, announced as gone before the new one is announced.
bool ConnectionProviderPrivate::registerDevice(const TCData& record, KV2Listener* listener, SessionGuard* guard)
{
    Registration added;
    Registration replaced;
    std::lock_guard<std::mutex> announcing(_announcementMutex);
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        if (_shuttingDown)
            return false;
        added = Registration(new TCWorker(record, listener, nullptr, guard, QString()), new QThread);
        replaced = _devices.value(record.deviceId(), Registration(nullptr, nullptr));
        _devices.insert(record.deviceId(), added);
    }
    if (replaced.first) {
        const TCData gone = replaced.first->getTCData();
        retire(replaced);
        emit _provider->SIGNAL_TCDisappeared(gone);
    }
    startWorker(added);
    return true;
}

// Runs after the listener has nullified the departed session's guard.
// Only an entry whose guard is nullified is removed: a new session of the
// same device may have registered in between.
void ConnectionProviderPrivate::SLOT_RemoveTC(kelvo::uint64 device_id)
{
    Registration departed;
    std::lock_guard<std::mutex> announcing(_announcementMutex);
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        const auto found = _devices.find(device_id);
        if (found == _devices.end())
            return;
        const SessionGuard* guard = found->first->getSession();
        if (!guard || guard->hasSession())
            return;
        departed = found.value();
        _devices.erase(found);
    }
    const TCData record = departed.first->getTCData();
    retire(departed);
    emit _provider->SIGNAL_TCDisappeared(record);
}

void ConnectionProviderPrivate::SLOT_IdlingTC(SessionGuard* guard)
{
    SessionPointer session = guard->getSessionPointer();
    if (!session || session->device_id() == 0)
        return;
    if (const std::optional<TCData> record = recordOf(session->device_id()))
        emit _provider->SIGNAL_TCIdling(*record);
}

void ConnectionProviderPrivate::SLOT_BatteryStatusTC(SessionGuard* guard, int charge)
{
    SessionPointer session = guard->getSessionPointer();
    if (!session || session->device_id() == 0)
        return;
    if (const std::optional<TCData> record = recordOf(session->device_id()))
        emit _provider->SIGNAL_TCBatteryStatus(*record, charge);
}

// A change of a device's active link is not passed on.
void ConnectionProviderPrivate::SLOT_RerouteTC(SessionGuard*)
{
}

void ConnectionProviderPrivate::SLOT_Announce_Dorvik()
{
    emit _provider->SIGNAL_Announce_Dorvik();
}

void ConnectionProviderPrivate::SLOT_Removed_Dorvik()
{
    emit _provider->SIGNAL_Removed_Dorvik();
}

void ConnectionProviderPrivate::createLocalTC(const QString& rootPath)
{
    const QString id = QString::number(LOCAL_DEVICE_DEVICEID);
    Registration previous;
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        previous = _devices.take(LOCAL_DEVICE_DEVICEID);
    }
    if (previous.first) {
        Logger::write(QStringLiteral("Tc disappeared: ") + id);
        emit _provider->SIGNAL_TCDisappeared(TCData::localDevice(QString()));
        retire(previous);
    }
    const TCData record = TCData::localDevice(rootPath);
    const Registration added(new TCWorker(record, nullptr, nullptr, nullptr, rootPath), new QThread);
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        _devices.insert(LOCAL_DEVICE_DEVICEID, added);
    }
    startWorker(added);
    Logger::write(QStringLiteral("Tc appeared: ") + id);
    emit _provider->SIGNAL_TCAppeared(record);
}

}  // namespace VantorLib
