#include "Common.h"
#include "Logger.h"
#include "controller_fixture.h"
#include "support/app/DescribedDeviceLink.h"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/qt/QueuedSignalSpy.h"
#include "support/thread_count.hpp"

namespace {

const quint64 kDevice = 0x0A1B2C3Dull;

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
    // A model the controller does not synchronise: no sync window is made,
    // whose web engine and network access keep threads for the life of the
    // process.
    fake_driver::instance()->publish(kDevice, describedDeviceLink("Kelvo Pro"));
    ASSERT_TRUE(appeared.wait(1));
    EXPECT_EQ(appeared.last().value(0).value<VantorLib::TCData>().deviceId(), kDevice);
    EXPECT_GT(thread_count(), threadsBefore);

    const QString logFile = VantorLib::Logger::instance()->getCurrentFile();
    controller.reset();
    EXPECT_TRUE(endsWithFooter(logFile));
    EXPECT_TRUE(wait_for_thread_count(threadsBefore)) << thread_count() << " threads, " << threadsBefore << " before";
}
