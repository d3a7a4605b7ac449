// The faults a user meets during a whole sync: the device pulled out in the
// middle, the service out of reach, and one upload the service refuses.
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "ConnectionProvider.h"
#include "DataSynchronizer.h"
#include "TrayIcon.h"
#include "JsObject.h"
#include "Viewer.h"
#include "WebView.h"
#include "WholeSyncTest.h"
#include "support/qt/QueuedSignalSpy.h"

namespace {

using namespace VantorGlobals::SyncState;

class SyncFaults : public WholeSyncTest {
protected:
    // Where the sample's exercise file goes below the user's address.
    QString exerciseUpload() const
    {
        for (const QString& path : sample.uploads().keys())
            if (path.startsWith(QStringLiteral("exercises/")) && path.endsWith(QStringLiteral("SAMPLES.BPB")))
                return path;
        return QString();
    }

    // Runs the event loop until the window shows the offline dialog with its
    // page loaded, at most timeoutMs. The window takes the dialog state
    // before that page starts loading: the wait follows the page's own load,
    // the built-in start page's document complete in the window's frame.
    bool waitForOfflineDialog(DataSynchronizer* window, int timeoutMs)
    {
        QWebView* view = window->window()->syncView();
        QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
        const auto shown = [&] {
            QWebFrame* frame = view->page()->mainFrame();
            return window->pageBridge()->SLOT_isOfflineDialog() && frame->url().scheme() == QLatin1String("qrc")
                   && frame->evaluateJavaScript(QStringLiteral("document.readyState")).toString() == "complete";
        };
        QDeadlineTimer deadline(timeoutMs);
        while (!shown() && !deadline.hasExpired())
            loaded.wait(int(std::max<qint64>(1, deadline.remainingTime())));
        if (shown())
            return true;
        ADD_FAILURE() << "the offline dialog's page did not load within " << timeoutMs << " ms (dialog state "
                      << (window->pageBridge()->SLOT_isOfflineDialog() ? "offline" : "not offline") << ", page "
                      << view->page()->mainFrame()->url().toString().toStdString() << ")";
        return false;
    }
};

// Every answer of the provider to a device request that carries flags: the
// flags of those that failed since start().
class FailedAnswers {
public:
    explicit FailedAnswers(QObject* provider)
    {
        const QMetaObject* meta = provider->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const QList<QByteArray> types = method.parameterTypes();
            if (method.methodType() != QMetaMethod::Signal || types.size() < 2
                || types.first() != "VantorLib::TCData" || types.last() != "VantorLib::CPStateFlags")
                continue;
            const QByteArray signal = "2" + method.methodSignature();
            _spies.push_back(std::make_unique<QueuedSignalSpy>(provider, signal.constData()));
            _names.append(QString::fromLatin1(method.name()));
            EXPECT_TRUE(_spies.back()->isValid()) << signal.constData();
        }
    }

    // From now on.
    void start()
    {
        _from.clear();
        for (const auto& spy : _spies)
            _from.push_back(spy->count());
    }

    // The failures, each the answering signal's name and its flags.
    QList<QPair<QString, VantorLib::CPStateFlags>> failures() const
    {
        QList<QPair<QString, VantorLib::CPStateFlags>> found;
        for (std::size_t i = 0; i < _spies.size() && i < _from.size(); ++i) {
            const QList<QVariantList> calls = _spies[i]->calls();
            for (int call = _from[i]; call < calls.size(); ++call) {
                const auto flags = qvariant_cast<VantorLib::CPStateFlags>(calls.at(call).last());
                if (flags != VantorLib::OK)
                    found.append(qMakePair(_names.at(int(i)), flags));
            }
        }
        return found;
    }

private:
    std::vector<std::unique_ptr<QueuedSignalSpy>> _spies;
    QStringList _names;
    std::vector<int> _from;
};

// A thread joined when it goes.
struct JoinedThread {
    ~JoinedThread()
    {
        if (thread.joinable())
            thread.join();
    }
    std::thread thread;
};

class PulledOut : public SyncFaults {};

