// The device clocks, the battery, sync start and stop and the challenge
// token: what reaches the device (protoc reads it), the answers and their
// cause-only flags, and no secret in the log.
#include "services/worker/operation_fixture.h"
#include "support/qt/SecretScan.h"

using testing::ElementsAre;
using VantorLib::CPStateFlags;

namespace {

// The answering signals: the tests read the TCData at index 0, the payload after it and the
// CPStateFlags last.
#define TIMES_SET SIGNAL(SIGNAL_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags))
#define TIMES_GET SIGNAL(SIGNAL_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags))
#define BATTERY_RECEIVED SIGNAL(SIGNAL_batteryStatusReceived(VantorLib::TCData,int,VantorLib::CPStateFlags))
#define TOKEN_RECEIVED SIGNAL(SIGNAL_challengeTokenReceived(VantorLib::TCData,QString,VantorLib::CPStateFlags))

// Query and notification ids of the device protocol.
enum : int {
    // Query ids and notification ids are separate numberings. That is why kStartSync and kStopSync
    // reuse 0 and 1 beside the time queries; sentOf(op::query) and sentOf(op::advertise) keep them
    // apart.
    kSetSystemTime = 1,
    kGetSystemTime = 2,
    kSetLocalTime = 3,
    kGetLocalTime = 4,
    kChallengeToken = 6,
    kBattery = 8,
    kStartSync = 0,
    kStopSync = 1,
};

// Thirty-two hexadecimal characters, the only length the token slot accepts: 31, 33 and 0
// characters are refused below.
const QByteArray kNonce("00112233445566778899aabbccddeeff");
// The battery slot logs this line both when the device answers and on a local worker, so the tests
// compare it exactly.
const QString kBatteryLine = QStringLiteral("Get battery status for deviceid: 12AB34CD");

class worker_clock_and_sync_test : public OperationFixture {
protected:
    // Every test starts with a worker on the scripted link; tests that need a local worker call
    // startLocalWorker on top of it.
    worker_clock_and_sync_test() { startWorker(); }

    // Sets both clocks in one slot call and keeps only the flags, which are the second argument of
    // the times-set signal.
    CPStateFlags setTimes(const QDateTime& system, bool trusted, const QDateTime& local, int timezone)
    {
        return flagsAt(answerOf(TIMES_SET, [&] { worker->SLOT_setTCTimes(request, system, trusted, local, timezone); }),
                       1);
    }
    // The answer holds the system time at index 1, the local time at 2 and the flags at 3.
    QVariantList getTimes()
    {
        return answerOf(TIMES_GET, [&] { worker->SLOT_getTCTimes(request); });
    }
    QVariantList battery()
    {
        return answerOf(BATTERY_RECEIVED, [&] { worker->SLOT_readBatteryStatus(request); });
    }
    QVariantList token(uint userId, const QByteArray& nonce)
    {
        return answerOf(TOKEN_RECEIVED, [&] { worker->SLOT_generateChallengeToken(request, userId, nonce); });
    }

    // Scripts the device's next answer to one query, encoding the text-format message with protoc
    // so the worker parses real bytes.
    void reply(int query, const char* message, const std::string& text)
    {
        link.script_query(query, 0, encoded("kftp_response.proto", message, text));
    }

    // Decodes the first sent query with this id back to text. The "(not sent)" value makes a
    // missing query fail the comparison with a readable value.
    std::string sentParameters(int query, const char* message)
    {
        for (const auto& sent : sentOf(op::query)) {
            if (sent.id == query)
                return decoded("kftp_request.proto", message, sent.bytes);
        }
        return "(not sent)";
    }

    // A fixed time for tests where only the flags, the log or the call count matter.
    const QDateTime anyTime{QDate(2020, 1, 2), QTime(3, 4, 5)};
};

// 2016-03-05 09:07:03.045 in UTC fields, shown as 11:07 two hours east.
const QDate kDate(2016, 3, 5);
const QTime kSystem(9, 7, 3, 45);
const QTime kLocal(11, 7, 3, 45);

}  // namespace

