// The device as a whole: its current user and master id, its timestamp and
// the factory reset, with their irregular flags.
#include "services/worker/operation_fixture.h"

using testing::ElementsAre;
using VantorLib::CPStateFlags;

namespace {

// Signature string of the user-data answer; userData reads argument 1 as the folder, 2 as the user
// number, 3 as the master id and 4 as the flags, and leaves argument 0 unread.
#define USER_DATA_RECEIVED                                                                                  \
    SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,uint,qulonglong,VantorLib::CPStateFlags))
// Signature string of the timestamp answer; the tests read argument 1 as the date and argument 2
// as the flags.
#define TIMESTAMP_RECEIVED SIGNAL(SIGNAL_timestampReceived(VantorLib::TCData,QDateTime,VantorLib::CPStateFlags))

// First log line of every user-data request; the tests check the log against it.
const QString kAnnouncement = QStringLiteral("Get current user data for deviceid: 12AB34CD");

// Gives the fake link a device tree in which /U/UDB.BPB names user index 2, so the worker's answer
// points at folder /U/2 and its USERID.BPB record.
class worker_user_data_test : public OperationFixture {
protected:
    // One user-data answer unpacked into named fields, so that expectUserData can compare each
    // field with its own failure label.
    struct UserData {
        QString path;
        uint id = 0;
        qulonglong masterId = 0;
        CPStateFlags flags;
    };

    // The default tree holds a user with a master id; a test that needs another record calls
    // userRecord again before it starts the worker.
    worker_user_data_test()
    {
        link.add_directory("/U");
        link.add_directory("/U/2");
        link.add_file("/U/UDB.BPB", encoded("user_database.proto", "data.PbUserDb", "current_user_index: 2"));
        userRecord("master_identifier: 98765432101");
    }

    // Writes the user's record as an encoded text-format message; calling it again replaces the
    // file at the same path, which the test without a master id relies on.
    void userRecord(const std::string& text)
    {
        link.add_file("/U/2/USERID.BPB", encoded("user_id.proto", "data.PbUserIdentifier", text));
    }

    UserData userData()
    {
        // answerOf issues the request and returns the signal's arguments; an argument that is
        // missing comes out of QVariantList::value as an empty string or zero.
        const QVariantList a = answerOf(USER_DATA_RECEIVED, [&] { worker->SLOT_getCurrentUserData(request); });
        return {a.value(1).toString(), a.value(2).toUInt(), a.value(3).toULongLong(), flagsAt(a, 4)};
    }

    QVariantList timestamp()
    {
        return answerOf(TIMESTAMP_RECEIVED, [&] { worker->SLOT_getTimestamp(request); });
    }

    // The label tells apart failures from several calls within one test, and flagValue goes
    // through the fixture's flags helper before the comparison.
    static void expectUserData(const UserData& actual, const QString& path, uint id, qulonglong masterId,
                               unsigned flagValue, const char* label = "")
    {
        EXPECT_EQ(actual.path, path) << label;
        EXPECT_EQ(actual.id, id) << label;
        EXPECT_EQ(actual.masterId, masterId) << label;
        EXPECT_EQ(actual.flags, flags(flagValue)) << label;
    }
};

}  // namespace

TEST_F(worker_user_data_test, the_current_user_with_its_master_id)
{
    startWorker();
    // 98765432101 is larger than 4294967295, so the answer only matches if the master id survives
    // as a 64-bit value.
    expectUserData(userData(), QStringLiteral("/U/2"), 2, 98765432101ull, 0x1);
    EXPECT_EQ(log.messages(), QStringList{kAnnouncement});
}

TEST_F(worker_user_data_test, a_user_without_master_id_syncs_with_id_zero)
{
    // Replaces the record with one that holds only an email; the folder and index still come
    // through, the master id is 0, and one extra line is logged.
    userRecord("email: \"a@example.org\"");
    startWorker();
    expectUserData(userData(), QStringLiteral("/U/2"), 2, 0, 0x1);
    EXPECT_THAT(log.messages(), ElementsAre(kAnnouncement, QStringLiteral("No master ID set. continue...")));
}

TEST_F(worker_user_data_test, failures_keep_what_was_read_before_them)
{
    startWorker();
    // Before any user is known, the cause decides the flags.
    using namespace kelvo;
    // Each row pairs a cause of a failing read with the flags expected in the answer; the lambda
    // below returns the flags that are compared.
    const std::vector<Outcome> rows{
        {"try_again", failure<try_again>(), 0x100400},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200400},
        {"device_busy", failure<device_busy>(), 0x40400},
        {"system_busy", failure<system_busy>(), 0x80400},
        {"operation_canceled", failure<operation_canceled>(), 0x404},
        {"prerequisite_not_met", failure<prerequisite_not_met>(), 0x404},
        {"checksum_failure", failure<checksum_failure>(), 0x8000010},
        {"link_lost", failure<link_lost>(), 0x402},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/U/UDB.BPB"), 0x402},
        {"disk_full", failure<disk_full>(), 0x402},
        {"standard exception", std::make_exception_ptr(std::runtime_error("disk on fire")), 0x402},
    };
    expectOutcomes(op::read, rows, [&] {
        // The read fails before anything is known, so folder, number and master id stay empty or
        // zero for every row.
        const UserData answer = userData();
        EXPECT_EQ(answer.path, QString());
        EXPECT_EQ(answer.id, 0u);
        EXPECT_EQ(answer.masterId, 0u);
        return answer.flags;
    });

    // Once the user is known, a failing record keeps its folder and number.
    link.add_file("/U/2/USERID.BPB", "\xff\xff");
    expectUserData(userData(), QStringLiteral("/U/2"), 2, 0, 0x402, "record does not parse");
    // Index 3 now points at a folder that the tree lacks, yet the answer still carries /U/3 and 3,
    // with the same flags as the unparsable record.
    link.add_file("/U/UDB.BPB", encoded("user_database.proto", "data.PbUserDb", "current_user_index: 3"));
    // Counts the earlier log lines so that messagesSince looks only at this request; entry 1 is
    // the line right after the announcement.
    const int before = log.messages().size();
    expectUserData(userData(), QStringLiteral("/U/3"), 3, 0, 0x402, "no record");
    EXPECT_EQ(messagesSince(before).value(1), QStringLiteral(" ERROR: No such user exception thrown."));
}

