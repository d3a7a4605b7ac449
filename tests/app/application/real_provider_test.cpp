#include "Common.h"
#include "Logger.h"
#include "controller_fixture.h"
#include "device.pb.h"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/qt/QueuedSignalSpy.h"
#include "support/thread_count.hpp"

namespace {

const quint64 kDevice = 0x0A1B2C3Dull;

void setVersion(PbVersion& version, int major, int minor, int patch)
{
    version.set_major(major);
    version.set_minor(minor);
    version.set_patch(patch);
}

// A device's link holding its description record, as a driver thread
// publishes it; the engine owns it from then on.
fake_connection* deviceLink()
{
    data::PbDeviceInfo info;
    setVersion(*info.mutable_bootloader_version(), 2, 10, 3);
    setVersion(*info.mutable_platform_version(), 1, 0, 0);
    setVersion(*info.mutable_device_version(), 4, 2, 17);
    info.set_model_name("Kelvo Z910");
    auto* link = new fake_connection("HID", "usb-1-2");
    link->add_file("/DEVICE.BPB", info.SerializeAsString());
    return link;
}

}  // namespace

// The controller with the real provider, over fake drivers (no real driver
// starts): a device arrives and gets its worker thread; the shut-down
// stops every thread the provider and the device library started before
// the log is closed with its footer.
TEST_F(ControllerTest, real_provider_shuts_down_with_every_thread_before_the_log_footer)
{
    install_fake_drivers();
    store("delaynew", "0");
    // The script engine that reads translation files keeps a thread of its
    // own for the life of the process: start it before counting.
    VantorLib::Common::parseJSONFile(QStringLiteral(":/resources/tr/translations_en.json"));
    const std::size_t threadsBefore = thread_count();

    auto controller = std::make_unique<VantorClientMain>();
    QueuedSignalSpy appeared(controller->provider(), SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)));
    ASSERT_TRUE(appeared.isValid());
    fake_driver::instance()->publish(kDevice, deviceLink());
    ASSERT_TRUE(appeared.wait(1, 10000));
    EXPECT_EQ(appeared.last().value(0).value<VantorLib::TCData>().deviceId(), kDevice);
    EXPECT_GT(thread_count(), threadsBefore);

    const QString logFile = VantorLib::Logger::instance()->getCurrentFile();
    controller.reset();
    EXPECT_TRUE(endsWithFooter(logFile));
    EXPECT_TRUE(wait_for_thread_count(threadsBefore)) << thread_count() << " threads, " << threadsBefore << " before";
}
