// What makes a bridge transfer a success: the answer to what it asked,
// whole, within its ceiling, from a web address.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "BodyCeiling.h"
#include "BridgeFixture.h"
#include "Common.h"
#include "RequestCatcher.h"
#include "TransferReply.h"
#include "support/hang_limit.hpp"
#include "support/qt/LogCapture.h"

using VantorLib::Common;

namespace {

const int kRedirections[] = {301, 302, 303, 307, 308};

// The body the stand-ins send for "length": bytes 0 to 255 over and over.
QByteArray localBodyOf(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

// What the address sanitizer keeps of freed memory before it reuses it
// (its quarantine, 256 MiB by default): resident, though no longer held.
#if defined(__SANITIZE_ADDRESS__)
const qint64 kFreedButKept = 256ll * 1024 * 1024;
#else
const qint64 kFreedButKept = 0;
#endif

// The most this process ever held resident, in bytes.
qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The longest the GUI thread was away from its event loop while it ran,
// as a timer of 10 ms sees it.
class EventLoopGaps : public QObject {
public:
    EventLoopGaps()
    {
        _clock.start();
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _longest = qMax(_longest, _clock.restart());
        });
        _timer.start();
    }
    qint64 longestMs() const { return _longest; }

private:
    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _longest = 0;
};

}  // namespace

class TransferAnswerTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        Common::setSettingsValue("nwreqtimer", "60");
    }

    // The bytes a firmware download handed on for the device, or "<none>".
    QByteArray downloadFirmware(const QString& url)
    {
        QSignalSpy saved(bridge.get(), SIGNAL(SIGNAL_writeFWFileToAbsolutePath(QString,QByteArray)));
        QSignalSpy fails(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
        EXPECT_TRUE(bridge->SLOT_downloadFirmware(url));
        EXPECT_TRUE(waitUntil([&] { return saved.count() + fails.count() > 0; }));
        if (saved.isEmpty())
            return "<none>";
        EXPECT_EQ(saved.first().at(0).toString(), Common::getFWUpdateDataPath("0000ABCD") + "/pkg.zip");
        return saved.first().at(1).toByteArray();
    }

    // What a write of the local buffer to the device would take.
    QByteArray localBuffer()
    {
        QSignalSpy deviceWrite(bridge.get(), SIGNAL(SIGNAL_writeToFile(QString,QByteArray)));
        bridge->SLOT_writeToLocal("/U/0/KEPT.BIN", QString(), "true", true);
        return deviceWrite.isEmpty() ? QByteArray("<none>") : deviceWrite.first().at(1).toByteArray();
    }
};

// A read or a firmware download answered with a redirection asks its
// target next (relative or absolute), and the page or the device gets the
// target's answer, under the address that was asked for. An upload
// answered with one fails with its status, whatever the page's parser
// makes of a 3xx, and the target gets nothing.
TEST_F(TransferAnswerTest, a_redirection_is_followed_by_reads_and_downloads_and_fails_an_upload)
{
    const QByteArray finalBody = "final answer";
    for (const int status : kRedirections) {
        SCOPED_TRACE(status);
        const QString moved = QStringLiteral("/v2/users/1000/moved-%1").arg(status);
        const QString target = QStringLiteral("/v2/users/1000/target-%1").arg(status);
        const QString location = status == 303 ? target : remote(target.mid(3));

        fault({{"path", moved}, {"method", "GET"}, {"status", status}, {"location", location}});
        fault({{"path", target}, {"method", "GET"}, {"status", 200}, {"body", QString::fromLatin1(finalBody)},
               {"content_type", "application/x-protobuf"}});
        PageAnswers readAnswers(bridge.get());
        read(readAnswers, remote(moved.mid(3)));
        ASSERT_EQ(readAnswers.read.count(), 1);
        EXPECT_EQ(readAnswers.read.first(), (QVariantList{QString::fromLatin1(finalBody.toBase64()), "200", ""}));
        EXPECT_EQ(bridge->SLOT_getVariable("replyurl"), remote(moved.mid(3)));

        const QString firmware = moved + "/pkg.zip";
        fault({{"path", firmware}, {"method", "GET"}, {"status", status}, {"location", remote(target.mid(3))}});
        fault({{"path", target}, {"method", "GET"}, {"status", 200}, {"length", 70000},
               {"content_type", "application/octet-stream"}});
        const QByteArray package = downloadFirmware(remote(firmware.mid(3)));
        ASSERT_EQ(package.size(), 70000);
        EXPECT_EQ(package.at(256), '\0');

        LogCapture log;
        fault({{"path", moved}, {"method", "PUT"}, {"status", status}, {"location", remote(target.mid(3))}});
        PageAnswers written(bridge.get());
        write(written, remote(moved.mid(3)), "PUT", "exercise");
        ASSERT_EQ(written.fail.count(), 1);
        EXPECT_EQ(written.fail.first(), (QVariantList{"", QString::number(status), ""}));
        EXPECT_EQ(written.count(), 1);
        EXPECT_TRUE(uploadTo(target).isEmpty());
        EXPECT_EQ(log.messages()
                      .filter(QStringLiteral("Binary write failed, answered with a redirection: status %1 to ")
                                  .arg(status))
                      .size(),
                  1)
            << log.messages().join('\n').toStdString();
    }
}