TEST_F(worker_user_data_test, the_master_id_missing_before_any_user_is_read_logs_no_exception)
{
    startWorker();
    // Only the next read fails. The failure logs the missing-master-id line instead of an error
    // line, and the flags match the prerequisite_not_met row.
    link.fail_next(op::read, failure<kelvo::prerequisite_not_met>());
    expectUserData(userData(), QString(), 0, 0, 0x404);
    EXPECT_THAT(log.messages(), ElementsAre(kAnnouncement, QStringLiteral("No master ID set. continue...")));
}

TEST_F(worker_user_data_test, busy_departed_and_local)
{
    startWorker();
    {
        // While another holder keeps the session, the request finds it taken and answers with the
        // same flags as the system_busy row.
        SessionHolder other(session);
        ASSERT_TRUE(other.holding());
        expectUserData(userData(), QString(), 0, 0, 0x80400, "busy");
    }
    // Once the session is nullified, the answer carries the same flags as the link_lost row.
    worker->getSession()->nullify();
    expectUserData(userData(), QString(), 0, 0, 0x402, "departed");

    // A local worker over a folder that does not exist answers with /U/0 and user 0, and never
    // touches the link.
    startLocalWorker(QStringLiteral("/nowhere"));
    const int before = log.messages().size();
    expectUserData(userData(), QStringLiteral("/U/0"), 0, 0, 0x1, "local");
    EXPECT_EQ(messagesSince(before), QStringList{kAnnouncement});
    EXPECT_TRUE(link.calls().empty());
}

TEST_F(worker_user_data_test, the_timestamp_is_never_known)
{
    startWorker();
    // Whatever the state, the date is invalid; only the flags vary, and the busy and departed
    // values differ from those of the user-data request.
    QVariantList answer = timestamp();
    EXPECT_FALSE(answer.value(1).toDateTime().isValid());
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    {
        SessionHolder other(session);
        ASSERT_TRUE(other.holding());
        EXPECT_EQ(flagsAt(timestamp(), 2), flags(0x80010));
    }
    worker->getSession()->nullify();
    answer = timestamp();
    EXPECT_FALSE(answer.value(1).toDateTime().isValid());
    EXPECT_EQ(flagsAt(answer, 2), flags(0xA00));

    startLocalWorker(QStringLiteral("/nowhere"));
    answer = timestamp();
    EXPECT_FALSE(answer.value(1).toDateTime().isValid());
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    EXPECT_TRUE(link.calls().empty());
}

TEST_F(worker_user_data_test, reset_sends_its_three_values_and_never_answers)
{
    startWorker();
    // emissionsDuring counts signals, and reset emits none, not even when it fails.
    EXPECT_EQ(emissionsDuring([&] { worker->SLOT_reset(request, true, false); }), 0);
    // The single advertise message carries id 2. With the arguments true and false, its parameters
    // read sleep true and factory defaults false.
    const auto sent = sentOf(op::advertise);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 2);
    EXPECT_EQ(decoded("kftp_notification.proto", "protocol.PbKFtpFactoryResetParams", sent[0].bytes),
              "sleep: true do_factory_defaults: false ota_fwupdate: false");
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Do factory reset for deviceid: 12AB34CD")});

    {
        SessionHolder other(session);
        ASSERT_TRUE(other.holding());
        const int before = log.messages().size();
        EXPECT_EQ(emissionsDuring([&] { worker->SLOT_reset(request, false, true); }), 0);
        const QStringList lines = messagesSince(before);
        // The busy case logs three lines, with the busy error second.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.at(1), QStringLiteral(" ERROR: System busy exception thrown."));
    }

    startLocalWorker(QStringLiteral("/nowhere"));
    const int before = log.messages().size();
    EXPECT_EQ(emissionsDuring([&] { worker->SLOT_reset(request, false, true); }), 0);
    EXPECT_EQ(messagesSince(before), QStringList{QStringLiteral("Do factory reset for deviceid: 12AB34CD")});
    // The local worker sends nothing, so the count stays at the one message from the first reset.
    EXPECT_EQ(sentOf(op::advertise).size(), 1u);
}
