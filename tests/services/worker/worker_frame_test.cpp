// The worker's frame: local mode, the record query, the mapping of every
// library exception to flags and log lines, a busy or departed session,
// clean-up, and cancel reaching the running exchange.
#include <QSignalSpy>
#include <gmock/gmock.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FailureTable.h"
#include "KV2Listener.h"
#include "kelvo/exceptions.hpp"
#include "services/worker/worker_fixture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"

using testing::ElementsAre;
using VantorLib::CPStateFlags;
using VantorLib::FailureTable;
using VantorLib::TCData;

namespace {

// Signal text shared by the record-query tests; the spy finds the signal by this exact signature,
// so the argument types are spelled as the worker declares them.
#define TC_DATA_RECEIVED SIGNAL(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags))

// Reads the what() text of a stored failure by rethrowing it. Only std::exception and its
// subclasses are caught here, which covers every entry of the tables below.
std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Builds the exception now and stores it, so a table row can hold a library exception without
// throwing while the table is being built.
template <class Exception, class... Arguments>
std::exception_ptr failure(Arguments... arguments)
{
    return std::make_exception_ptr(Exception(arguments...));
}

class worker_frame_test : public WorkerFixture {
protected:
    // A file read through the frame with the file operations' handlers.
    CPStateFlags readThroughFrame()
    {
        // Runs one read of "/DEVICE.BPB" inside the worker's frame, under the failure table for
        // file operations, and returns only the flags. The content is thrown away, so a test sees
        // just the frame's flags and log lines. Failures armed with link.fail_next(op::read, …)
        // land in this read.
        return worker->runOperation(FailureTable::fileOperations(), [](kelvo::session& session) {
            std::ostringstream out;
            session.read("/DEVICE.BPB", out);
        });
    }

    // The log lines written since `from` lines, without their prefix.
    QStringList messagesSince(int from) const { return log.messages().mid(from); }
};

}  // namespace

TEST_F(worker_frame_test, a_local_worker_never_reaches_a_device)
{
    startLocalWorker(QStringLiteral("/home/a/tc"));
    // A worker built with a root path and no guard has no session at all.
    EXPECT_EQ(worker->getSession(), nullptr);
    // Cancel with no session must return quietly: there is nothing to reach.
    worker->cancel();

    QueuedSignalSpy answered(worker.get(), TC_DATA_RECEIVED);
    // The queued call runs only when the spy waits and turns the event loop on this thread.
    ASSERT_TRUE(QMetaObject::invokeMethod(worker.get(), "SLOT_getTCData", Qt::QueuedConnection));
    ASSERT_TRUE(answered.wait(1));
    const auto answer = answered.last().value(0).value<TCData>();
    // The local record is made up from the root path: the path becomes its name, the model is
    // "LocalTC" and the state TC_NOT_FOUND, while the flags are still OK.
    EXPECT_EQ(answer.deviceId(), VantorLib::LOCAL_DEVICE_DEVICEID);
    EXPECT_EQ(answer.name(), QStringLiteral("/home/a/tc"));
    EXPECT_EQ(answer.model(), QStringLiteral("LocalTC"));
    EXPECT_EQ(answer.tcState(), VantorLib::TC_NOT_FOUND);
    EXPECT_EQ(answered.last().value(1).value<CPStateFlags>(), CPStateFlags(VantorLib::OK));

    // The frame refuses the read as a lost connection before any device work, and the link's empty
    // call list proves the link was never touched.
    EXPECT_EQ(readThroughFrame(), VantorLib::FILE_OPERATION_FAILED | VantorLib::TC_CONNECTION_LOST);
    EXPECT_TRUE(link.calls().empty());
}

