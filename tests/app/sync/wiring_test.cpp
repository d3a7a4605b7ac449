#include <QPointer>
#include <QSignalSpy>

#include "Common.h"
#include "ConnectionDump.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "SyncWindowTest.h"
#include "Viewer.h"
#include "WebView.h"
#include "support/fake_drivers.hpp"
#include "support/qt/QtPrinters.h"

using namespace VantorGlobals::SyncState;

namespace {

const QString kWindowFailure = QStringLiteral(" ERROR: Could not make all settings dialog connections.");
const QString kBridgeFailure = QStringLiteral("Could not make all datasynchronizer connections.");

// The connections that VantorClientMain::createDataSync makes between the
// new sync controller, the application controller and the provider.
int controllerAndProviderConnections(const DataSynchronizer* sync, const QString& providerClass)
{
    const ConnectionDump dump(sync);
    return dump.outgoingTo("VantorClientMain") + dump.incomingFrom("VantorClientMain") +
           dump.outgoingTo(providerClass) + dump.incomingFrom(providerClass);
}

// The connections that the sync controller's constructor makes among its
// own objects, and the page bridge's one to the provider.
int ownConnections(const DataSynchronizer* sync, const QString& providerClass)
{
    const ConnectionDump syncDump(sync);
    const ConnectionDump bridgeDump(sync->pageBridge());
    return syncDump.outgoingTo("JsObject") + syncDump.incomingFrom("JsObject") +
           syncDump.incomingFrom("ContentServer") + bridgeDump.outgoingTo(providerClass) +
           bridgeDump.outgoingTo("VantorLayout::Viewer");
}

}  // namespace

// Every connection of a new sync window is made (a failed one would log
// its line and stop the rest): 68 to the application controller and the
// provider, 72 among the window's own objects.
TEST_F(SyncWindowTest, a_new_sync_window_makes_every_connection)
{
    start();
    DataSynchronizer* sync = controller()->createDataSync(7);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(controller()->syncWindows().value(7), sync);
    EXPECT_EQ(sync->parent(), controller());
    EXPECT_EQ(sync->pageBridge()->parent(), sync);
    EXPECT_EQ(sync->syncDeviceID(), 0u);
    EXPECT_EQ(linesContaining(kWindowFailure) + linesContaining(kBridgeFailure), 0) << messages().join('\n').toStdString();
    EXPECT_EQ(controllerAndProviderConnections(sync, "FakeConnectionProvider"), 68);
    EXPECT_EQ(ownConnections(sync, "FakeConnectionProvider"), 72);
}

// The same against the application's real provider (over fake drivers, so
// that no real driver starts): the names and types match it too.
TEST_F(SyncWindowTest, a_new_sync_window_makes_every_connection_to_the_real_provider)
{
    install_fake_drivers();
    start(defaultConnectionProviderFactory());
    DataSynchronizer* sync = controller()->createDataSync(0);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(linesContaining(kWindowFailure) + linesContaining(kBridgeFailure), 0) << messages().join('\n').toStdString();
    EXPECT_EQ(controllerAndProviderConnections(sync, "VantorLib::ConnectionProvider"), 68);
    EXPECT_EQ(ownConnections(sync, "VantorLib::ConnectionProvider"), 72);
}

// A provider without the expected signals and slots: each chain stops at
// its first broken link with one line; the window is not filed, but stays
// a child of the application controller with the connections made so far.
TEST_F(SyncWindowTest, a_broken_connection_stops_the_wiring_and_files_no_window)
{
    start([](QObject* parent, const QString&) -> QObject* { return new QObject(parent); });
    EXPECT_EQ(controller()->createDataSync(7), nullptr);
    EXPECT_EQ(linesContaining(kWindowFailure), 1);
    EXPECT_EQ(linesContaining(kBridgeFailure), 1);
    EXPECT_TRUE(controller()->syncWindows().isEmpty());

    const QList<DataSynchronizer*> made = controller()->findChildren<DataSynchronizer*>();
    ASSERT_EQ(made.size(), 1);
    // Before the first provider row: the sync controller's quit and
    // configuration signals to the application controller.
    EXPECT_EQ(controllerAndProviderConnections(made.first(), "QObject"), 2);
    EXPECT_EQ(ConnectionDump(made.first()).outgoingTo("VantorClientMain"), 2);
    // Before the bridge's request to the provider: the five device events.
    EXPECT_EQ(ownConnections(made.first(), "QObject"), 5);
}

// A window made again under a key takes the key over; the earlier one is
// not deleted.
TEST_F(SyncWindowTest, a_window_made_under_a_filed_key_replaces_the_entry_only)
{
    start();
    QPointer<DataSynchronizer> first = controller()->createDataSync(0);
    DataSynchronizer* second = controller()->createDataSync(0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.data(), second);
    EXPECT_EQ(controller()->syncWindows().value(0), second);
    EXPECT_EQ(controller()->syncWindows().size(), 1);
    EXPECT_FALSE(first.isNull());
}

// Requests and relays travel their rows: the page's device choice goes
// straight to the provider, a device request with the window's record, the
// page's state report on to the application controller, the bridge's show
// request to the window object.
TEST_F(SyncWindowTest, requests_and_relays_reach_provider_controller_and_window)
{
    start();
    DataSynchronizer* sync = windowFor(0, 42);
    JsObject* bridge = sync->pageBridge();

    forget("42");
    emit bridge->SIGNAL_syncProcessStateChanged(0, SyncDone);
    EXPECT_TRUE(stored("42").startsWith("5;")) << stored("42").toStdString();

    provider()->registerDevice(77);
    provider()->clearRequests();
    emit bridge->SIGNAL_startSyncWithDevice(77);
    emit sync->SIGNAL_readFile(device(42), "/U/0/S/PHYSDATA.BPB");
    ASSERT_EQ(provider()->requests().size(), 2);
    EXPECT_EQ(provider()->requests().at(0).slot, "SLOT_getTCData");
    EXPECT_EQ(provider()->requests().at(0).arguments.value(0).toULongLong(), 77u);
    EXPECT_EQ(provider()->requests().at(1).slot, "SLOT_readFile");
    EXPECT_EQ(provider()->requests().at(1).arguments.value(0).value<VantorLib::TCData>().deviceId(), 42u);

    emit bridge->SIGNAL_showDialog(bridge->webView());
    EXPECT_EQ(sync->window()->syncView(), bridge->webView());
    EXPECT_TRUE(bridge->webView()->isVisible());
}

// Deleting a sync controller deletes its window object, its page bridge
// with the web view and its content-server client, and the going web view
// does not make the bridge ask for its window to be deleted.
TEST_F(SyncWindowTest, deleting_a_sync_window_deletes_its_objects_quietly)
{
    start();
    auto* sync = new DataSynchronizer(provider(), nullptr);
    QPointer<JsObject> bridge = sync->pageBridge();
    QPointer<VantorLayout::WebView> view = bridge->webView();
    QPointer<VantorLayout::Viewer> window = sync->window();
    QSignalSpy quit(sync, SIGNAL(SIGNAL_quit()));
    QSignalSpy bridgeQuit(bridge.data(), SIGNAL(SIGNAL_quit()));
    provider()->clearRequests();

    delete sync;
    EXPECT_TRUE(bridge.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(bridgeQuit.count(), 0);
    EXPECT_TRUE(provider()->requests().isEmpty());
}
