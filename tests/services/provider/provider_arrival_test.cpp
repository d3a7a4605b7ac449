// The provider's device events: arrival with its reads of the device's
// description, the record and worker it makes, idle, battery and departure
// events, and the local training computer.
#include <QElapsedTimer>
#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "kelvo/core/engine.hpp"
#include "kelvo/exceptions.hpp"
#include "services/provider/device_event_receiver.h"
#include "services/provider/provider_fixture.h"
#include "support/qt/QtPrinters.h"

using testing::ElementsAre;
using VantorLib::CPStateFlag;
using VantorLib::CPStateFlags;
using VantorLib::TCData;

namespace {

class provider_arrival_test : public ProviderFixture {
protected:
    // Counts the read operations among the calls the link records. Each comparison adds 0 or 1, so
    // a link whose first read failed and whose second read succeeded gives 2.
    static int readsOf(const fake_connection& link)
    {
        int reads = 0;
        for (op call : link.calls())
            reads += call == op::read;
        return reads;
    }
};

// Wraps a default-constructed exception of the given type in an exception_ptr. Table rows can then
// hand it to fail_next and later rethrow it to get its message.
template <class Failure>
std::exception_ptr failure()
{
    return std::make_exception_ptr(Failure());
}

// One row of the arrival table. It says what the first read throws and whether the description
// file exists. It also gives the expected outcome: the read count, how many error lines there are
// and how they begin, and the state the device is announced with.
struct ReadCase {
    const char* name;
    std::exception_ptr firstFailure;  // thrown by the first read; null: none
    bool description;                 // the device holds its description file
    // Every read the link records during the arrival, counting the failed ones.
    int reads;
    const char* errorText;  // of each error line, before the exception's message
    // Counts only the lines logged since this row's case started.
    int errorLines;
    std::optional<CPStateFlag> appearedWith;  // none: the arrival is given up
};

// Rethrows the stored failure to recover its what() text. The first error line is expected to end
// with that text.
QString messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

}  // namespace

