#pragma once
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "ConfiguredStandins.h"
#include "PageSettleWatch.h"
#include "SampleTrainingComputer.h"
#include "SyncStateWatch.h"
#include "VantorClientMain.h"
#include "sim/sim_driver.hpp"
#include "support/app/UrlRecorder.h"
#include "support/hang_limit.hpp"

class DataSynchronizer;

// The real application (controller, provider, workers, pages in QtWebKit
// offscreen) against the loopback stand-ins, with a sample training
// computer plugged in through the library's own driver of the test's
// transport. Every wait is bounded; the device outlives the application.
class WholeSyncTest : public testing::TestWithParam<sim::link_kind> {
protected:
    using State = VantorGlobals::SyncState::SyncProcessState;

    // Limits for a hang: a window's opening and a page's settling, and a
    // whole sync, which takes up to some seconds alone.
    static constexpr int kWindowMs = test_limits::kHangLimitMs;
    static constexpr int kSyncMs = 2 * test_limits::kHangLimitMs;
    static constexpr int kSettleMs = test_limits::kHangLimitMs;
    // What a picture of an error or of the offline dialog must show.
    inline static const QStringList kErrorShows = {"#index_header", "#devImg", "#pageInstrText"};
    // The time the web service gives, which the device's clock gets.
    static QString serviceTime() { return QStringLiteral("2026-03-04T05:06:07Z"); }

    void SetUp() override;
    void TearDown() override;

    // The stand-ins, with the user signed in at once; false when they did not start.
    bool startStandins(const QStringList& extra = {});
    void startApplication();
    void plug() { plug(GetParam()); }
    void plug(sim::link_kind link);
    void unplug();
    // The device's sync window, shown; null when it did not open in time.
    DataSynchronizer* waitForShownWindow();
    // The state the sync ended in (SyncDone, SyncError, ...); Idle when it
    // did not end in time.
    State waitForSyncEnd(int timeoutMs = kSyncMs);
    // The device's sync window's web view, while shown; null otherwise.
    QWidget* shownView() const;
    // Saves the device's sync window as <test>-<name>.png beside the test
    // program once its page has settled; the picture must show the elements
    // of the selectors (ScreenshotCheck). The file's path, empty when there
    // was nothing to save.
    QString screenshot(const QString& name, const QStringList& shown = {"#index_header", "#devImg"});
    // The device's files that did not reach the web service unchanged.
    QStringList filesNotUploaded() const;
    QString statesText() const;

    // Nothing is opened in a browser; what would be is recorded.
    UrlRecorder opened;
    SampleTrainingComputer sample;
    ConfiguredStandins standins;
    std::unique_ptr<VantorClientMain> controller;
    std::unique_ptr<SyncStateWatch> watch;
    bool plugged = false;
};

// The name of a transport in test names.
std::string transportName(const testing::TestParamInfo<sim::link_kind>& info);
