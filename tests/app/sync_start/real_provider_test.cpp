#include "Common.h"
#include "ConnectionProvider.h"
#include "SyncStartFixture.h"
#include "support/app/DescribedDeviceLink.h"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/qt/QueuedSignalSpy.h"

// The whole arrival path through the real connection provider over a fake
// driver: the device's arrival opens its window, whose user-data request
// the device's worker answers, so that the page's session holds the device;
// when the device goes, the window stays as the window without a device
// and the session is emptied.
TEST_F(SyncStartFixture, a_device_on_the_real_provider_opens_its_window_and_fills_the_session)
{
    install_fake_drivers();
    VantorLib::Common::setSettingsValue("delaynew", "0");
    start([](QObject* parent, const QString& root) -> QObject* {
        return new VantorLib::ConnectionProvider(parent, root, 0);
    });
    QObject* provider = controller()->provider();
    QueuedSignalSpy appeared(provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)));
    QueuedSignalSpy userData(
        provider, SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)));
    QueuedSignalSpy gone(provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    ASSERT_TRUE(appeared.isValid() && userData.isValid() && gone.isValid());

    fake_connection* link = describedDeviceLink("Kelvo A300");
    addCurrentUser(*link, 98765432101ull);
    fake_driver::instance()->publish(kDevice, link);
    ASSERT_TRUE(appeared.wait(1, 20000));
    deliverQueued();
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->syncDeviceID(), kDevice);

    ASSERT_TRUE(userData.wait(1, 20000));
    deliverQueued();
    EXPECT_EQ(variable(window, "tcdeviceid"), kDeviceHex);
    EXPECT_EQ(variable(window, "tcfullmodel"), "Kelvo A300");
    EXPECT_EQ(variable(window, "tctype"), "HID");
    EXPECT_EQ(variable(window, "currentuserid"), "2");
    EXPECT_EQ(variable(window, "currentmasterid"), "98765432101");
    EXPECT_EQ(linesContaining("Userdata get ok."), 1);

    fake_driver::instance()->withdraw(kDevice, link);
    ASSERT_TRUE(gone.wait(1, 20000));
    deliverQueued();
    EXPECT_EQ(controller()->syncWindows().value(0), window);
    EXPECT_EQ(variable(window, "tcdeviceid"), QString());
}
