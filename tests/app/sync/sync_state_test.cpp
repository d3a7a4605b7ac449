#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "DataSynchronizer.h"
#include "JsObject.h"
#include "SyncWindowTest.h"
#include "TrayIcon.h"
#include "WebView.h"
#include "support/qt/QtPrinters.h"
#include "support/web/WindowWaits.h"

using namespace VantorGlobals::SyncState;

namespace {

const quint64 kDevice = 0x1234ABCDull;
const QString kDeviceKey = QStringLiteral("305441741");

class SyncStateTest : public SyncWindowTest {
protected:
    void report(DataSynchronizer* window, SyncProcessState state)
    {
        emit window->pageBridge()->SIGNAL_syncProcessStateChanged(0, state);
    }

    // A direct call, as the device table's own steps make it.
    void recordDirectly(quint64 deviceId, SyncProcessState state)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_setProcessState", Q_ARG(quint64, deviceId),
                                              Q_ARG(VantorGlobals::SyncState::SyncProcessState, state)));
    }

    // Gives the window's page text, so that it can be shown again.
    void giveContent(DataSynchronizer* window)
    {
        const QUrl page = writePage(dir.filePath(QString("page%1.html").arg(++pages)),
                                    "<html><body>The sync page</body></html>");
        ASSERT_TRUE(loadAndWait(window->pageBridge()->webView(), page));
    }

    QTemporaryDir dir;
    int pages = 0;
};

}  // namespace

// A device window's report is stored under the decimal device id as the
// state number and the UTC time, and the tray icon shows it; Idle stores
// nothing and leaves the last value; with no device known the tray then
// shows Idle.
TEST_F(SyncStateTest, window_reports_are_stored_per_device_except_idle)
{
    start();
    DataSynchronizer* window = windowFor(0, kDevice);
    forget(kDeviceKey);
    for (SyncProcessState state : {TCFound, SyncOn, SyncDone, FwUpdateOnGoing, WaitForIdling, SyncError}) {
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        report(window, state);
        const QStringList value = stored(kDeviceKey).split(';');
        ASSERT_EQ(value.size(), 2) << int(state);
        EXPECT_EQ(value.at(0), QString::number(int(state)));
        EXPECT_TRUE(value.at(1).endsWith('Z')) << value.at(1).toStdString();
        const QDateTime at = QDateTime::fromString(value.at(1), Qt::ISODate);
        EXPECT_GE(at, before);
        EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(1));
        EXPECT_EQ(controller()->trayIcon()->iconState(), state);
    }
    const QString last = stored(kDeviceKey);
    report(window, Idle);
    EXPECT_EQ(stored(kDeviceKey), last);
    EXPECT_EQ(controller()->trayIcon()->iconState(), Idle);
}

// The window without a device stores nothing, whatever it reports; the
// tray shows the state all the same.
TEST_F(SyncStateTest, the_window_without_a_device_stores_nothing)
{
    start();
    DataSynchronizer* window = windowFor(0, 0);
    forget("0");
    report(window, SyncOn);
    EXPECT_TRUE(stored("0").isEmpty());
    EXPECT_EQ(controller()->trayIcon()->iconState(), SyncOn);
}

// A direct call stores under the device id it is given, and leaves alone
// which window reported last.
TEST_F(SyncStateTest, a_direct_call_uses_its_device_id_and_keeps_the_reporting_window)
{
    start();
    DataSynchronizer* window = windowFor(kDevice, kDevice);
    giveContent(window);
    report(window, SyncOn);
    forget("55");
    recordDirectly(55, TCBusy);
    EXPECT_TRUE(stored("55").startsWith("12;"));
    EXPECT_EQ(controller()->trayIcon()->iconState(), TCBusy);

    QSignalSpy shown(window->pageBridge(), SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
    emit controller()->trayIcon()->SIGNAL_showState(TCBusy);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.last().at(0).value<VantorLayout::WebView*>(), window->pageBridge()->webView());
}

// The current sync window: the one filed under the device that reported
// last; after a sync error of a device whose window is no longer under its
// id, the window without a device. The tray's state entry shows it again
// when its page has text, and does nothing otherwise.
TEST_F(SyncStateTest, the_tray_shows_the_current_sync_window_again)
{
    start();
    emit controller()->trayIcon()->SIGNAL_showState(SyncDone);  // no window at all: nothing happens

    DataSynchronizer* empty = windowFor(kDevice, kDevice);
    QSignalSpy emptyShown(empty->pageBridge(), SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
    report(empty, SyncDone);
    emit controller()->trayIcon()->SIGNAL_showState(SyncDone);
    EXPECT_EQ(emptyShown.count(), 0);  // its page has no text yet

    // Filed under 0 but holding device 9: the window of a device that went.
    DataSynchronizer* moved = windowFor(0, 9);
    giveContent(moved);
    QSignalSpy movedShown(moved->pageBridge(), SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
    report(moved, SyncDone);
    emit controller()->trayIcon()->SIGNAL_showState(SyncDone);
    EXPECT_EQ(movedShown.count(), 0);

    report(moved, SyncError);
    emit controller()->trayIcon()->SIGNAL_showState(SyncError);
    EXPECT_EQ(movedShown.count(), 1);
    EXPECT_EQ(emptyShown.count(), 0);
}
