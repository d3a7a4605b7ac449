// A whole sync as a user meets it, on each transport: plug in, the window
// opens, the login and the phases run, the device's exercises, daily
// activity and settings arrive at the web service unchanged, the device's
// clock is set, what the service holds for the device is written onto it,
// the tray shows the sync done, and unplugging ends it all cleanly.
#include <QJsonArray>
#include <QJsonObject>

#include "TrayIcon.h"
#include "WholeSyncTest.h"
#include "support/qt/QueuedSignalSpy.h"

namespace {

using namespace VantorGlobals::SyncState;

bool requested(const ConfiguredStandins& standins, const QString& method, const QString& path)
{
    for (const QJsonValue& each : standins.process().control("GET", "requests").array()) {
        const QJsonObject request = each.toObject();
        if (request.value("method").toString() == method && request.value("path").toString().startsWith(path))
            return true;
    }
    return false;
}

class WholeSync : public WholeSyncTest {};

TEST_P(WholeSync, a_plugged_device_syncs_whole_and_unplugging_ends_it_cleanly)
{
    ASSERT_TRUE(startStandins());
    const QByteArray profile = QByteArray("sport profile from the service \x01\x02\xff", 34).repeated(20);
    const QByteArray held = R"({"files": {"PROFILE1.BPB": ")" + profile.toBase64() + R"("}})";
    ASSERT_TRUE(standins.put("sport-profiles.json", held, "application/json"));
    startApplication();
    plug();

    ASSERT_NE(waitForShownWindow(), nullptr) << "the sync window did not open";
    const State end = waitForSyncEnd();
    const QString shot = screenshot(QStringLiteral("done"));
    ASSERT_EQ(end, SyncDone) << "states: " << statesText().toStdString();
    EXPECT_FALSE(shot.isEmpty());

    EXPECT_TRUE(requested(standins, "POST", "/v2/login/sso/associateToApp"));
    EXPECT_EQ(filesNotUploaded(), QStringList());
    EXPECT_TRUE(sample.device().file("/U/0/SP/PROFILE1.BPB").value_or("") == profile.toStdString());
    const auto clock = sample.device().state().system_time.date();
    EXPECT_EQ(std::make_tuple(clock.year(), clock.month(), clock.day()), std::make_tuple(2026u, 3u, 4u));
    EXPECT_EQ(controller->trayIcon()->iconState(), SyncDone);

    QueuedSignalSpy gone(controller->provider(), SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    unplug();
    ASSERT_TRUE(gone.wait(1, kWindowMs));
    const QList<State> states = watch->states(SampleTrainingComputer::kDeviceId);
    EXPECT_FALSE(states.mid(states.indexOf(SyncDone)).contains(SyncError)) << statesText().toStdString();
    controller.reset();
}

INSTANTIATE_TEST_SUITE_P(EachTransport, WholeSync,
                         testing::Values(sim::link_kind::hid, sim::link_kind::cdc_acm, sim::link_kind::tcp),
                         transportName);

}  // namespace
