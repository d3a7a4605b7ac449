#pragma once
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

// A device worker over a real core session of the device library, whose one
// link is an in-memory fake_connection: scripted files, failures injected
// with link.fail_next(), operations held with link.block_next(). The session
// lock only accepts core sessions, so this is the seam for every worker test.
//
// The worker lives on the test's thread: requests are queued invocations by
// name, run when the test waits for their answer (QueuedSignalSpy::wait);
// work that must run while the test acts on the worker (a cancel, a busy
// session) runs on a thread of its own through onOtherThread(). Every wait
// is bounded.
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

    // A device worker over guard (null: a new guard of the session).
    VantorLib::TCWorker& startWorker(VantorLib::SessionGuard* guard = nullptr,
                                     VantorLib::KV2Listener* listener = nullptr)
    {
        worker = std::make_unique<VantorLib::TCWorker>(
            record, listener, nullptr, guard ? guard : new VantorLib::SessionGuard(&session), QString());
        return *worker;
    }

    VantorLib::TCWorker& startLocalWorker(const QString& rootPath)
    {
        worker = std::make_unique<VantorLib::TCWorker>(VantorLib::TCData(), nullptr, nullptr, nullptr, rootPath);
        return *worker;
    }

    // Starts work on a thread of its own; wait for its answer with a limit.
    template <class Work>
    static std::future<decltype(std::declval<Work>()())> onOtherThread(Work work)
    {
        return std::async(std::launch::async, work);
    }

    // The worker's own record.
    const VantorLib::TCData record{kDeviceId, QStringLiteral("usb-1"), QStringLiteral("Elmra"), true,
                                   QStringLiteral("HID"), QStringLiteral("1.0.0"), QStringLiteral("2.0.0"),
                                   QStringLiteral("3.1.4"), QStringLiteral("black"), QStringLiteral("M"),
                                   VantorLib::OK};
    LogCapture log;
    fake_connection link;
    kelvo::core::session session{kDeviceId};
    std::unique_ptr<VantorLib::TCWorker> worker;
};