// Every hop is a request of its own under the network layer's rules: plain
// http off this computer and a file are refused, the key does not follow to
// a server that is not one of the services, and a redirection loop ends
// after the hop limit with the last redirection's status.
TEST_F(TransferAnswerTest, each_hop_passes_the_network_rules_and_the_hops_are_bounded)
{
    const QString loop = "/v2/users/1000/loop";
    fault({{"path", loop}, {"status", 302}, {"count", TransferReply::kMaxRedirections + 1},
           {"location", remote(loop.mid(3))}});
    LogCapture log;
    PageAnswers looped(bridge.get());
    read(looped, remote(loop.mid(3)));
    ASSERT_EQ(looped.fail.count(), 1);
    EXPECT_EQ(looped.fail.first(), (QVariantList{"", "302", ""}));
    EXPECT_EQ(requestsTo(loop).size(), TransferReply::kMaxRedirections + 1);
    EXPECT_EQ(log.messages().filter("Too many redirections (5) for " + remote(loop.mid(3))).size(), 1);

    fault({{"path", "/v2/users/1000/offsite"}, {"status", 307}, {"location", "http://10.9.9.9:18533/x.bin"}});
    PageAnswers offsite(bridge.get());
    read(offsite, remote("/users/1000/offsite"));
    ASSERT_EQ(offsite.fail.count(), 1);
    EXPECT_EQ(offsite.read.count(), 0);
    EXPECT_EQ(log.messages()
                  .filter("Refused a request to http://10.9.9.9:18533/x.bin: neither https nor on this computer")
                  .size(),
              1);

    fault({{"path", "/v2/users/1000/to-a-file"}, {"status", 302}, {"location", "file:///etc/hostname"}});
    PageAnswers toFile(bridge.get());
    read(toFile, remote("/users/1000/to-a-file"));
    ASSERT_EQ(toFile.fail.count(), 1);
    EXPECT_EQ(toFile.read.count(), 0);
    EXPECT_EQ(log.messages().filter("Refused a transfer from file:///etc/hostname: not a web address").size(), 1);

    // A read of the service's own address carries the key; its hop elsewhere does not.
    RequestCatcher foreign("foreign body");
    ASSERT_TRUE(foreign.isListening());
    fault({{"path", "/v2"}, {"status", 302}, {"location", foreign.url("/elsewhere").toString()}});
    PageAnswers elsewhere(bridge.get());
    read(elsewhere, remote());
    const QByteArray head = foreign.waitForRequest();
    ASSERT_TRUE(head.startsWith("GET /elsewhere ")) << head.toStdString();
    EXPECT_FALSE(head.toLower().contains("authorization:")) << head.toStdString();
    ASSERT_EQ(elsewhere.read.count(), 1);
    EXPECT_EQ(elsewhere.read.first().at(0).toString(), "foreign body");
    const QJsonObject asked = requestsTo("/v2").last().toObject().value("headers").toObject();
    EXPECT_EQ(asked.value("authorization").toString(), "Basic " + bridge->SLOT_getVariable("login_api_encoded_key"));
}