TEST_F(worker_clock_and_sync_test, set_times_sends_both_clocks_as_their_fields_stand)
{
    // The local value carries an offset of its own: its fields go unchanged.
    EXPECT_EQ(setTimes(QDateTime(kDate, kSystem, Qt::UTC), true, QDateTime(kDate, kLocal, Qt::OffsetFromUTC, -3600),
                       120),
              CPStateFlags(VantorLib::OK));
    // The log prints date and time fields without zero padding: 09:07:03.045 becomes 9:7:3.45, and
    // trusted prints as 1.
    EXPECT_THAT(log.messages(),
                ElementsAre(QStringLiteral("Set system datetime to: 5.3.2016 9:7:3.45, trusted: 1"),
                            QStringLiteral("Set local datetime to: 5.3.2016 11:7:3.45, timezone: 120")));
    EXPECT_EQ(sentParameters(kSetSystemTime, "protocol.PbKFtpSetSystemTimeParams"),
              "date { year: 2016 month: 3 day: 5 } time { hour: 9 minute: 7 seconds: 3 millis: 45 } trusted: true");
    // tz_offset carries the timezone argument as given, 120. It is not derived from the local
    // QDateTime's own -3600 second offset.
    EXPECT_EQ(sentParameters(kSetLocalTime, "protocol.PbKFtpSetLocalTimeParams"),
              "date { year: 2016 month: 3 day: 5 } time { hour: 11 minute: 7 seconds: 3 millis: 45 } tz_offset: 120");
    const auto queries = sentOf(op::query);
    ASSERT_EQ(queries.size(), 2u);
    // Exactly two queries, system first, so the local clock is only set after the system clock.
    EXPECT_EQ(queries[0].id, kSetSystemTime);
}

TEST_F(worker_clock_and_sync_test, a_failed_system_time_leaves_the_local_time_alone)
{
    // The failure is armed for the first query only, so any further query the slot sent would
    // succeed and show up in the count.
    link.fail_next(op::query, failure<kelvo::invalid_parameter>("time"));
    // invalid_parameter answers 0xA000 here, the same bits as in the outcome table below.
    EXPECT_EQ(setTimes(anyTime, false, anyTime, 0), flags(0xA000));
    EXPECT_EQ(sentOf(op::query).size(), 1u);
    EXPECT_EQ(log.messages().filter(QStringLiteral("Set local datetime")).size(), 0);
    // The system line is logged before the query is sent, so it appears although the query fails;
    // anyTime's zero milliseconds print as 0.
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Set system datetime to: 2.1.2020 3:4:5.0, trusted: 0"));
}

