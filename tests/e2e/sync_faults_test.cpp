// The faults a user meets during a whole sync: the device pulled out in the
// middle, the service out of reach, and one upload the service refuses.
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <algorithm>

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
    // Runs the event loop until the window's page is the offline dialog,
    // loaded, at most timeoutMs.
    bool waitForOfflineDialog(DataSynchronizer* window, int timeoutMs)
    {
        QSignalSpy loaded(window->window()->syncView(), SIGNAL(loadFinished(bool)));
        QDeadlineTimer deadline(timeoutMs);
        while (!window->pageBridge()->SLOT_isOfflineDialog() && !deadline.hasExpired())
            loaded.wait(int(std::max<qint64>(1, deadline.remainingTime())));
        return window->pageBridge()->SLOT_isOfflineDialog();
    }
};

// Pulled out while the files are read: the sync is not reported done, what reached
// the service is whole, and plugging the device in again syncs everything.
TEST_F(SyncFaults, a_device_pulled_out_mid_sync_is_not_reported_done_and_syncs_when_plugged_in_again)
{
    ASSERT_TRUE(startStandins());
    startApplication();
    sample.device().script(sim::fault::delayed(std::chrono::milliseconds(100)).for_operation(0), 1000);
    // Pulled out once the third of the user's files has been read (the
    // two settings files, then the first exercise file), while the reads
    // are slowed down.
    auto* provider = qobject_cast<VantorLib::ConnectionProvider*>(controller->provider());
    ASSERT_NE(provider, nullptr);
    int filesRead = 0;
    QObject::connect(provider, &VantorLib::ConnectionProvider::SIGNAL_fileRead, watch.get(), [&] {
        if (++filesRead == 3)
            unplug();
    });
    QueuedSignalSpy gone(controller->provider(), SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    plug(sim::link_kind::hid);
    ASSERT_NE(waitForShownWindow(), nullptr);
    ASSERT_TRUE(gone.wait(1, kSyncMs)) << "states: " << statesText().toStdString();
    // The page ends the sync in its error dialog.
    EXPECT_EQ(waitForSyncEnd(), SyncError) << statesText().toStdString();
    EXPECT_FALSE(screenshot(QStringLiteral("pulled-out")).isEmpty()) << "no window shows the error";
    EXPECT_NE(controller->trayIcon()->iconState(), SyncDone);
    const QMap<QString, QByteArray> received = standins.uploads();
    for (auto it = received.begin(); it != received.end(); ++it)
        EXPECT_TRUE(sample.uploads().value(it.key()) == it.value()) << it.key().toStdString() << " arrived cut";
    EXPECT_LT(received.size(), sample.uploads().size());

    sample.device().clear_script();
    watch->forget(SampleTrainingComputer::kDeviceId);
    plug(sim::link_kind::hid);
    ASSERT_EQ(waitForSyncEnd(), SyncDone) << "states: " << statesText().toStdString();
    EXPECT_EQ(filesNotUploaded(), QStringList());
}

// Neither the content server nor the web service answers: the window shows
// the offline dialog, and no sync is reported done.
TEST_F(SyncFaults, the_service_out_of_reach_shows_the_offline_dialog)
{
    startApplication();
    plug(sim::link_kind::tcp);
    DataSynchronizer* window = waitForShownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitForOfflineDialog(window, kWindowMs));
    screenshot(QStringLiteral("offline"));
    EXPECT_FALSE(watch->states(SampleTrainingComputer::kDeviceId).contains(SyncDone)) << statesText().toStdString();
}

// The service answers 500 to one exercise file: the sync ends in an error,
// and the file, not taken for synced, is uploaded by the next sync.
TEST_F(SyncFaults, an_upload_the_service_refuses_is_not_taken_for_synced)
{
    ASSERT_TRUE(startStandins());
    QString exercise;
    for (const QString& path : sample.uploads().keys())
        if (path.startsWith(QStringLiteral("exercises/")) && path.endsWith(QStringLiteral("SAMPLES.BPB")))
            exercise = path;
    ASSERT_FALSE(exercise.isEmpty());
    ASSERT_TRUE(standins.fail(exercise, QStringLiteral("PUT"), 500));
    startApplication();
    plug(sim::link_kind::cdc_acm);
    ASSERT_NE(waitForShownWindow(), nullptr);
    const State first = waitForSyncEnd();
    screenshot(QStringLiteral("refused"));
    EXPECT_NE(first, SyncDone) << statesText().toStdString();
    EXPECT_TRUE(filesNotUploaded().contains(exercise));

    unplug();
    watch->forget(SampleTrainingComputer::kDeviceId);
    plug(sim::link_kind::cdc_acm);
    ASSERT_EQ(waitForSyncEnd(), SyncDone) << "states: " << statesText().toStdString();
    EXPECT_EQ(filesNotUploaded(), QStringList());
}

}  // namespace