// A body is whole only when something proves its end: its length met, or
// the last chunk of a chunked body. One that a close or a reset ends,
// without a length, or a chunked one cut before its last chunk, fails: on
// a read, a read into the local buffer (nothing of it goes to the device)
// and an upload's answer.
TEST_F(TransferAnswerTest, a_body_is_taken_only_with_a_proof_of_its_end)
{
    struct Row {
        const char* what;
        QJsonObject body;
        bool isWrite;
        bool useLocalBuffer;
        bool taken;
    } rows[] = {
        {"read without length, closed", {{"no_length", true}}, false, false, false},
        {"read without length, reset", {{"no_length", true}, {"cut_after", 8000}, {"reset", true}}, false, false,
         false},
        {"read to the buffer without length, reset", {{"no_length", true}, {"cut_after", 6000}, {"reset", true}},
         false, true, false},
        {"read to the buffer without length, closed", {{"no_length", true}}, false, true, false},
        {"upload answered without length, closed", {{"no_length", true}}, true, false, false},
        {"upload answered without length, reset", {{"no_length", true}, {"cut_after", 8000}, {"reset", true}}, true,
         false, false},
        {"read chunked, whole", {{"chunked", true}}, false, false, true},
        {"read to the buffer chunked, whole", {{"chunked", true}}, false, true, true},
        {"upload answered chunked, whole", {{"chunked", true}}, true, false, true},
        {"read chunked, closed before its last chunk", {{"chunked", true}, {"cut_after", 8000}}, false, false, false},
        {"read to the buffer chunked, reset before its last chunk",
         {{"chunked", true}, {"cut_after", 8000}, {"reset", true}}, false, true, false},
        {"upload answered chunked, reset before its last chunk",
         {{"chunked", true}, {"cut_after", 8000}, {"reset", true}}, true, false, false},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/end-%1").arg(index++);
        QJsonObject spec = row.body;
        spec.insert("path", path);
        spec.insert("method", row.isWrite ? "POST" : "GET");
        spec.insert("status", 200);
        spec.insert("length", 16384);
        spec.insert("content_type", "application/x-protobuf");
        fault(spec);
        bridge->SLOT_writeBytesToLocal("/U/0/KEPT.BIN", "kept before", "true");
        LogCapture log;
        PageAnswers answers(bridge.get());
        transfer(answers, row.isWrite, path, row.useLocalBuffer);
        EXPECT_FALSE(waitUntil([&] { return answers.count() > 1; }, 300));
        const QString verb = row.isWrite ? "Binary write" : "Binary read";
        EXPECT_EQ(log.messages().filter(verb + " failed, ").size(), row.taken ? 0 : 1)
            << log.messages().join('\n').toStdString();
        QSignalSpy& done = row.isWrite ? answers.written : answers.read;
        ASSERT_EQ(done.count(), row.taken ? 1 : 0);
        ASSERT_EQ(answers.fail.count(), row.taken ? 0 : 1);
        if (row.taken && !row.useLocalBuffer) {
            EXPECT_EQ(QByteArray::fromBase64(done.first().at(0).toString().toLatin1()).size(), 16384);
        }
        const QByteArray expectedOnDevice = row.taken && row.useLocalBuffer ? localBodyOf(16384) : "kept before";
        EXPECT_EQ(localBuffer(), expectedOnDevice);
    }
}

// An empty answer is the success it says, whatever coding its head names:
// a 204, or a 2xx with a Content-Length of 0, under "Content-Encoding: gzip".
TEST_F(TransferAnswerTest, an_empty_answer_under_a_coding_is_the_success_it_says)
{
    struct Row {
        const char* what;
        bool isWrite;
        int status;
        bool withLength;
    } rows[] = {
        {"upload answered 204", true, 204, false},
        {"upload answered 201 with length 0", true, 201, true},
        {"read answered 200 with length 0", false, 200, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/empty-%1").arg(index++);
        fault({{"path", path}, {"method", row.isWrite ? "POST" : "GET"}, {"status", row.status}, {"encoding", "gzip"},
               {"empty", true}, {"no_length", !row.withLength}, {"content_type", "application/x-protobuf"}});
        PageAnswers answers(bridge.get());
        transfer(answers, row.isWrite, path);
        QSignalSpy& done = row.isWrite ? answers.written : answers.read;
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.first(), (QVariantList{"", QString::number(row.status), ""}));
        EXPECT_EQ(answers.count(), 1);
    }
}