// Pulled out while the files are read: on every transport the request that
// was running and those queued behind it fail as a lost connection, and the
// page shows the same message; the sync is not reported done, what reached
// the service is whole, and plugging the device in again syncs everything.
TEST_P(PulledOut, a_device_pulled_out_mid_sync_is_reported_lost_alike_and_syncs_when_plugged_in_again)
{
    ASSERT_TRUE(startStandins());
    startApplication();
    sample.device().script(sim::fault::delayed(std::chrono::milliseconds(300)).for_operation(0), 1000);
    // Pulled out while the fourth of the user's files is being read (after
    // the two settings files and the first exercise file): once the device
    // has its request, during the slowed-down reply.
    auto* provider = qobject_cast<VantorLib::ConnectionProvider*>(controller->provider());
    ASSERT_NE(provider, nullptr);
    FailedAnswers answers(provider);
    QObject pulling;  // its end drops a pull-out still queued
    JoinedThread requestWatch;
    int filesRead = 0;
    QObject::connect(provider, &VantorLib::ConnectionProvider::SIGNAL_fileRead, watch.get(), [&] {
        if (++filesRead != 3)
            return;
        const std::size_t seen = sample.device().received().size();
        requestWatch.thread = std::thread([&, seen] {
            if (sample.device().wait_for_received(seen + 1, test_limits::hang_limit))
                QMetaObject::invokeMethod(&pulling, [&] {
                    answers.start();
                    unplug();
                }, Qt::QueuedConnection);
        });
    });
    QueuedSignalSpy gone(controller->provider(), SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    plug();
    DataSynchronizer* window = waitForShownWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(gone.wait(1, kSyncMs)) << "states: " << statesText().toStdString();
    // The page ends the sync in its error dialog, with the lost connection's text.
    EXPECT_EQ(waitForSyncEnd(), SyncError) << statesText().toStdString();
    EXPECT_FALSE(screenshot(QStringLiteral("pulled-out"), kErrorShows).isEmpty()) << "no window shows the error";
    QWebFrame* page = window->window()->syncView()->page()->mainFrame();
    EXPECT_EQ(page->evaluateJavaScript(QStringLiteral("errorDlgValues.text_id")).toString(),
              QStringLiteral("error_message_libtcconnlost"));
    EXPECT_TRUE(page->evaluateJavaScript(QStringLiteral("document.getElementById('pageInstrText').textContent"))
                    .toString()
                    .startsWith(QStringLiteral("Connection to Kelvo product lost.")));
    const auto failures = answers.failures();
    EXPECT_FALSE(failures.isEmpty());
    for (const auto& failure : failures)
        EXPECT_TRUE(failure.second.testFlag(VantorLib::TC_CONNECTION_LOST))
            << failure.first.toStdString() << " answered 0x" << std::hex << int(failure.second);
    EXPECT_NE(controller->trayIcon()->iconState(), SyncDone);
    const QMap<QString, QByteArray> received = standins.uploads();
    for (auto it = received.begin(); it != received.end(); ++it)
        EXPECT_TRUE(sample.uploads().value(it.key()) == it.value()) << it.key().toStdString() << " arrived cut";
    EXPECT_LT(received.size(), sample.uploads().size());

    sample.device().clear_script();
    watch->forget(SampleTrainingComputer::kDeviceId);
    plug();
    ASSERT_EQ(waitForSyncEnd(), SyncDone) << "states: " << statesText().toStdString();
    EXPECT_EQ(filesNotUploaded(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EachTransport, PulledOut,
                         testing::Values(sim::link_kind::hid, sim::link_kind::cdc_acm, sim::link_kind::tcp),
                         transportName);

// Neither the content server nor the web service answers: the window shows
// the offline dialog, and no sync is reported done.
TEST_F(SyncFaults, the_service_out_of_reach_shows_the_offline_dialog)
{
    startApplication();
    plug(sim::link_kind::tcp);
    DataSynchronizer* window = waitForShownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitForOfflineDialog(window, kWindowMs));
    screenshot(QStringLiteral("offline"), kErrorShows);
    EXPECT_FALSE(watch->states(SampleTrainingComputer::kDeviceId).contains(SyncDone)) << statesText().toStdString();
}

// The service answers 500 to one exercise file: the sync ends in an error,
// and the file, not taken for synced, is uploaded by the next sync.
TEST_F(SyncFaults, an_upload_the_service_refuses_is_not_taken_for_synced)
{
    ASSERT_TRUE(startStandins());
    const QString exercise = exerciseUpload();
    ASSERT_FALSE(exercise.isEmpty());
    ASSERT_TRUE(standins.fail(exercise, QStringLiteral("PUT"), 500));
    startApplication();
    plug(sim::link_kind::cdc_acm);
    ASSERT_NE(waitForShownWindow(), nullptr);
    const State first = waitForSyncEnd();
    screenshot(QStringLiteral("refused"), kErrorShows);
    EXPECT_NE(first, SyncDone) << statesText().toStdString();
    EXPECT_TRUE(filesNotUploaded().contains(exercise));

    unplug();
    watch->forget(SampleTrainingComputer::kDeviceId);
    plug(sim::link_kind::cdc_acm);
    ASSERT_EQ(waitForSyncEnd(), SyncDone) << "states: " << statesText().toStdString();
    EXPECT_EQ(filesNotUploaded(), QStringList());
}

// The service answers an exercise upload with a redirection: the file did
// not reach the service, so the sync ends in an error, as for a refusal,
// and the redirection's target received nothing.
TEST_F(SyncFaults, an_upload_answered_with_a_redirection_ends_the_sync_in_an_error)
{
    ASSERT_TRUE(startStandins());
    const QString exercise = exerciseUpload();
    ASSERT_FALSE(exercise.isEmpty());
    const QString moved = QStringLiteral("moved/") + exercise;
    ASSERT_TRUE(standins.fail(exercise, QStringLiteral("PUT"), 307, 1,
                              standins.process().value("remoteurl") + "/users/1000/" + moved));
    startApplication();
    plug(sim::link_kind::tcp);
    ASSERT_NE(waitForShownWindow(), nullptr);
    EXPECT_EQ(waitForSyncEnd(), SyncError) << "states: " << statesText().toStdString();
    EXPECT_TRUE(filesNotUploaded().contains(exercise));
    EXPECT_FALSE(standins.uploads().contains(moved));
}

}  // namespace
