#pragma once
#include <QString>
#include <QStringList>
#include <gmock/gmock.h>
#include <memory>

#include "VantorClientMain.h"
#include "support/app/FakeConnectionProvider.h"
#include "support/qt/LogCapture.h"

// Builds application controllers with a fake connection provider, in a
// known state of the settings: no proxy, not the first start, no stored
// language or application name. Everything the controller logs from its
// start to its end is in log. The application proxy is put back at the end.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the controller; provider() is its fake.
    VantorClientMain* start();
    void stop() { _controller.reset(); }
    VantorClientMain* controller() const { return _controller.get(); }
    FakeConnectionProvider* provider() const { return _provider; }
    QStringList messages() const { return _log ? _log->messages() : QStringList(); }
    // The messages that start with prefix.
    QStringList messagesStartingWith(const QString& prefix) const;

    // The user's settings store itself, beside the configuration's defaults.
    static void store(const QString& key, const QString& value);
    // Whether the log file's last lines are the closing footer.
    static bool endsWithFooter(const QString& logFile);
    static void forget(const QString& key);
    static QString stored(const QString& key);

    // Whether getInstance() already gave a controller while the provider was made.
    bool _publishedDuringStart = true;

private:
    std::unique_ptr<LogCapture> _log;
    std::unique_ptr<VantorClientMain> _controller;
    FakeConnectionProvider* _provider = nullptr;
};
