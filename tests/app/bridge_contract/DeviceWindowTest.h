#pragma once
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

#include "BridgePage.h"
#include "SyncWindowTest.h"

class DataSynchronizer;

// Sync windows of the application controller with the fake provider, each
// with the recording page in its bridge's web view.
class DeviceWindowTest : public SyncWindowTest {
protected:
    // A window with a page for deviceId (registered with the fake: its
    // requests wait for the test); nullptr when the page did not load.
    DataSynchronizer* windowWithPage(quint64 deviceId);
    BridgePage& page(DataSynchronizer* window);

    // The arguments after the record of the fake's one request since the
    // last call, its slot in slot; when there was not exactly one request,
    // slot names them all. Forgets the requests.
    QVariantList onlyRequest(quint64 deviceId, QString* slot);

private:
    std::vector<std::pair<DataSynchronizer*, std::unique_ptr<BridgePage>>> _pages;
};
