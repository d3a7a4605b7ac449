#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <QWebSettings>

#include "Common.h"
#include "ConnectionProvider.h"
#include "SyncStartFixture.h"
#include "WebView.h"
#include "kelvo/disk_full.hpp"
#include "services/zip_fixture.h"
#include "support/app/DescribedDeviceLink.h"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/qt/QueuedSignalSpy.h"
#include "support/web/PageServer.h"
#include "support/hang_limit.hpp"

namespace {

// The application on the real connection provider, whose devices come from
// the fake driver and are read at once.
class RealProviderTest : public SyncStartFixture {
protected:
    void startOnRealProvider()
    {
        install_fake_drivers();
        VantorLib::Common::setSettingsValue("delaynew", "0");
        start([](QObject* parent, const QString& root) -> QObject* {
            return new VantorLib::ConnectionProvider(parent, root, 0);
        });
    }
};

// The language pack of the content server, stored at path: its SYS folder
// holds the device's language files.
bool writeLanguagePack(const QString& path)
{
    return makeZip(path, {{"SYS/", ""}, {"SYS/LANG/", ""}, {"SYS/LANG/EN.LNG", "english"},
                          {"SYS/LANG/FI.LNG", "suomi"}});
}

}  // namespace

// The whole arrival path through the real connection provider over a fake
// driver: the device's arrival opens its window, whose user-data request
// the device's worker answers, so that the page's session holds the device;
// when the device goes, the window stays as the window without a device
// and the session is emptied.
TEST_F(RealProviderTest, a_device_on_the_real_provider_opens_its_window_and_fills_the_session)
{
    startOnRealProvider();
    QObject* provider = controller()->provider();
    QueuedSignalSpy appeared(provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)));
    QueuedSignalSpy userData(
        provider, SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)));
    QueuedSignalSpy gone(provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    ASSERT_TRUE(appeared.isValid() && userData.isValid() && gone.isValid());

    fake_connection* link = describedDeviceLink("Kelvo A300");
    addCurrentUser(*link, 98765432101ull);
    fake_driver::instance()->publish(kDevice, link);
    ASSERT_TRUE(appeared.wait(1));
    deliverQueued();
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->syncDeviceID(), kDevice);

    ASSERT_TRUE(userData.wait(1));
    deliverQueued();
    EXPECT_EQ(variable(window, "tcdeviceid"), kDeviceHex);
    EXPECT_EQ(variable(window, "tcfullmodel"), "Kelvo A300");
    EXPECT_EQ(variable(window, "tctype"), "HID");
    EXPECT_EQ(variable(window, "currentuserid"), "2");
    EXPECT_EQ(variable(window, "currentmasterid"), "98765432101");
    EXPECT_EQ(linesContaining("Userdata get ok."), 1);

    fake_driver::instance()->withdraw(kDevice, link);
    ASSERT_TRUE(gone.wait(1));
    deliverQueued();
    EXPECT_EQ(controller()->syncWindows().value(0), window);
    EXPECT_EQ(variable(window, "tcdeviceid"), QString());
}

// The language restore after a factory reset, through the real bridge,
// provider and worker: the pack the page read into the bridge's buffer is
// unpacked and its SYS folder lands in the device's "/SYS". The page hears
// "OK" only once the files are on the device, and the device's own failure
// when a write fails (the settings page shows each as it is).
TEST_F(RealProviderTest, the_language_restore_lands_on_the_device_and_the_page_hears_its_real_outcome)
{
    startOnRealProvider();
    QObject* provider = controller()->provider();
    QueuedSignalSpy appeared(provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)));
    QueuedSignalSpy userData(
        provider, SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)));
    ASSERT_TRUE(appeared.isValid() && userData.isValid());
    fake_connection* link = describedDeviceLink("Kelvo A300");
    addCurrentUser(*link, 98765432101ull);
    link->add_directory("/SYS");
    fake_driver::instance()->publish(kDevice, link);
    ASSERT_TRUE(appeared.wait(1));
    deliverQueued();
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    ASSERT_NE(window, nullptr);
    JsObject* bridge = window->pageBridge();
    // The test plays the settings page's part: the built-in pages' scripts
    // stay out of the bridge's transfers.
    bridge->webView()->settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    ASSERT_TRUE(userData.wait(1));
    deliverQueued();
    ASSERT_EQ(variable(window, "tcdeviceid"), kDeviceHex);

    QTemporaryDir dir;
    QFile pack(dir.filePath("langs.zip"));
    ASSERT_TRUE(writeLanguagePack(pack.fileName()) && pack.open(QIODevice::ReadOnly));
    PageServer contentServer;
    contentServer.addPage("/sync/langs.zip", pack.readAll());
    // The pack is in the buffer once the read is answered (with its scripts
    // off, the page cannot judge the reply: the bridge answers with a failure).
    QEventLoop answered;
    QObject::connect(bridge, &JsObject::SIGNAL_fileRead, &answered, &QEventLoop::quit);
    QObject::connect(bridge, &JsObject::SIGNAL_fail, &answered, &QEventLoop::quit);
    QTimer::singleShot(test_limits::kHangLimitMs, &answered, [&answered] { answered.exit(1); });
    bridge->SLOT_readBinaryFromRemote(contentServer.url("/sync/langs.zip").toString(), "GET",
                                      "application/x-zip-file", true, "false");
    ASSERT_EQ(answered.exec(), 0);

    // [the device's write of EN.LNG fails, the answer to the page]
    const std::vector<std::pair<bool, QString>> rows = {{true, "DISK_FULL"}, {false, "OK"}};
    for (const auto& [failing, answer] : rows) {
        SCOPED_TRACE(answer.toStdString());
        if (failing)
            link->fail_next_at(fake_connection::operation::write, "/SYS/LANG/EN.LNG",
                               std::make_exception_ptr(kelvo::disk_full()));
        QueuedSignalSpy copied(bridge, SIGNAL(SIGNAL_firmwareDataCopied(QString)));
        ASSERT_TRUE(QMetaObject::invokeMethod(bridge, "SLOT_copyLangsToLocal", Q_ARG(QString, "langs.zip")));
        ASSERT_TRUE(copied.wait(1));
        EXPECT_EQ(copied.last().value(0).toString(), answer);
        EXPECT_EQ(link->has_file("/SYS/LANG/EN.LNG"), !failing);
        if (!failing) {
            EXPECT_EQ(link->file("/SYS/LANG/EN.LNG"), "english");
            EXPECT_EQ(link->file("/SYS/LANG/FI.LNG"), "suomi");
        }
    }
    EXPECT_EQ(linesContaining("Refused firmware data path"), 0);
}
