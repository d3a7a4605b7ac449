#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "support/web/StandinProcess.h"
#include "support/hang_limit.hpp"

class JsObject;

// The stand-ins on this folder's ports (hosts.conf), started once for the
// suite, and a page for the bridge whose framework functions only record
// their calls (window.calls), with the reply verdict of the page's parser
// set by window.verdict (any status below 300 by default).
class DownloadsTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static StandinProcess& standins() { return *_standins; }
    // The requests the stand-ins received whose path begins with prefix.
    static QJsonArray requests(const QString& prefix);
    static void fault(const QJsonObject& spec);

    // Loads the recording page into the bridge's web view.
    void loadRecordingPage(JsObject& bridge);
    // The calls the page recorded, each as [function, arguments...].
    static QJsonArray calls(JsObject& bridge);
    // Runs the event loop until the bridge answered with SIGNAL_fileRead or
    // SIGNAL_fail, at most timeoutMs: {signal name, its three arguments}, or
    // an empty list when there was no answer.
    static QStringList waitForAnswer(JsObject& bridge, int timeoutMs = test_limits::kHangLimitMs);

private:
    static StandinProcess* _standins;
    static bool _started;
    QTemporaryDir _pages;
};