TEST_F(provider_arrival_test, a_device_is_registered_with_its_record_and_its_events_reach_the_gui_thread)
{
    Provider& p = startProvider();
    DeviceEventReceiver receiver;
    ASSERT_TRUE(receiver.listenTo(&p));
    // QueuedSignalSpy::wait(n) waits until the count reaches n. So kept.wait(4) below waits for
    // the four events named at the end.
    QueuedSignalSpy kept(&receiver, SIGNAL(SIGNAL_kept()));
    QueuedSignalSpy idling(&p, SIGNAL(SIGNAL_TCIdling(VantorLib::TCData)));
    QueuedSignalSpy battery(&p, SIGNAL(SIGNAL_TCBatteryStatus(VantorLib::TCData,int)));
    ASSERT_TRUE(idling.isValid() && battery.isValid());

    fake_connection* link = publish();
    ASSERT_TRUE(appeared->wait());
    // The record is the first argument of the latest SIGNAL_TCAppeared.
    const TCData record = recordOf(appeared->last());
    EXPECT_EQ(record.deviceId(), kDevice);
    EXPECT_EQ(record.name(), QStringLiteral("usb-1-2"));
    EXPECT_EQ(record.model(), QStringLiteral("Elmra"));
    EXPECT_TRUE(record.isLinkValid());
    EXPECT_EQ(record.type(), QStringLiteral("HID"));
    EXPECT_EQ(record.bootloader(), QStringLiteral("2.10.3"));
    EXPECT_EQ(record.platform(), QStringLiteral("1.0.0"));
    EXPECT_EQ(record.firmware(), QStringLiteral("4.2.17"));
    EXPECT_EQ(record.color(), QStringLiteral("black"));
    EXPECT_EQ(record.design(), QStringLiteral("M"));
    EXPECT_EQ(record.tcState(), VantorLib::OK);

    // The device's own worker answers, through the chain to the provider.
    p.SLOT_getTCData(kDevice);
    ASSERT_TRUE(answered->wait());
    EXPECT_EQ(flagsOf(answered->last()), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(recordOf(answered->last()).model(), QStringLiteral("Elmra"));

    // Each event has a library thread of its own: one after the other.
    kelvo::core::engine::idling(kDevice);
    ASSERT_TRUE(idling.wait());
    kelvo::core::engine::battery_status_change(kDevice, 55, true);
    ASSERT_TRUE(battery.wait());
    // Withdrawing the link ends the device's session. The departure record still carries the
    // firmware read at arrival.
    withdraw(link);
    ASSERT_TRUE(disappeared->wait());
    EXPECT_EQ(recordOf(disappeared->last()).firmware(), QStringLiteral("4.2.17"));
    // After the departure, the registry holds no worker for the device.
    EXPECT_EQ(workerOf(), nullptr);

    ASSERT_TRUE(kept.wait(4));
    QStringList names;
    for (const DeviceEventReceiver::Event& event : receiver.events) {
        names.append(event.name);
        // Every event must reach the receiver on the test's own thread, even though the library
        // raises each event on a thread of its own.
        EXPECT_EQ(event.thread, QThread::currentThread()) << event.name.toStdString();
        EXPECT_EQ(event.record.deviceId(), kDevice);
    }
    EXPECT_THAT(names, ElementsAre("appeared", "idling", "battery", "disappeared"));
    // Index 2 is the battery event, which carries the charge of 55 passed above.
    EXPECT_EQ(receiver.events.value(2).charge, 55);
}

TEST_F(provider_arrival_test, failed_reads_of_the_description_are_retried_or_end_the_arrival_by_their_kind)
{
    using VantorLib::OK;
    using VantorLib::TC_NOT_FOUND;
    // Rows with a state expect a retry: one failed read, then a successful one, giving 2 reads and
    // 1 error line. "never readable" has no description file, so all 21 reads fail and each logs a
    // line, and the device still appears with TC_NOT_FOUND. Rows with nullopt read once and give
    // the arrival up.
    const std::vector<ReadCase> cases{
        {"read at once", nullptr, true, 1, "", 0, OK},
        {"try again", failure<kelvo::try_again>(), true, 2, "Try again exception thrown. Message: ", 1, OK},
        {"bad data", failure<kelvo::bad_data>(), true, 2, "Bad data exception thrown. Message: ", 1, OK},
        {"no such file", failure<kelvo::no_such_file_or_directory>(), true, 2,
         "No such file or directory exception thrown. Message: ", 1, OK},
        {"unidentified device error", failure<kelvo::unidentified_device_error>(), true, 2,
         "Unidentified device error exception thrown. Message: ", 1, OK},
        {"another library exception", failure<kelvo::operation_timed_out>(), true, 2,
         "Kelvo exception thrown. Message: ", 1, OK},
        {"a standard exception", std::make_exception_ptr(std::runtime_error("disk on fire")), true, 2,
         "Std exception thrown. Message: ", 1, OK},
        {"never readable", nullptr, false, 21, "No such file or directory exception thrown. Message: ", 21,
         TC_NOT_FOUND},
        {"wait for idling", failure<kelvo::wait_for_idling>(), true, 1, "Wait for idling exception thrown. Message: ",
         1, std::nullopt},
        {"device busy", failure<kelvo::device_busy>(), true, 1, "Device busy exception thrown. Message: ", 1,
         std::nullopt},
        {"system busy", failure<kelvo::system_busy>(), true, 1, "System busy exception thrown. Message: ", 1,
         std::nullopt},
        {"session expired", failure<kelvo::session_expired>(), true, 1, "Session expired exception thrown. Message: ",
         1, std::nullopt},
        {"link lost", failure<kelvo::link_lost>(), true, 1, "Link lost exception thrown. Message: ", 1,
         std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps lines from earlier cases, so counting starts here.
        const int logFrom = log.lines().size();
        Provider& p = startProvider();
        // The "never readable" row builds a link without /DEVICE.BPB.
        fake_connection* link = newLink(c.description);
        if (c.firstFailure)
            link->fail_next(op::read, c.firstFailure);
        publish(link);

        if (c.appearedWith) {
            ASSERT_TRUE(appeared->wait());
            const TCData record = recordOf(appeared->last());
            EXPECT_EQ(record.tcState(), *c.appearedWith);
            EXPECT_EQ(record.name(), QStringLiteral("usb-1-2"));
            EXPECT_EQ(record.type(), QStringLiteral("HID"));
            // Model and bootloader come only from a successful description read, so they are empty
            // exactly when the state is not OK. Name and type come from the link and are always
            // set.
            EXPECT_EQ(record.model().isEmpty(), *c.appearedWith != OK);
            EXPECT_EQ(record.bootloader().isEmpty(), *c.appearedWith != OK);
        } else {
            // With no appearance to wait for, the case waits for the error line that ends the
            // arrival.
            ASSERT_TRUE(waitForErrorLine(logFrom));
            // Given up: the device has no worker.
            p.SLOT_getTCData(kDevice);
            ASSERT_TRUE(answered->wait());
            EXPECT_EQ(flagsOf(answered->last()), CPStateFlags(TC_NOT_FOUND));
            EXPECT_EQ(appeared->count(), 0);
        }
        EXPECT_EQ(readsOf(*link), c.reads);
        const QStringList errors = errorLines(logFrom);
        EXPECT_EQ(errors.size(), c.errorLines);
        for (const QString& line : errors) {
            EXPECT_TRUE(line.startsWith(QStringLiteral(" ERROR: ") + QLatin1String(c.errorText)))
                << line.toStdString();
        }
        // Only rows with a first failure can check the exact first line: the prefix plus that
        // failure's own message, e.g. "Std exception thrown. Message: disk on fire".
        if (c.firstFailure && !errors.isEmpty()) {
            EXPECT_EQ(errors.first(), QStringLiteral(" ERROR: ") + c.errorText + messageOf(c.firstFailure));
        }
        // Deleting the provider here lets the next case start a fresh one. TearDown's later reset
        // of the null pointer does nothing.
        stopProvider();
    }
}

TEST_F(provider_arrival_test, the_pause_follows_each_failed_read)
{
    // The argument is the pause in ms after each failed read. A single try_again therefore delays
    // the appearance by at least 60 ms.
    startProvider(60);
    fake_connection* link = newLink();
    link->fail_next(op::read, failure<kelvo::try_again>());
    QElapsedTimer clock;
    clock.start();
    publish(link);
    ASSERT_TRUE(appeared->wait());
    EXPECT_GE(clock.elapsed(), 60);
}

TEST_F(provider_arrival_test, a_second_local_training_computer_replaces_the_first)
{
    Provider& p = startProvider();
    DeviceEventReceiver receiver;
    ASSERT_TRUE(receiver.listenTo(&p));
    QueuedSignalSpy kept(&receiver, SIGNAL(SIGNAL_kept()));

    p.SLOT_createLocalTC(QStringLiteral("/data/first"));
    p.SLOT_createLocalTC(QStringLiteral("/data/second"));
    // Three events are expected: the first local device appears, the second request makes it
    // disappear, and the second device appears.
    ASSERT_TRUE(kept.wait(3));
    QStringList seen;
    for (const DeviceEventReceiver::Event& event : receiver.events)
        seen.append(event.name + QLatin1Char(' ') + event.record.name());
    // The departure's record has an empty name, hence the trailing space in "disappeared ".
    EXPECT_THAT(seen, ElementsAre("appeared /data/first", "disappeared ", "appeared /data/second"));
    const TCData local = receiver.events.last().record;
    EXPECT_EQ(local.deviceId(), VantorLib::LOCAL_DEVICE_DEVICEID);
    EXPECT_EQ(local.model(), QStringLiteral("LocalTC"));
    EXPECT_EQ(local.type(), QStringLiteral("Local"));
    EXPECT_TRUE(local.isLinkValid());
    // The announced local record has the state TC_NOT_FOUND even though its link is valid. The
    // worker's later answer reports OK.
    EXPECT_EQ(local.tcState(), VantorLib::TC_NOT_FOUND);

    // Requests for the local device reach the second worker.
    p.SLOT_getTCData(VantorLib::LOCAL_DEVICE_DEVICEID);
    ASSERT_TRUE(answered->wait());
    EXPECT_EQ(recordOf(answered->last()).name(), QStringLiteral("/data/second"));
    EXPECT_EQ(flagsOf(answered->last()), CPStateFlags(VantorLib::OK));

    // The log names the local device by its numeric id, so the expected lines are built from
    // LOCAL_DEVICE_DEVICEID.
    const QString id = QString::number(VantorLib::LOCAL_DEVICE_DEVICEID);
    EXPECT_THAT(log.messages(), testing::IsSupersetOf({QStringLiteral("Tc appeared: ") + id,
                                                       QStringLiteral("Tc disappeared: ") + id}));
}