TEST_F(worker_frame_test, a_device_worker_answers_its_own_record_also_after_the_device_left)
{
    startWorker();
    QueuedSignalSpy answered(worker.get(), TC_DATA_RECEIVED);
    ASSERT_TRUE(QMetaObject::invokeMethod(worker.get(), "SLOT_getTCData", Qt::QueuedConnection));
    ASSERT_TRUE(answered.wait(1));
    // Marks the session as gone, as when the device leaves.
    worker->getSession()->nullify();
    ASSERT_TRUE(QMetaObject::invokeMethod(worker.get(), "SLOT_getTCData", Qt::QueuedConnection));
    ASSERT_TRUE(answered.wait(2));
    // Both answers carry the record the worker was built with (firmware "3.1.4" from the fixture)
    // with OK flags and no log lines, so the record query does not depend on a live session.
    for (const QVariantList& answer : answered.calls()) {
        const auto data = answer.value(0).value<TCData>();
        EXPECT_EQ(data.deviceId(), kDeviceId);
        EXPECT_EQ(data.firmware(), QStringLiteral("3.1.4"));
        EXPECT_EQ(answer.value(1).value<CPStateFlags>(), CPStateFlags(VantorLib::OK));
    }
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(worker_frame_test, every_library_exception_has_its_flags_and_log_lines)
{
    using namespace kelvo;
    // One row per exception type: a label for failure messages, the stored exception, the expected
    // flags as a raw number, and the class text of the first log line. Several types share a class
    // text, e.g. file_exists and directory_exists log "Operation not permitted", while
    // insufficient_buffer and filesystem_corrupted fall under "Unknown kelvo".
    struct Case {
        const char* label;
        std::exception_ptr failure;
        unsigned flags;
        const char* classText;
    };
    const Case cases[] = {
        {"try_again", failure<try_again>(), 0x100010, "Try again"},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200010, "Wait for idling"},
        {"device_busy", failure<device_busy>(), 0x40010, "Device busy"},
        {"system_busy", failure<system_busy>(), 0x80010, "System busy"},
        {"operation_canceled", failure<operation_canceled>(), 0x14, "Operation canceled"},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/U/0/E"), 0x30, "No such file or directory"},
        {"no_such_user", failure<no_such_user>(3u), 0x30, "No such user"},
        {"invalid_content", failure<invalid_content>(), 0x2010, "Invalid content"},
        {"invalid_parameter", failure<invalid_parameter>("file"), 0x8010, "Invalid parameter"},
        {"disk_full", failure<disk_full>(), 0x1010, "Disk full"},
        {"link_lost", failure<link_lost>(), 0x810, "Link lost"},
        {"session_expired", failure<session_expired>(), 0x810, "Session expired"},
        {"operation_timed_out", failure<operation_timed_out>(), 0x10010, "Operation timed out"},
        {"checksum_failure", failure<checksum_failure>(), 0x8000010, "Checksum failure"},
        {"not_implemented", failure<not_implemented>(), 0x12, "Not implemented"},
        {"bad_data", failure<bad_data>(), 0x12, "Bad data"},
        {"bad_response", failure<bad_response>("no header"), 0x12, "Bad response"},
        {"inconsistent_behavior", failure<inconsistent_behavior>(), 0x12, "Inconsistent behavior"},
        {"insufficient_permissions", failure<insufficient_permissions>(), 0x12, "Insufficient permissions"},
        {"invalid_command", failure<invalid_command>("GET"), 0x12, "Invalid command"},
        {"invalid_function", failure<invalid_function>(), 0x12, "Invalid function"},
        {"operation_not_permitted", failure<operation_not_permitted>(), 0x12, "Operation not permitted"},
        {"file_exists", failure<file_exists>("/U/0/A.BPB"), 0x12, "Operation not permitted"},
        {"directory_exists", failure<directory_exists>("/U/0"), 0x12, "Operation not permitted"},
        {"prerequisite_not_met", failure<prerequisite_not_met>(), 0x12, "Prerequisite not met"},
        {"stream_failure", failure<stream_failure>(), 0x12, "Stream failure"},
        {"unexpected_response", failure<unexpected_response>(), 0x12, "Unexpected response"},
        {"unidentified_device_error", failure<unidentified_device_error>(), 0x12, "Unidentified device error"},
        {"unidentified_host_error", failure<unidentified_host_error>(), 0x12, "Unidentified host error"},
        {"unsupported_response", failure<unsupported_response>(), 0x12, "Unsupported response"},
        {"insufficient_buffer", failure<insufficient_buffer>(), 0x12, "Unknown kelvo"},
        {"filesystem_corrupted", failure<filesystem_corrupted>(), 0x12, "Unknown kelvo"},
    };
    startWorker();
    for (const Case& c : cases) {
        // The line count is taken before each row, so each row checks only the two lines its own
        // read adds.
        const int before = log.messages().size();
        // Arms exactly one failure, which the next read consumes; the row after it starts with a
        // link that answers normally.
        link.fail_next(op::read, c.failure);
        // The raw number is turned into a flag set, so the comparison covers every bit, with no
        // extra flags and none missing.
        EXPECT_EQ(readThroughFrame(), CPStateFlags(QFlag(int(c.flags)))) << c.label;
        // Exactly two lines per failure, in this order: the class line, then the exception's own
        // what() text.
        EXPECT_THAT(messagesSince(before),
                    ElementsAre(QStringLiteral(" ERROR: %1 exception thrown.").arg(QLatin1String(c.classText)),
                                QStringLiteral(" ERROR: ") + QString::fromStdString(messageOf(c.failure))))
            << c.label;
    }
}

