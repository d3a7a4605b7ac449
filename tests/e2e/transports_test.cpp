// The simulated training computer published through the library's own
// drivers on each transport reaches the real connection provider: it
// arrives with its link type, its files are read and written byte for byte,
// and it departs when unplugged.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>

#include "Common.h"
#include "ConnectionProvider.h"
#include "TCData.h"
#include "support/qt/QueuedSignalSpy.h"
#include "support/real_driver_transports.hpp"

namespace {

// The link type that the provider reports for a transport.
QString linkTypeName(sim::link_kind kind)
{
    // Maps each transport to the type string the provider is expected to put in TCData::type();
    // the same strings name the test instances.
    switch (kind) {
    case sim::link_kind::hid:
        return QStringLiteral("HID");
    case sim::link_kind::cdc_acm:
        return QStringLiteral("CDC_ACM");
    case sim::link_kind::tcp:
        return QStringLiteral("TCP");
    }
    // Reached only for a kind outside the three enumerators, giving an empty name.
    return QString();
}

// Every byte value, and more than fits in one frame of any transport.
QByteArray patternedBytes(int size)
{
    QByteArray bytes(size, '\0');
    // Each byte is (i*7 + i/256) & 0xFF: i=1 gives 7, i=256 gives 1793 & 0xFF = 1, so each
    // 256-byte block holds every value once and starts one step further than the block before.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

class TransportTest : public testing::TestWithParam<sim::link_kind> {
protected:
    void SetUp() override
    {
        // The transports are installed before the provider is constructed at the end of SetUp.
        real_driver_transports::install();
        VantorLib::Common::setSettingsValue(QStringLiteral("delaynew"), QStringLiteral("0"));
        data::PbDeviceInfo info;
        // The id string is the hex form of 0x0012ABCD, the value that plug() and
        // TCData::deviceId() are later expected to return.
        info.set_deviceid("0012ABCD");
        info.set_model_name("Kelvo Z910");
        device.set_device_info(info);
        provider = std::make_unique<VantorLib::ConnectionProvider>(nullptr, QDir::homePath(), 0);
    }

    void TearDown() override
    {
        // Unplugging here also covers a test that an ASSERT ended before its own unplug, and it
        // happens while the provider still exists.
        real_driver_transports::instance().unplug(device);
        provider.reset();
    }

    sim::simulated_device device;
    std::unique_ptr<VantorLib::ConnectionProvider> provider;
};

TEST_P(TransportTest, a_plugged_device_arrives_its_files_cross_unchanged_and_it_departs_when_unplugged)
{
    // All four spies listen before the device is plugged, so no signal of this test can be emitted
    // unseen.
    QueuedSignalSpy appeared(provider.get(), SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)));
    QueuedSignalSpy disappeared(provider.get(), SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)));
    QueuedSignalSpy read(provider.get(),
                         SIGNAL(SIGNAL_fileRead(VantorLib::TCData, QByteArray, VantorLib::CPStateFlags)));
    QueuedSignalSpy wrote(provider.get(), SIGNAL(SIGNAL_fileWrote(VantorLib::TCData, qint64, VantorLib::CPStateFlags)));
    ASSERT_TRUE(appeared.isValid() && disappeared.isValid() && read.isValid() && wrote.isValid());

    const QByteArray onDevice = patternedBytes(70000);
    // The file and the target directory exist before plugging, so the device offers both from its
    // first appearance.
    device.put_file("/U/0/E/EXE.BPB", onDevice.toStdString());
    device.make_directory("/U/0/S/");
    EXPECT_EQ(real_driver_transports::instance().plug(device, GetParam()), 0x0012ABCDull);
    ASSERT_TRUE(appeared.wait(1));
    // Argument 0 of SIGNAL_TCAppeared is the TCData used for every later request.
    const auto tc = appeared.last().value(0).value<VantorLib::TCData>();
    EXPECT_EQ(tc.deviceId(), 0x0012ABCDull);
    EXPECT_EQ(tc.type(), linkTypeName(GetParam()));

    QMetaObject::invokeMethod(provider.get(), "SLOT_readFile", Q_ARG(VantorLib::TCData, tc),
                              Q_ARG(QString, QStringLiteral("/U/0/E/EXE.BPB")));
    ASSERT_TRUE(read.wait(1));
    // For fileRead, argument 1 is the data and argument 2 the flags; here OK need only be among
    // the flags, while the write below must report OK alone.
    EXPECT_TRUE(read.last().value(2).value<VantorLib::CPStateFlags>().testFlag(VantorLib::OK));
    // Compared whole, without printing kilobytes of bytes on a failure.
    EXPECT_TRUE(read.last().value(1).toByteArray() == onDevice);

    const QByteArray fromHost = patternedBytes(33333);
    QMetaObject::invokeMethod(provider.get(), "SLOT_writeFile", Q_ARG(VantorLib::TCData, tc),
                              Q_ARG(QString, QStringLiteral("/U/0/S/PREFS.BPB")), Q_ARG(QByteArray, fromHost));
    ASSERT_TRUE(wrote.wait(1));
    EXPECT_EQ(wrote.last().value(2).value<VantorLib::CPStateFlags>(), VantorLib::CPStateFlags(VantorLib::OK));
    // value_or("") turns a missing file into an empty string, which fails against the 33333
    // non-empty bytes.
    EXPECT_TRUE(device.file("/U/0/S/PREFS.BPB").value_or("") == fromHost.toStdString());

    real_driver_transports::instance().unplug(device);
    ASSERT_TRUE(disappeared.wait(1));
    EXPECT_EQ(disappeared.last().value(0).value<VantorLib::TCData>().deviceId(), 0x0012ABCDull);
}

// The generator names each instance HID, CDC_ACM or TCP, all made of valid test-name characters.
INSTANTIATE_TEST_SUITE_P(EachTransport, TransportTest,
                         testing::Values(sim::link_kind::hid, sim::link_kind::cdc_acm, sim::link_kind::tcp),
                         [](const testing::TestParamInfo<sim::link_kind>& info) {
                             return linkTypeName(info.param).toStdString();
                         });

}  // namespace
