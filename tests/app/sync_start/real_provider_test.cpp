#include "Common.h"
#include "ConnectionProvider.h"
#include "SyncStartFixture.h"
#include "device.pb.h"
#include "user_database.pb.h"
#include "user_id.pb.h"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/qt/QueuedSignalSpy.h"

namespace {

const quint64 kDevice = 0x0A1B2C3Dull;

// A device's link holding its description record and its current user, as a driver thread
// publishes it; the engine owns it from then on.
void setVersion(PbVersion& version, int major, int minor, int patch)
{
    version.set_major(major);
    version.set_minor(minor);
    version.set_patch(patch);
}

fake_connection* deviceLink()
{
    data::PbDeviceInfo info;
    setVersion(*info.mutable_bootloader_version(), 2, 10, 3);
    setVersion(*info.mutable_platform_version(), 1, 0, 0);
    setVersion(*info.mutable_device_version(), 4, 2, 17);
    info.set_model_name("Kelvo A300");
    auto* link = new fake_connection("HID", "usb-1-2");
    link->add_file("/DEVICE.BPB", info.SerializeAsString());
    data::PbUserDb users;
    users.set_current_user_index(2);
    data::PbUserIdentifier user;
    user.set_master_identifier(98765432101ull);
    link->add_directory("/U");
    link->add_directory("/U/2");
    link->add_file("/U/UDB.BPB", users.SerializeAsString());
    link->add_file("/U/2/USERID.BPB", user.SerializeAsString());
    return link;
}

}  // namespace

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

    fake_connection* link = deviceLink();
    fake_driver::instance()->publish(kDevice, link);
    ASSERT_TRUE(appeared.wait(1, 20000));
    deliverQueued();
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->syncDeviceID(), kDevice);

    ASSERT_TRUE(userData.wait(1, 20000));
    deliverQueued();
    EXPECT_EQ(variable(window, "tcdeviceid"), "0A1B2C3D");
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
