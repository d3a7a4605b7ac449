#pragma once
#include <QMetaObject>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "Common.h"
#include "SessionGuard.h"
#include "TCWorker.h"
#include "kelvo/core/session.hpp"
#include "services/worker/session_holder.h"
#include "support/fake_connection.hpp"
#include "support/qt/LogCapture.h"

// A device worker on a thread of its own over a real core session of the
// device library, whose one link is an in-memory fake_connection: scripted
// files, failures injected with link.fail_next(), operations held with
// link.block_next(). The session lock only accepts core sessions, so this
// is the seam for every worker test. Every wait is bounded.
class WorkerFixture : public testing::Test {
protected:
    static constexpr quint64 kDeviceId = 0x12AB34CDull;
    using op = fake_connection::operation;

    WorkerFixture()
    {
        VantorLib::Common::setSettingsValue(QStringLiteral("delaynew"), QStringLiteral("0"));
        session.add(&link, true);
        // A link that never answers ends its operation within this time.
        link.block_limit = std::chrono::seconds(3);
    }

    ~WorkerFixture() override
    {
        thread.quit();
        EXPECT_TRUE(thread.wait(10000)) << "the worker's thread did not end";
        delete worker;
    }

    // Starts a device worker over guard (null: a new guard of the session)
    // on its own thread.
    VantorLib::TCWorker& startWorker(VantorLib::SessionGuard* guard = nullptr,
                                     VantorLib::KV2Listener* listener = nullptr)
    {
        return start(new VantorLib::TCWorker(record, listener, nullptr,
                                             guard ? guard : new VantorLib::SessionGuard(&session), QString()));
    }

    VantorLib::TCWorker& startLocalWorker(const QString& rootPath)
    {
        return start(new VantorLib::TCWorker(VantorLib::TCData(), nullptr, nullptr, nullptr, rootPath));
    }

    // Runs work on the worker's thread and answers its result; fails the
    // test when it has not ended within 10 s.
    template <class Work>
    auto onWorkerThread(Work work) -> decltype(work())
    {
        using Result = decltype(work());
        auto done = std::make_shared<std::promise<Result>>();
        auto result = done->get_future();
        const bool posted = QMetaObject::invokeMethod(
            worker, [done, work] { done->set_value(work()); }, Qt::QueuedConnection);
        EXPECT_TRUE(posted);
        if (!posted || result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the work on the worker's thread did not end";
            return Result();
        }
        return result.get();
    }

    // The worker's own record.
    const VantorLib::TCData record{kDeviceId, QStringLiteral("usb-1"), QStringLiteral("Elmra"), true,
                                   QStringLiteral("HID"), QStringLiteral("1.0.0"), QStringLiteral("2.0.0"),
                                   QStringLiteral("3.1.4"), QStringLiteral("black"), QStringLiteral("M"),
                                   VantorLib::OK};
    LogCapture log;
    fake_connection link;
    kelvo::core::session session{kDeviceId};
    QThread thread;
    VantorLib::TCWorker* worker = nullptr;

private:
    VantorLib::TCWorker& start(VantorLib::TCWorker* made)
    {
        worker = made;
        worker->moveToThread(&thread);
        thread.start();
        return *worker;
    }
};