TEST_F(worker_clock_and_sync_test, get_times_copies_the_device_fields_without_converting)
{
    // Both answers are scripted before the call: system time, then local time.
    reply(kGetSystemTime, "protocol.PbKFtpGetSystemTimeResult",
          "date { year: 2016 month: 3 day: 5 } time { hour: 9 minute: 7 seconds: 3 millis: 45 } trusted: false");
    reply(kGetLocalTime, "protocol.PbKFtpGetLocalTimeResult",
          "date { year: 2016 month: 3 day: 5 } time { hour: 11 minute: 7 seconds: 3 millis: 45 } tz_offset: 120");
    const QVariantList answer = getTimes();
    const QDateTime system = answer.value(1).toDateTime();
    const QDateTime local = answer.value(2).toDateTime();
    EXPECT_EQ(system.date(), kDate);
    EXPECT_EQ(system.time(), kSystem);
    // The device fields are put into a QDateTime with the local time spec, not UTC and not the
    // device's tz_offset, so the local value still reads 11:07.
    EXPECT_EQ(system.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.time(), kLocal);
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(flagsAt(answer, 3), CPStateFlags(VantorLib::OK));
    // A successful read writes nothing to the log.
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(worker_clock_and_sync_test, get_times_keeps_the_system_time_when_the_local_time_fails)
{
    reply(kGetSystemTime, "protocol.PbKFtpGetSystemTimeResult",
          "date { year: 2016 month: 13 day: 5 } time { hour: 9 minute: 7 seconds: 3 } trusted: true");
    // This answer is not accepted as a local-time result, so the local read fails.
    link.script_query(kGetLocalTime, 0, "\xff");
    QVariantList answer = getTimes();
    EXPECT_FALSE(answer.value(1).toDateTime().isValid());  // month 13
    // The failed local read is the one named in the flags: 0x2.
    EXPECT_EQ(flagsAt(answer, 3), flags(0x2));

    reply(kGetSystemTime, "protocol.PbKFtpGetSystemTimeResult",
          "date { year: 2016 month: 3 day: 5 } time { hour: 9 minute: 7 seconds: 3 millis: 45 } trusted: true");
    link.script_query(kGetLocalTime, 0, "\xff");
    answer = getTimes();
    // With a valid system answer, that value survives the local failure; only index 2 is invalid,
    // and the flags still report 0x2.
    EXPECT_EQ(answer.value(1).toDateTime(), QDateTime(kDate, kSystem));
    EXPECT_FALSE(answer.value(2).toDateTime().isValid());
    EXPECT_EQ(flagsAt(answer, 3), flags(0x2));
}

TEST_F(worker_clock_and_sync_test, battery_answers_the_charge)
{
    reply(kBattery, "protocol.PbKFtpBatteryStatusResult", "battery_status: 87 charging: true");
    const QVariantList answer = battery();
    // Only battery_status reaches the signal; the charging field has no place in the answer.
    EXPECT_EQ(answer.value(1).toInt(), 87);
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(log.messages(), QStringList{kBatteryLine});
}

TEST_F(worker_clock_and_sync_test, clock_and_battery_failures_answer_cause_bits)
{
    using namespace kelvo;
    // Each row pairs a thrown failure with the flags the slot must answer. link_lost and
    // session_expired share 0x800, while file errors, disk_full and a plain std exception all fall
    // back to 0x2.
    const std::vector<Outcome> rows{
        {"try_again", failure<try_again>(), 0x100000},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200000},
        {"device_busy", failure<device_busy>(), 0x40000},
        {"system_busy", failure<system_busy>(), 0x80000},
        {"invalid_parameter", failure<invalid_parameter>("time"), 0xA000},
        {"not_implemented", failure<not_implemented>(), 0x4002},
        {"operation_canceled", failure<operation_canceled>(), 0x6},
        {"session_expired", failure<session_expired>(), 0x800},
        {"link_lost", failure<link_lost>(), 0x800},
        {"checksum_failure", failure<checksum_failure>(), 0x8000010},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/"), 0x2},
        {"disk_full", failure<disk_full>(), 0x2},
        {"standard exception", std::make_exception_ptr(std::runtime_error("clock on fire")), 0x2},
    };
    // The same table holds for setting, getting and the battery, so the three slots map exceptions
    // identically.
    expectOutcomes(op::query, rows, [&] { return setTimes(anyTime, true, anyTime, 60); });
    expectOutcomes(op::query, rows, [&] { return flagsAt(getTimes(), 3); });
    expectOutcomes(op::query, rows, [&] {
        const QVariantList answer = battery();
        // A failed battery read answers -1 as the charge.
        EXPECT_EQ(answer.value(1).toInt(), -1);
        return flagsAt(answer, 2);
    });
}