TEST_F(worker_frame_test, other_standard_exceptions_are_general_errors_with_one_line)
{
    startWorker();
    // Exceptions outside the library: an allocation failure and a plain runtime_error with its own
    // message.
    const std::pair<std::exception_ptr, const char*> cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), "std::bad_alloc"},
        {std::make_exception_ptr(std::runtime_error("disk on fire")), "disk on fire"},
    };
    for (const auto& c : cases) {
        const int before = log.messages().size();
        link.fail_next(op::read, c.first);
        // All of them map to the same general error, and each logs one line that carries its
        // what() text.
        EXPECT_EQ(readThroughFrame(), VantorLib::FILE_OPERATION_FAILED | VantorLib::GENERAL_ERROR);
        EXPECT_THAT(messagesSince(before),
                    ElementsAre(QStringLiteral(" ERROR: Std exception thrown. Message: ") + QLatin1String(c.second)));
    }
}

TEST_F(worker_frame_test, a_session_held_elsewhere_answers_system_busy_at_once)
{
    startWorker();
    // Takes the session lock from elsewhere. holding() confirms it got the lock before the frame
    // tries.
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    // The frame does not wait for the lock; it answers SYSTEM_BUSY at once, and the empty call
    // list shows the link was never reached.
    EXPECT_EQ(readThroughFrame(), VantorLib::FILE_OPERATION_FAILED | VantorLib::SYSTEM_BUSY);
    EXPECT_TRUE(link.calls().empty());
    const QStringList lines = log.messages();
    // Two lines are logged; only the class line is checked, because the second holds the
    // exception's message.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral(" ERROR: System busy exception thrown."));
}

TEST_F(worker_frame_test, after_cleanup_the_worker_fails_as_if_the_device_had_gone)
{
    VantorLib::KV2Listener listener(nullptr);
    QSignalSpy established(&listener, SIGNAL(SIGNAL_SessionEstablished(VantorLib::KV2Listener*,VantorLib::SessionGuard*)));
    QSignalSpy idling(&listener, SIGNAL(SIGNAL_SessionIdling(VantorLib::SessionGuard*)));
    // The listener announces the session and hands out a guard as the signal's second argument;
    // the worker is built over that guard and listener.
    listener.established(session);
    ASSERT_EQ(established.count(), 1);
    startWorker(qvariant_cast<VantorLib::SessionGuard*>(established.at(0).value(1)), &listener);

    // After cleanup the listener no longer knows the session, which the idling check below shows.
    worker->cleanup();
    listener.idling(session);
    EXPECT_EQ(idling.count(), 0);  // the listener no longer maps the session

    const int before = log.messages().size();
    // The next read fails as a lost connection, and the first line it logs is a session_expired
    // class line.
    EXPECT_EQ(readThroughFrame(), VantorLib::FILE_OPERATION_FAILED | VantorLib::TC_CONNECTION_LOST);
    EXPECT_EQ(log.messages().value(before), QStringLiteral(" ERROR: Session expired exception thrown."));
}

TEST_F(worker_frame_test, cancel_ends_the_running_exchange_and_spares_the_next)
{
    startWorker();
    link.add_file("/DEVICE.BPB", "record");

    // No exchange is running, so cancel must not reach the link, and it must not spoil the next
    // read either.
    worker->cancel();  // nothing runs: nothing to cancel
    EXPECT_EQ(link.cancels(), 0);
    EXPECT_EQ(readThroughFrame(), CPStateFlags(VantorLib::OK));

    // Holds the next read inside the link until it is cancelled or the fixture's 3-second
    // block_limit ends it. The read runs on its own thread so this thread stays free to call
    // cancel.
    link.block_next(op::read);
    auto blocked = onOtherThread([this] { return readThroughFrame(); });
    // Waiting until the read is held makes cancel land during the exchange; called earlier, it
    // would find nothing running.
    ASSERT_TRUE(link.wait_until_blocked());
    worker->cancel();  // while the operation's thread holds the guard
    // The 2-second bound is shorter than the 3-second block_limit, so a ready future means the
    // cancel ended the read, not the limit.
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(blocked.get(), VantorLib::FILE_OPERATION_FAILED | VantorLib::CANCELLED);
    // Exactly one cancel reached the link.
    EXPECT_EQ(link.cancels(), 1);

    // The cancel does not stick: the read after it succeeds.
    EXPECT_EQ(readThroughFrame(), CPStateFlags(VantorLib::OK));

    worker->getSession()->nullify();
    worker->cancel();  // the device has gone: nothing to reach
    // With the session nullified, cancel reaches nothing and the count stays at one.
    EXPECT_EQ(link.cancels(), 1);
}
