/*
 * Gives each sync window a BridgePage of its own and reads back the fake provider's requests for a
 * device. windowWithPage starts the fixture on first use, opens the window, drops the requests its
 * start made and then loads the page. page finds that page again by window pointer. onlyRequest
 * takes and clears every pending request, so each check sees only the requests made since the
 * previous one.
 */
#include "DeviceWindowTest.h"

#include <stdexcept>

#include "DataSynchronizer.h"
#include "JsObject.h"

DataSynchronizer* DeviceWindowTest::windowWithPage(quint64 deviceId)
{
    if (!provider())
        start();
    DataSynchronizer* window = windowFor(deviceId, deviceId);
    if (!window)
        return nullptr;
    provider()->clearRequests();  // the sync start's own
    _pages.emplace_back(window, std::make_unique<BridgePage>());
    // The entry is kept even when the load fails.
    return _pages.back().second->load(window->pageBridge()) ? window : nullptr;
}

BridgePage& DeviceWindowTest::page(DataSynchronizer* window)
{
    for (auto& entry : _pages)
        if (entry.first == window)
            return *entry.second;
    throw std::logic_error("no page for this window");
}

// Checks that the request carries the device's record first.
QVariantList DeviceWindowTest::onlyRequest(quint64 deviceId, QString* slot)
{
    const QList<FakeConnectionProvider::Request> requests = provider()->requests();
    provider()->clearRequests();
    if (requests.size() != 1) {
        QStringList names;
        for (const auto& request : requests)
            names << request.slot;
        *slot = QStringLiteral("%1 requests: %2").arg(requests.size()).arg(names.join(QLatin1Char(' ')));
        return {};
    }
    *slot = requests.first().slot;
    QVariantList arguments = requests.first().arguments;
    // A first argument that is not a device record is left in place, and the whole list is
    // returned.
    if (arguments.isEmpty() || !arguments.first().canConvert<VantorLib::TCData>())
        return arguments;
    if (arguments.first().value<VantorLib::TCData>().deviceId() != deviceId)
        *slot += QStringLiteral(" (another device's record)");
    return arguments.mid(1);
}
