// The worker itself: life, cancel, clean-up, the record query, the frame
// of every device operation and the exception log.
#include "TCWorker.h"

#include <utility>
#include <vector>

#include "KV2Listener.h"
#include "LockedSession.h"
#include "Logger.h"
#include "MetaTypes.h"
#include "SessionGuard.h"
#include "kelvo/exceptions.hpp"

namespace VantorLib {

namespace {

using ClassText = std::pair<bool (*)(const kelvo::exception&), const char*>;

// Subclasses stand before their bases: the first match names the class.
const std::vector<ClassText>& classTexts()
{
    // Built once, on the first call, and shared by every later logException; because the scan
    // stops at the first match, a class placed after one of its bases would never be named.
    static const std::vector<ClassText> texts{
        {&isException<kelvo::bad_data>, "Bad data"},
        {&isException<kelvo::bad_response>, "Bad response"},
        {&isException<kelvo::checksum_failure>, "Checksum failure"},
        {&isException<kelvo::session_expired>, "Session expired"},
        {&isException<kelvo::link_lost>, "Link lost"},
        {&isException<kelvo::disk_full>, "Disk full"},
        {&isException<kelvo::no_such_user>, "No such user"},
        {&isException<kelvo::no_such_file_or_directory>, "No such file or directory"},
        {&isException<kelvo::inconsistent_behavior>, "Inconsistent behavior"},
        {&isException<kelvo::insufficient_permissions>, "Insufficient permissions"},
        {&isException<kelvo::invalid_command>, "Invalid command"},
        {&isException<kelvo::invalid_content>, "Invalid content"},
        {&isException<kelvo::invalid_function>, "Invalid function"},
        {&isException<kelvo::invalid_parameter>, "Invalid parameter"},
        {&isException<kelvo::not_implemented>, "Not implemented"},
        {&isException<kelvo::operation_canceled>, "Operation canceled"},
        {&isException<kelvo::operation_not_permitted>, "Operation not permitted"},
        {&isException<kelvo::operation_timed_out>, "Operation timed out"},
        {&isException<kelvo::prerequisite_not_met>, "Prerequisite not met"},
        {&isException<kelvo::stream_failure>, "Stream failure"},
        {&isException<kelvo::try_again>, "Try again"},
        {&isException<kelvo::wait_for_idling>, "Wait for idling"},
        {&isException<kelvo::device_busy>, "Device busy"},
        {&isException<kelvo::system_busy>, "System busy"},
        {&isException<kelvo::unexpected_response>, "Unexpected response"},
        {&isException<kelvo::unidentified_device_error>, "Unidentified device error"},
        {&isException<kelvo::unidentified_host_error>, "Unidentified host error"},
        {&isException<kelvo::unsupported_response>, "Unsupported response"},
    };
    return texts;
}

void logError(const QString& text)
{
    // Every error line of this file gets the same prefix, so a library exception logs as " ERROR:
    // Disk full exception thrown." and then its message line.
    Logger::write(QStringLiteral(" ERROR: ") + text);
}

QString messageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

// _local is true exactly when guard is null, so local mode is fixed at construction and cannot
// change afterwards.
TCWorker::TCWorker(TCData data, KV2Listener* listener, QObject* parent, SessionGuard* guard, QString rootPath)
    : QObject(parent), _guard(guard), _listener(listener), _data(data), _local(guard == nullptr), _rootPath(rootPath)
{
    registerMetaTypes();
    if (_guard)
        _guard->markOwnedByWorker();
}

// The listener is not reached here: a retired worker may end after the
// provider and its listener have gone.
TCWorker::~TCWorker()
{
    // The worker deletes the guard only when leaveToListener() answers false; otherwise it leaves
    // the guard alone.
    if (_guard && !_guard->leaveToListener())
        delete _guard;
}

void TCWorker::cancel()
{
    // Since _local means the guard is null, this test also keeps cancel() from reaching a null
    // guard.
    if (!_local)
        _guard->cancel();
}

void TCWorker::cleanup()
{
    // _listener is cleared at the end, so a second call, or any call in local mode, returns here
    // and does nothing.
    if (!_listener || !_guard)
        return;
    // The listener forgets the guard before the guard is nullified, which keeps the lock order:
    // the listener's map mutex, then the guard's.
    _listener->forget(_guard);
    _guard->nullify();
    _listener = nullptr;
}

TCData TCWorker::getTCData() const
{
    return _data;
}

SessionGuard* TCWorker::getSession() const
{
    return _guard;
}

void TCWorker::logException(const kelvo::exception& e)
{
    // Used when no row matches, giving "Unknown kelvo exception thrown.".
    QString name = QStringLiteral("Unknown kelvo");
    for (const ClassText& text : classTexts()) {
        if (text.first(e)) {
            name = QLatin1String(text.second);
            break;
        }
    }
    logError(name + QStringLiteral(" exception thrown."));
    // A library exception that is also a std::exception logs its own what(); otherwise the text
    // comes through std_base(), prefixed with "Message: ".
    if (auto* standard = dynamic_cast<const std::exception*>(&e))
        logError(messageOf(*standard));
    else
        logError(QStringLiteral("Message: ") + messageOf(e.std_base()));
}

void TCWorker::logStdException(const std::exception& e)
{
    logError(QStringLiteral("Std exception thrown. Message: ") + messageOf(e));
}

CPStateFlags TCWorker::runOperation(const FailureTable& failures, const std::function<void(kelvo::session&)>& body)
{
    // Getting the guard and locking the session both happen inside the handled body, so a missing
    // guard or a failed lock is logged and mapped like any failure of the body.
    return runHandled(failures, [&] {
        // The session lock lasts as long as this lambda and is released before runHandled's catch
        // clauses run, even when body throws.
        LockedSession held(sessionGuard());
        body(held.session());
    });
}

CPStateFlags TCWorker::runHandled(const FailureTable& failures, const std::function<void()>& body)
{
    try {
        body();
        return OK;
    } catch (const kelvo::exception& e) {
        logException(e);
        // The table maps the exception's class to flags, so each caller chooses its own answer for
        // the same cause.
        return failures.answer(e);
    } catch (const std::exception& e) {
        logStdException(e);
        return failures.general();
    } catch (...) {
        logError(QStringLiteral("Unknown exception thrown."));
        return failures.general();
    }
}

SessionGuard& TCWorker::sessionGuard()
{
    // Thrown rather than returned so that runOperation answers it through the table as
    // kelvo::session_expired.
    if (!_guard)
        throw kelvo::session_expired();
    return *_guard;
}

void TCWorker::setBackupPause(int milliseconds)
{
    // The value is not checked here; SLOT_doBackup treats a negative pause as 0.
    _backupPause = milliseconds;
}

void TCWorker::SLOT_getTCData()
{
    // In local mode the answer is built from rootPath instead of the stored TCData; the flags are
    // always OK.
    emit SIGNAL_TCDataReceived(_local ? TCData::localDevice(_rootPath) : _data, OK);
}

}  // namespace VantorLib
