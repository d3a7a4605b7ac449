// The record an arriving device is registered with, from its session and
// the description read from it.
#include <gmock/gmock.h>

#include "ArrivalRecord.h"
#include "kelvo/core/session.hpp"
#include "kelvo/device_info.hpp"
#include "support/fake_connection.hpp"
#include "support/qt/QtPrinters.h"
#include "support/stub_session.hpp"

using VantorLib::ArrivalRecord;
using VantorLib::TCData;

namespace {

const kelvo::device_info kDescription("Elmra", kelvo::version(2, 10, 3), kelvo::version(1, 0, 0),
                                      kelvo::version(4, 2, 17), "black", "M");

}  // namespace

TEST(arrival_record_test, a_session_without_active_link_gives_an_invalid_link_and_keeps_the_description)
{
    // The stub session has no active link, so name and type stay empty. Model and firmware come
    // from the description, and the state comes from the argument.
    stub_session session;
    const TCData record = ArrivalRecord::build(session, kDescription, VantorLib::OK);
    EXPECT_FALSE(record.isLinkValid());
    EXPECT_TRUE(record.name().isEmpty());
    EXPECT_TRUE(record.type().isEmpty());
    EXPECT_EQ(record.model(), QStringLiteral("Elmra"));
    EXPECT_EQ(record.firmware(), QStringLiteral("4.2.17"));
    EXPECT_EQ(record.tcState(), VantorLib::OK);
}

TEST(arrival_record_test, versions_the_description_leaves_out_give_empty_texts)
{
    fake_connection link("CDC_ACM", "ttyACM0");
    // Device id 0x99 with one link added. The record's name and type come from that link.
    kelvo::core::session session(0x99);
    session.add(&link, true);
    kelvo::device_info info;
    info.model("Elmra");
    // An undefined patch number gives an empty firmware text, not "4.2". The bootloader is never
    // set, so it is also empty.
    info.firmware(kelvo::version(4, 2, kelvo::version::undefined()));

    const TCData record = ArrivalRecord::build(session, info, VantorLib::OK);
    EXPECT_EQ(record.deviceId(), 0x99u);
    EXPECT_EQ(record.name(), QStringLiteral("ttyACM0"));
    EXPECT_EQ(record.type(), QStringLiteral("CDC_ACM"));
    EXPECT_TRUE(record.isLinkValid());
    EXPECT_EQ(record.bootloader(), QString());
    EXPECT_EQ(record.firmware(), QString());
}