// An answer without end fails as soon as it passes its kind's ceiling: the
// upload's answer and the read. The process holds no more than about the
// ceiling, and says why it gave up.
TEST_F(TransferAnswerTest, an_endless_answer_fails_at_its_ceiling_with_memory_bounded)
{
    struct Row {
        const char* what;
        bool isWrite;
        qint64 ceiling;
    } rows[] = {
        {"upload", true, BodyCeiling::kUploadAnswerBytes},
        {"read", false, BodyCeiling::kReadBytes},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/endless-%1").arg(index++);
        fault({{"path", path}, {"method", row.isWrite ? "POST" : "GET"}, {"status", 200}, {"endless", true},
               {"content_type", "application/x-protobuf"}});
        const qint64 peakBefore = peakResidentBytes();
        LogCapture log;
        PageAnswers answers(bridge.get());
        transfer(answers, row.isWrite, path);
        ASSERT_EQ(answers.fail.count(), 1);
        EXPECT_EQ(answers.count(), 1);
        EXPECT_EQ(log.messages()
                      .filter(QStringLiteral("Dropped the reply from %1: its body is larger than %2 bytes")
                                  .arg(remote(path.mid(3)))
                                  .arg(row.ceiling))
                      .size(),
                  1)
            << log.messages().join('\n').toStdString();
        EXPECT_LT(peakResidentBytes() - peakBefore, 4 * BodyCeiling::kReadBytes + kFreedButKept);
    }
}

// A small coded answer that decodes past its ceiling fails, and decoding it
// never keeps the GUI thread from its events for half a second.
TEST_F(TransferAnswerTest, a_coded_answer_past_its_ceiling_fails_without_holding_the_gui_thread)
{
    struct Row {
        const char* what;
        bool isWrite;
        qint64 decoded;
        qint64 ceiling;
    } rows[] = {
        {"read", false, 600ll * 1024 * 1024, BodyCeiling::kReadBytes},
        {"upload", true, 100ll * 1024 * 1024, BodyCeiling::kUploadAnswerBytes},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/bomb-%1").arg(index++);
        fault({{"path", path}, {"method", row.isWrite ? "POST" : "GET"}, {"status", 200}, {"encoding", "gzip"},
               {"zeros", row.decoded}, {"content_type", "application/x-protobuf"}});
        LogCapture log;
        PageAnswers answers(bridge.get());
        EventLoopGaps gaps;
        if (row.isWrite)
            bridge->SLOT_writeBinaryToRemote(remote(path.mid(3)), "POST", "eA==", "application/x-protobuf",
                                             "application/json", QString());
        else
            bridge->SLOT_readBinaryFromRemote(remote(path.mid(3)), "GET", "application/x-protobuf");
        ASSERT_TRUE(waitUntil([&] { return answers.count() > 0; }, test_limits::kHangLimitMs));
        ASSERT_EQ(answers.fail.count(), 1);
        EXPECT_LT(gaps.longestMs(), 500);
        EXPECT_EQ(log.messages().filter(QStringLiteral("it decodes to more than %1 bytes").arg(row.ceiling)).size(), 1)
            << log.messages().join('\n').toStdString();
    }
}

// The bridge's transfers fetch web addresses only: a file the user can read
// or the application's own resources fail at once, and nothing of them
// reaches the page or the device.
TEST_F(TransferAnswerTest, file_and_qrc_addresses_fail_at_once_with_nothing_handed_on)
{
    QTemporaryDir folder;
    QFile secret(folder.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    const QString addresses[] = {QUrl::fromLocalFile(secret.fileName()).toString(), "qrc:/resources/hosts.conf",
                                 "data:text/plain,inline"};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        for (const bool useLocalBuffer : {false, true}) {
            bridge->SLOT_writeBytesToLocal("/U/0/KEPT.BIN", "kept before", "true");
            LogCapture log;
            PageAnswers answers(bridge.get());
            read(answers, address, "GET", useLocalBuffer, "false");
            ASSERT_EQ(answers.fail.count(), 1);
            EXPECT_EQ(answers.fail.first(), (QVariantList{"", "0", ""}));
            EXPECT_EQ(answers.count(), 1);
            EXPECT_EQ(localBuffer(), "kept before");
            EXPECT_EQ(log.messages().filter("Refused a transfer from ").size(), 1)
                << log.messages().join('\n').toStdString();
        }
        PageAnswers written(bridge.get());
        write(written, address, "PUT", "exercise");
        ASSERT_EQ(written.fail.count(), 1);
        EXPECT_EQ(written.count(), 1);
    }
    QFile stillThere(secret.fileName());
    ASSERT_TRUE(stillThere.open(QIODevice::ReadOnly));
    EXPECT_EQ(stillThere.readAll(), "private");
}
