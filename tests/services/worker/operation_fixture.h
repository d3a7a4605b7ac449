#pragma once
#include <QMetaMethod>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvo/exceptions.hpp"
#include "services/worker/worker_fixture.h"
#include "support/protoc_runner.hpp"
#include "support/qt/QtPrinters.h"

// The operation slots of a device worker, called on the test's thread: each
// answer is caught directly, and exceptions reach the slot from the fake
// link (link.fail_next) as a network link raises them, or as a false answer
// (link.answer_false_next) as the USB links give it.
class OperationFixture : public WorkerFixture {
protected:
    // One row of a slot's outcome table: what the link throws and the flags
    // the slot answers with.
    struct Outcome {
        const char* label;
        std::exception_ptr failure;
        unsigned flags;
    };

    template <class Exception, class... Arguments>
    static std::exception_ptr failure(Arguments... arguments)
    {
        return std::make_exception_ptr(Exception(arguments...));
    }

    static VantorLib::CPStateFlags flags(unsigned value) { return VantorLib::CPStateFlags(QFlag(int(value))); }

    // Calls a slot through `call` and answers the arguments of the one
    // emission of `signal` (SIGNAL() text) that it must make.
    QVariantList answerOf(const char* signal, const std::function<void()>& call)
    {
        QSignalSpy spy(worker.get(), signal);
        EXPECT_TRUE(spy.isValid()) << signal;
        call();
        EXPECT_EQ(spy.count(), 1) << signal;
        return spy.isEmpty() ? QVariantList() : spy.takeFirst();
    }

    // The flags at index of an answer.
    static VantorLib::CPStateFlags flagsAt(const QVariantList& answer, int index)
    {
        return answer.value(index).value<VantorLib::CPStateFlags>();
    }

    // The rows of the file operations (read, write, merge, create, the
    // offline copy); the three classes that some of them leave to the
    // general answer (0x12) are given per slot.
    static std::vector<Outcome> fileOperationRows(unsigned invalidContent, unsigned invalidParameter,
                                                  unsigned diskFull)
    {
        using namespace kelvo;
        return {
            {"try_again", failure<try_again>(), 0x100010},
            {"wait_for_idling", failure<wait_for_idling>(), 0x200010},
            {"device_busy", failure<device_busy>(), 0x40010},
            {"system_busy", failure<system_busy>(), 0x80010},
            {"operation_canceled", failure<operation_canceled>(), 0x14},
            {"no_such_file_or_directory", failure<no_such_file_or_directory>("/U/0"), 0x30},
            {"no_such_user", failure<no_such_user>(0u), 0x30},
            {"invalid_content", failure<invalid_content>(), invalidContent},
            {"invalid_parameter", failure<invalid_parameter>("file"), invalidParameter},
            {"disk_full", failure<disk_full>(), diskFull},
            {"link_lost", failure<link_lost>(), 0x810},
            {"session_expired", failure<session_expired>(), 0x810},
            {"operation_timed_out", failure<operation_timed_out>(), 0x10010},
            {"checksum_failure", failure<checksum_failure>(), 0x8000010},
            {"not_implemented", failure<not_implemented>(), 0x12},
            {"bad_data", failure<bad_data>(), 0x12},
            {"standard exception", std::make_exception_ptr(std::runtime_error("disk on fire")), 0x12},
        };
    }

    // Runs every row: the link's next `operation` fails as the row says,
    // and run() must answer the row's flags.
    void expectOutcomes(op operation, const std::vector<Outcome>& rows,
                        const std::function<VantorLib::CPStateFlags()>& run)
    {
        for (const Outcome& row : rows) {
            link.fail_next(operation, row.failure);
            EXPECT_EQ(run(), flags(row.flags)) << row.label;
        }
    }

    // The number of signals the worker emits while `call` runs.
    int emissionsDuring(const std::function<void()>& call)
    {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject* meta = worker->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(worker.get(), meta->method(i)));
        }
        call();
        int emitted = 0;
        for (const auto& spy : spies)
            emitted += spy->count();
        return emitted;
    }

    // protoc's reading of bytes as message of schema, on one line.
    static std::string decoded(const std::string& schema, const std::string& message, const std::string& bytes)
    {
        const auto outcome = protoc_runner::decode(schema, message, bytes);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        return outcome.out;
    }

    static std::string encoded(const std::string& schema, const std::string& message, const std::string& text)
    {
        return protoc_runner::encode(schema, message, text);
    }

    // What the link received, of one kind.
    std::vector<fake_connection::sent> sentOf(op operation) const
    {
        std::vector<fake_connection::sent> found;
        for (const auto& message : link.sent_messages()) {
            if (message.op == operation)
                found.push_back(message);
        }
        return found;
    }

    // The log lines written since `from` lines, without their prefix.
    QStringList messagesSince(int from) const { return log.messages().mid(from); }

    // A request's record that differs from the worker's own.
    const VantorLib::TCData request{kDeviceId,       QStringLiteral("page"), QStringLiteral("from the page"),
                                    false,           QStringLiteral("TCP"),  QString(),
                                    QString(),       QString(),              QString(),
                                    QString(),       VantorLib::TC_NOT_FOUND};
};