TEST_F(worker_clock_and_sync_test, busy_departed_and_local_clock_requests)
{
    struct Case {
        const char* slot;
        std::function<CPStateFlags()> run;
    };
    const Case cases[] = {
        {"setTCTimes", [&] { return setTimes(anyTime, true, anyTime, 60); }},
        {"getTCTimes", [&] { return flagsAt(getTimes(), 3); }},
        {"readBatteryStatus", [&] { return flagsAt(battery(), 2); }},
    };
    {
        // While another holder keeps the session, each slot answers the system-busy bit 0x80000.
        SessionHolder other(session);
        ASSERT_TRUE(other.holding());
        for (const Case& c : cases)
            EXPECT_EQ(c.run(), flags(0x80000)) << c.slot;
    }
    // After nullify, each slot answers 0x800, the same bit that link_lost gives.
    worker->getSession()->nullify();
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), flags(0x800)) << c.slot;
    // Neither the busy nor the departed cases sent anything over the link.
    EXPECT_TRUE(link.calls().empty());

    // No bit at all, neither success nor failure.
    startLocalWorker(QStringLiteral("/nowhere"));
    // Counting first limits the comparison to lines the local worker writes.
    const int before = log.messages().size();
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), flags(0)) << c.slot;
    // A local worker answers invalid times and a charge of -1.
    const QVariantList times = getTimes();
    EXPECT_FALSE(times.value(1).toDateTime().isValid());
    EXPECT_FALSE(times.value(2).toDateTime().isValid());
    EXPECT_EQ(battery().value(1).toInt(), -1);
    // Only the battery slot logs, once per call: once in the loop and once for the extra battery()
    // call.
    EXPECT_EQ(messagesSince(before), (QStringList{kBatteryLine, kBatteryLine}));
}

TEST_F(worker_clock_and_sync_test, sync_start_and_stop_reach_the_device_and_never_answer)
{
    // Both sync slots send a notification and emit no answer signal.
    EXPECT_EQ(emissionsDuring([&] {
                  worker->SLOT_startSync();
                  worker->SLOT_stopSync(false);
              }),
              0);
    const auto sent = sentOf(op::advertise);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, kStartSync);
    EXPECT_EQ(sent[1].id, kStopSync);
    // Stop carries the completed argument as passed, false here.
    EXPECT_EQ(decoded("kftp_notification.proto", "protocol.PbKFtpStopSyncParams", sent[1].bytes), "completed: false");
    EXPECT_TRUE(log.messages().isEmpty());

    // A failed start is only logged; it still emits nothing.
    link.fail_next(op::advertise, failure<kelvo::device_busy>());
    EXPECT_EQ(emissionsDuring([&] { worker->SLOT_startSync(); }), 0);
    EXPECT_EQ(log.messages().value(0), QStringLiteral(" ERROR: Device busy exception thrown."));

    worker->getSession()->nullify();
    EXPECT_EQ(emissionsDuring([&] { worker->SLOT_stopSync(true); }), 0);
    EXPECT_EQ(log.messages().value(2), QStringLiteral(" ERROR: Session expired exception thrown."));

    startLocalWorker(QStringLiteral("/nowhere"));
    const int before = log.messages().size();
    EXPECT_EQ(emissionsDuring([&] {
                  worker->SLOT_startSync();
                  worker->SLOT_stopSync(true);
              }),
              0);
    EXPECT_TRUE(messagesSince(before).isEmpty());
    EXPECT_EQ(sentOf(op::advertise).size(), 3u);
}

