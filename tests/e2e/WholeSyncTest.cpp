#include "WholeSyncTest.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QWebView>

#include "Common.h"
#include "DataSynchronizer.h"
#include "Viewer.h"
#include "support/real_driver_transports.hpp"
#include "support/web/ScreenshotCheck.h"

namespace {

void store(const char* key, const char* value)
{
    VantorLib::Common::setSettingsValue(QString::fromLatin1(key), QString::fromLatin1(value));
}

}  // namespace

std::string transportName(const testing::TestParamInfo<sim::link_kind>& info)
{
    switch (info.param) {
    case sim::link_kind::hid:
        return "HID";
    case sim::link_kind::cdc_acm:
        return "CDC_ACM";
    case sim::link_kind::tcp:
        return "Network";
    }
    return "unknown";
}

void WholeSyncTest::SetUp()
{
    real_driver_transports::install();
    store("delaynew", "0");
    store("proxytype", "0");
    store("secondtimeuse", "1");
    // A clock far off, which the sync sets.
    sample.device().update([](sim::device_state& state) {
        state.system_time.mutable_date()->set_year(2001);
        state.system_time.mutable_date()->set_month(1);
        state.system_time.mutable_date()->set_day(1);
    });
}

void WholeSyncTest::TearDown()
{
    unplug();
    watch.reset();
    controller.reset();
    standins.stop();
}

bool WholeSyncTest::startStandins(const QStringList& extra)
{
    const bool started = standins.start(QStringList{"--sso", "immediate", "--now", serviceTime()} + extra);
    if (!started)
        ADD_FAILURE() << standins.error().toStdString();
    return started;
}

void WholeSyncTest::startApplication()
{
    controller = std::make_unique<VantorClientMain>();
    watch = std::make_unique<SyncStateWatch>(controller.get());
}

void WholeSyncTest::plug(sim::link_kind link)
{
    ASSERT_EQ(real_driver_transports::instance().plug(sample.device(), link), SampleTrainingComputer::kDeviceId);
    plugged = true;
}

void WholeSyncTest::unplug()
{
    if (plugged)
        real_driver_transports::instance().unplug(sample.device());
    plugged = false;
}

DataSynchronizer* WholeSyncTest::waitForShownWindow()
{
    return watch->waitForShownWindow(SampleTrainingComputer::kDeviceId, kWindowMs);
}

WholeSyncTest::State WholeSyncTest::waitForSyncEnd(int timeoutMs)
{
    using namespace VantorGlobals::SyncState;
    return watch->waitFor(SampleTrainingComputer::kDeviceId, {SyncDone, SyncError, SyncInfo, FwUpdateError}, timeoutMs);
}

QWidget* WholeSyncTest::shownView() const
{
    // A window whose device has gone may be filed again as the window
    // without a device.
    QWidget* view = watch ? watch->shownView(SampleTrainingComputer::kDeviceId) : nullptr;
    return view || !watch ? view : watch->shownView(0);
}

QString WholeSyncTest::screenshot(const QString& name, const QStringList& shown)
{
    // Taken as a user would see it: once its texts are shown and its fades done.
    if (shownView() && !PageSettleWatch::waitForSettled(shownView(), kSettleMs))
        ADD_FAILURE() << "the window's page did not settle for the picture " << name.toStdString();
    auto* view = qobject_cast<QWebView*>(shownView());
    if (!view)
        return QString();
    const ScreenshotCheck::Taken taken =
        ScreenshotCheck::take(*view->page(), [view] { return view->grab().toImage(); }, shown, kSettleMs);
    EXPECT_EQ(taken.problems, QStringList()) << "the picture " << name.toStdString();
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised names hold "/": one file name of them.
    QString stem = QStringLiteral("%1-%2-%3").arg(QString::fromLatin1(test->test_suite_name()),
                                                  QString::fromLatin1(test->name()), name);
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = QCoreApplication::applicationDirPath() + QLatin1Char('/') + stem + QStringLiteral(".png");
    return taken.picture.save(file) ? file : QString();
}

QStringList WholeSyncTest::filesNotUploaded() const
{
    const QMap<QString, QByteArray> received = standins.uploads();
    QStringList missing;
    for (auto it = sample.uploads().begin(); it != sample.uploads().end(); ++it)
        if (received.value(it.key()) != it.value())
            missing.append(it.key());
    return missing;
}

QString WholeSyncTest::statesText() const
{
    QStringList names;
    const QMetaEnum states = QMetaEnum::fromType<State>();
    if (watch)
        for (State s : watch->states(SampleTrainingComputer::kDeviceId))
            names.append(QString::fromLatin1(states.valueToKey(s)));
    return names.join(QStringLiteral(", "));
}
