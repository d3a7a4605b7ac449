#pragma once
#include <QString>
#include <QStringList>
#include <gmock/gmock.h>
#include <memory>

#include "TCData.h"
#include "VantorClientMain.h"
#include "support/app/FakeConnectionProvider.h"
#include "support/qt/LogCapture.h"

class DataSynchronizer;

// An application controller with a fake connection provider (or the
// provider a test makes), with no proxy and past its first start, and the
// log captured from its start to its end.
class SyncWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller with a fake provider; provider() is that fake.
    VantorClientMain* start();
    // The controller with the provider that factory makes.
    VantorClientMain* start(const ConnectionProviderFactory& factory);

    VantorClientMain* controller() const { return _controller.get(); }
    FakeConnectionProvider* provider() const { return _provider; }
    QStringList messages() const { return _log ? _log->messages() : QStringList(); }
    int linesContaining(const QString& text) const { return messages().filter(text).size(); }

    // A sync window filed under key that holds the record of deviceId.
    DataSynchronizer* windowFor(quint64 key, quint64 deviceId);

    static VantorLib::TCData device(quint64 deviceId);
    // The settings store's own value (no configuration default).
    static QString stored(const QString& key);
    static void forget(const QString& key);

private:
    std::unique_ptr<LogCapture> _log;
    std::unique_ptr<VantorClientMain> _controller;
    FakeConnectionProvider* _provider = nullptr;
};