TEST_F(worker_clock_and_sync_test, the_token_comes_back_as_lower_case_hex_and_is_never_logged)
{
    const QString expected = QStringLiteral("0aff10e7c3");
    // The nonce text and the expected token are registered with SecretScan, so a log line carrying
    // either can be detected.
    SecretScan::remember(QString::fromLatin1(kNonce));
    SecretScan::remember(expected);
    link.script_query(kChallengeToken, 0,
                      encoded("kftp_response.proto", "protocol.PbKFtpGenerateChallengeTokenResult",
                              "token: \"\\n\\377\\020\\347\\303\""));
    const QVariantList answer = token(7, kNonce);
    // Each token byte becomes two lower-case hex characters, so the five scripted bytes give the
    // ten characters of expected.
    EXPECT_EQ(answer.value(1).toString(), expected);
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    // The request field is spelled nonse. It holds the nonce as 16 raw bytes, not as its 32
    // characters.
    EXPECT_EQ(sentParameters(kChallengeToken, "protocol.PbKFtpGenerateChallengeTokenParams"),
              "user_id: 7 nonse: \"\\000\\021\\\"3DUfw\\210\\231\\252\\273\\314\\335\\356\\377\"");
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(worker_clock_and_sync_test, nonce_text_is_read_two_characters_to_a_byte)
{
    // Characters 4 and 5 are no hexadecimal digits: byte 2 is sent as 0.
    QByteArray nonce = kNonce;
    nonce.replace(4, 2, "zq");
    link.script_query(kChallengeToken, 0,
                      encoded("kftp_response.proto", "protocol.PbKFtpGenerateChallengeTokenResult", "token: \"t\""));
    // Upper-case digits are read like lower-case ones, and the bad pair does not refuse the nonce:
    // the call still answers OK.
    EXPECT_EQ(flagsAt(token(1, nonce.toUpper()), 2), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(sentParameters(kChallengeToken, "protocol.PbKFtpGenerateChallengeTokenParams"),
              "user_id: 1 nonse: \"\\000\\021\\0003DUfw\\210\\231\\252\\273\\314\\335\\356\\377\"");
}

TEST_F(worker_clock_and_sync_test, a_nonce_of_another_length_is_refused_before_the_device_is_asked)
{
    // Too long and empty nonces get the same 0x400002 and the same "too short" line as the
    // 31-character one.
    for (const QByteArray& nonce : {kNonce.left(31), kNonce + "0", QByteArray()}) {
        const int before = log.messages().size();
        const QVariantList answer = token(1, nonce);
        EXPECT_EQ(answer.value(1).toString(), QString());
        EXPECT_EQ(flagsAt(answer, 2), flags(0x400002)) << nonce.size();
        EXPECT_EQ(messagesSince(before), QStringList{QStringLiteral("Nonse too short!")});
    }
    // No refused nonce reached the link.
    EXPECT_TRUE(link.calls().empty());

    // The session is locked first: busy answers busy, whatever the nonce.
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    // Busy answers 0x80010 for the token: 0x10 is added to the 0x80000 the clock slots give. The
    // 31-character nonce is never checked.
    EXPECT_EQ(flagsAt(token(1, kNonce.left(31)), 2), flags(0x80010));
}

TEST_F(worker_clock_and_sync_test, token_failures_answer_no_token)
{
    using namespace kelvo;
    // Transient causes keep their own bit plus 0x10. Cancellation answers 0x400004, and every
    // other failure collapses to 0x400002.
    const std::vector<Outcome> rows{
        {"try_again", failure<try_again>(), 0x100010},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200010},
        {"device_busy", failure<device_busy>(), 0x40010},
        {"system_busy", failure<system_busy>(), 0x80010},
        {"operation_canceled", failure<operation_canceled>(), 0x400004},
        {"no_such_user", failure<no_such_user>(7u), 0x400002},
        {"invalid_parameter", failure<invalid_parameter>("nonce"), 0x400002},
        {"link_lost", failure<link_lost>(), 0x400002},
        {"session_expired", failure<session_expired>(), 0x400002},
        {"checksum_failure", failure<checksum_failure>(), 0x400002},
        {"bad_response", failure<bad_response>("Failed to parse challenge token from result."), 0x400002},
        {"standard exception", std::make_exception_ptr(std::runtime_error("token on fire")), 0x400002},
    };
    expectOutcomes(op::query, rows, [&] {
        const QVariantList answer = token(7, kNonce);
        // A failed token answer carries an empty string.
        EXPECT_EQ(answer.value(1).toString(), QString());
        return flagsAt(answer, 2);
    });

    worker->getSession()->nullify();
    // A departed session answers 0x400002 here, not the 0x800 of the clock slots.
    EXPECT_EQ(flagsAt(token(7, kNonce), 2), flags(0x400002));

    startLocalWorker(QStringLiteral("/nowhere"));
    const QVariantList local = token(7, kNonce);
    EXPECT_EQ(local.value(1).toString(), QString());
    // A local worker answers an empty token with OK flags.
    EXPECT_EQ(flagsAt(local, 2), CPStateFlags(VantorLib::OK));
    // Across every case above, the nonce text appears in no log line, in any letter case.
    EXPECT_FALSE(log.messages().join(QLatin1Char('\n')).contains(QString::fromLatin1(kNonce), Qt::CaseInsensitive));
}
