#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimer>

#include "BridgeFixture.h"
#include "Common.h"
#include "RequestCatcher.h"
#include "ServiceKeyScope.h"
#include "support/qt/LogCapture.h"
#include "support/web/StandinProcess.h"

using VantorLib::Common;

namespace {

QJsonObject lastRequest(const QJsonArray& requests)
{
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject();
}

}  // namespace

class BinaryTransferTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        Common::setSettingsValue("language", "fi");
        Common::setSettingsValue("nwreqtimer", "60");
    }

    QString basicKey() const { return "Basic " + bridge->SLOT_getVariable("login_api_encoded_key"); }

    // What the stand-ins answer to the next request for path.
    static void answerNext(const QString& path, const QString& method, const QByteArray& body,
                           const QString& contentType)
    {
        fault({{"path", path}, {"method", method}, {"status", 200}, {"body", QString::fromLatin1(body)},
               {"content_type", contentType}});
    }
};

// Only a read of the web service's address itself carries the key; reads
// are GETs whatever method the page names, with its Accept and the user's
// language.
TEST_F(BinaryTransferTest, reads_carry_the_key_only_for_the_service_address_itself_and_are_always_GET)
{
    struct Row {
        QString url;
        QString path;
        QString method;
        bool keyed;
    } rows[] = {
        {remote(), "/v2", "POST", true},
        {remote("/users/1000/resources/keyless"), "/v2/users/1000/resources/keyless", "PUT", false},
        {content("/langs.zip"), "/web/langs.zip", "GET", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        PageAnswers answers(bridge.get());
        read(answers, row.url, row.method, false, "false");
        const QJsonObject request = lastRequest(requestsTo(row.path));
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(request.value("method").toString(), "GET");
        EXPECT_EQ(headers.contains("authorization"), row.keyed);
        if (row.keyed) {
            EXPECT_EQ(headers.value("authorization").toString(), basicKey());
        }
        EXPECT_EQ(headers.value("accept").toString(), "application/x-protobuf");
        EXPECT_EQ(headers.value("accept-language").toString(), "fi");
    }
}

// Writes go as PUT only for exactly "PUT", carry the key, a content
// encoding only when one is named, arrive byte for byte, and leave the
// service's "Location" in the session.
TEST_F(BinaryTransferTest, writes_put_only_for_exact_PUT_arrive_byte_for_byte_and_keep_the_Location)
{
    const QByteArray body("\x08\x96\x01\x00\xff\x10payload", 13);
    struct Row {
        QString method;
        QString sent;
        QString encoding;
    } rows[] = {{"PUT", "PUT", ""}, {"put", "POST", "gzip"}, {"", "POST", ""}, {"POST", "POST", ""}};
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method.toStdString());
        const QString path = QStringLiteral("/v2/users/1000/uploads/write-%1").arg(index++);
        PageAnswers answers(bridge.get());
        write(answers, remote(path.mid(3)), row.method, body, row.encoding);
        ASSERT_EQ(answers.written.count(), 1);
        EXPECT_EQ(answers.written.first().at(1).toString(), "201");
        const QJsonObject request = lastRequest(requestsTo(path));
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(request.value("method").toString(), row.sent);
        EXPECT_EQ(headers.value("authorization").toString(), basicKey());
        EXPECT_EQ(headers.contains("content-encoding"), !row.encoding.isEmpty());
        EXPECT_EQ(headers.value("content-type").toString(), "application/x-protobuf");
        const QJsonObject upload = uploadTo(path);
        EXPECT_EQ(upload.value("sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
        EXPECT_TRUE(bridge->SLOT_getVariable("Location").startsWith(remote(path.mid(3)) + "?seq="))
            << bridge->SLOT_getVariable("Location").toStdString();
        EXPECT_EQ(bridge->SLOT_getVariable("replyurl"), remote(path.mid(3)));
    }
}

// The key never leaves for a server that the configuration does not name,
// nor for a configured host on another scheme or port.
TEST_F(BinaryTransferTest, the_key_goes_only_to_the_configured_services)
{
    RequestCatcher foreign;
    ASSERT_TRUE(foreign.isListening());
    PageAnswers answers(bridge.get());
    write(answers, foreign.url("/v2/users/1000/x").toString(), "PUT", "data");
    const QByteArray head = foreign.waitForRequest();
    ASSERT_FALSE(head.isEmpty());
    EXPECT_FALSE(head.toLower().contains("authorization:")) << head.toStdString();

    const struct {
        const char* url;
        bool allowed;
    } addresses[] = {
        {"http://127.0.0.1:18531/v2/users/1000/a", true},   // web service
        {"http://127.0.0.1:18530/other/path", true},        // content server
        {"http://127.0.0.1:18532/v2", false},               // another port
        {"https://127.0.0.1:18531/v2", false},              // another scheme
        {"http://localhost:18531/v2", false},               // another host name
        {"ftp://127.0.0.1:18531/v2", false},
        {"", false},
    };
    for (const auto& address : addresses)
        EXPECT_EQ(ServiceKeyScope::allows(QUrl(address.url)), address.allowed) << address.url;
}

// What the page gets: Base64 for a read of any "application/x-" type, but
// for a write only for exactly "application/x-protobuf"; other bodies as
// text up to a NUL byte; a read into the local buffer gets no data.
TEST_F(BinaryTransferTest, the_body_reaches_the_page_as_base64_or_as_text_by_its_type)
{
    struct Row {
        bool isWrite;
        QString contentType;
        QByteArray body;
        QString data;
    } rows[] = {
        {false, "application/x-protobuf; v=2", "AB", "QUI="},
        {true, "application/x-protobuf; v=2", "AB", "AB"},
        {true, "application/x-protobuf", "AB", "QUI="},
        {false, "text/plain", QByteArray("ab\0cd", 5), "ab"},
        {true, "application/json", "{\"a\":1}", "{\"a\":1}"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.contentType.toStdString() + (row.isWrite ? " write" : " read"));
        const QString path = QStringLiteral("/v2/users/1000/typed-%1").arg(index++);
        answerNext(path, row.isWrite ? "POST" : "GET", row.body, row.contentType);
        PageAnswers answers(bridge.get());
        transfer(answers, row.isWrite, path);
        QSignalSpy& spy = row.isWrite ? answers.written : answers.read;
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.first().at(0).toString(), row.data);
        EXPECT_EQ(spy.first().at(1).toString(), "200");
    }
    const QString buffered = "/v2/users/1000/typed-buffered";
    answerNext(buffered, "GET", "zip bytes", "application/x-zip-file");
    PageAnswers answers(bridge.get());
    read(answers, remote(buffered.mid(3)), "GET", true);
    ASSERT_EQ(answers.read.count(), 1);
    EXPECT_EQ(answers.read.first(), (QVariantList{"", "200", ""}));
}

// A failed reply from the content server raises the offline dialog and
// gives the page nothing, unless the read asked for no dialog: then the
// page's parser judges it, and the next read has its dialog again.
TEST_F(BinaryTransferTest, a_content_server_failure_shows_the_dialog_unless_the_read_declines_it)
{
    const QString missing = content("/no/such/file.bin");
    PageAnswers declined(bridge.get());
    read(declined, missing, "GET", false, "false");
    ASSERT_EQ(declined.fail.count(), 1);
    EXPECT_EQ(declined.fail.first(), (QVariantList{"", "404", ""}));
    EXPECT_EQ(declined.dialog.count(), 0);

    PageAnswers shown(bridge.get());
    read(shown, missing);
    ASSERT_EQ(shown.dialog.count(), 1);
    EXPECT_EQ(shown.dialog.first().at(1).toStringList(), QStringList{"error_message_400"});
    EXPECT_EQ(shown.count(), 1);

    // The web service's failures are the page's to judge.
    fault({{"path", "/v2/users/1000/refused"}, {"status", 500}});
    PageAnswers refused(bridge.get());
    write(refused, remote("/users/1000/refused"), "POST", "x");
    ASSERT_EQ(refused.fail.count(), 1);
    EXPECT_EQ(refused.fail.first(), (QVariantList{"", "500", ""}));
    EXPECT_EQ(refused.count(), 1);
}

// A server that never answers: the network request timer ends the transfer
// and the page hears of it once; from the content server that is the
// time-out dialog, from the web service the parser's "0".
TEST_F(BinaryTransferTest, a_hanging_server_is_given_up_after_nwreqtimer_and_reported_once)
{
    Common::setSettingsValue("nwreqtimer", "1");
    struct Row {
        QString url;
        QString path;
        bool dialog;
    } rows[] = {
        {remote("/users/1000/hanging"), "/v2/users/1000/hanging", false},
        {content("/hanging.bin"), "/web/hanging.bin", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        fault({{"path", row.path}, {"delay", 4}});
        LogCapture log;
        PageAnswers answers(bridge.get());
        read(answers, row.url);
        // No second answer follows.
        EXPECT_FALSE(waitUntil([&] { return answers.count() > 1; }, 800));
        EXPECT_EQ(answers.count(), 1);
        if (row.dialog) {
            ASSERT_EQ(answers.dialog.count(), 1);
            EXPECT_EQ(answers.dialog.first().at(1).toStringList(), QStringList{"error_message_504"});
        } else {
            ASSERT_EQ(answers.fail.count(), 1);
            EXPECT_EQ(answers.fail.first().at(1).toString(), "0");
        }
        EXPECT_EQ(log.messages().filter("Network request timed out: ").size(), 1);
    }
}

// The page stops the timer before its own requests: a transfer then waits
// for its answer however long it takes.
TEST_F(BinaryTransferTest, a_stopped_network_request_timer_leaves_the_transfer_unbounded)
{
    Common::setSettingsValue("nwreqtimer", "1");
    fault({{"path", "/v2/users/1000/slow"}, {"delay", 2}, {"status", 200}, {"body", "late"},
           {"content_type", "text/plain"}});
    PageAnswers answers(bridge.get());
    bridge->SLOT_readBinaryFromRemote(remote("/users/1000/slow"), "GET", "text/plain");
    bridge->SLOT_stopWebReqTimer(7);
    ASSERT_TRUE(waitUntil([&] { return answers.count() > 0; }, 6000));
    ASSERT_EQ(answers.read.count(), 1);
    EXPECT_EQ(answers.read.first().at(0).toString(), "late");
}

// A reply cut short, whether the server closes mid-body or stalls until the
// network request timer gives up, is a failure for the page, logged once;
// its half body is neither handed to the page nor kept for a write to the
// device, and no second answer follows.
TEST_F(BinaryTransferTest, a_reply_that_does_not_arrive_whole_fails_and_nothing_of_it_is_kept)
{
    Common::setSettingsValue("nwreqtimer", "1");
    const QString kept = "/v2/users/1000/whole.zip";
    answerNext(kept, "GET", "zip bytes", "application/x-zip-file");
    PageAnswers whole(bridge.get());
    read(whole, remote(kept.mid(3)), "GET", true);
    ASSERT_EQ(whole.read.count(), 1);

    struct Row {
        const char* what;
        bool isWrite;
        bool useLocalBuffer;
        double hold;  // seconds the server stalls after the half body
        QString status;
    } rows[] = {
        {"read closed mid-body", false, false, 0, "200"},
        {"read into the local buffer closed mid-body", false, true, 0, "200"},
        {"read stalled until the time-out", false, true, 5, "200"},
        {"write answered with a body closed mid-way", true, false, 0, "200"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/cut-%1").arg(index++);
        fault({{"path", path}, {"method", row.isWrite ? "POST" : "GET"}, {"status", 200}, {"length", 262144},
               {"cut_after", 131072}, {"hold", row.hold}, {"content_type", "application/x-protobuf"}});
        LogCapture log;
        PageAnswers answers(bridge.get());
        transfer(answers, row.isWrite, path, row.useLocalBuffer);
        EXPECT_FALSE(waitUntil([&] { return answers.count() > 1; }, 800));
        ASSERT_EQ(answers.fail.count(), 1);
        EXPECT_EQ(answers.fail.first(), (QVariantList{"", row.status, ""}));
        EXPECT_EQ(answers.count(), 1);
        const QString verb = row.isWrite ? "Binary write" : "Binary read";
        const QStringList notWhole = log.messages().filter(verb + " failed, the reply did not arrive whole: ");
        ASSERT_EQ(notWhole.size(), 1) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(notWhole.first().contains(" of 262144 bytes, ")) << notWhole.first().toStdString();
        EXPECT_TRUE(notWhole.first().endsWith(remote(path.mid(3)))) << notWhole.first().toStdString();
    }

    QSignalSpy deviceWrite(bridge.get(), SIGNAL(SIGNAL_writeToFile(QString,QByteArray)));
    bridge->SLOT_writeToLocal("/U/0/LANGS.ZIP", QString(), "true", true);
    ASSERT_EQ(deviceWrite.count(), 1);
    EXPECT_EQ(deviceWrite.first().at(1).toByteArray(), QByteArray("zip bytes"));
}

// Qt gives a reply with an error status a network error of its own
// (AuthenticationRequiredError, InternalServerError, ...), yet its body
// arrived whole: the service refused the transfer, and the page's parser
// fails it by the status. Only a body cut short is logged as not whole,
// whatever its status.
TEST_F(BinaryTransferTest, a_refused_transfer_is_logged_as_refused_and_only_a_cut_one_as_not_whole)
{
    struct Row {
        const char* what;
        bool isWrite;
        int status;
        int cutAfter;  // 0: the whole body comes
        const char* logged;
    } rows[] = {
        {"read refused with 401", false, 401, 0, "Binary read refused by the server: status 401 "},
        {"write refused with 500", true, 500, 0, "Binary write refused by the server: status 500 "},
        {"write refused with 403", true, 403, 0, "Binary write refused by the server: status 403 "},
        {"write refused with 500, cut mid-body", true, 500, 100,
         "Binary write failed, the reply did not arrive whole: 100 of 200 bytes, "},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/refused-%1").arg(index++);
        QJsonObject spec{{"path", path},      {"method", row.isWrite ? "POST" : "GET"},
                         {"status", row.status}, {"length", 200},
                         {"content_type", "text/plain"}};
        if (row.cutAfter > 0)
            spec.insert("cut_after", row.cutAfter);
        fault(spec);
        LogCapture log;
        PageAnswers answers(bridge.get());
        transfer(answers, row.isWrite, path);
        EXPECT_FALSE(waitUntil([&] { return answers.count() > 1; }, 300));
        ASSERT_EQ(answers.fail.count(), 1);
        EXPECT_EQ(answers.fail.first(), (QVariantList{"", QString::number(row.status), ""}));
        EXPECT_EQ(answers.count(), 1);
        const QString verb = row.isWrite ? "Binary write" : "Binary read";
        const QStringList messages = log.messages();
        const QStringList logged = messages.filter(row.logged);
        ASSERT_EQ(logged.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(logged.first().endsWith(remote(path.mid(3)))) << logged.first().toStdString();
        EXPECT_EQ(messages.filter(verb + " failed, ").size() + messages.filter(verb + " refused ").size(), 1)
            << messages.join('\n').toStdString();
    }
}

// "nwreqtimer" is read one way for every user: whole seconds, 60 when it is
// no positive whole number, and never so large that the milliseconds wrap
// (4294968 s once wrapped to 704 ms).
TEST_F(BinaryTransferTest, the_network_request_timer_takes_nwreqtimer_bounded_with_60_s_when_invalid)
{
    const struct {
        const char* setting;
        int milliseconds;
    } rows[] = {
        {"2", 2000},  {" 5 ", 5000},     {"abc", 60000},
        {"", 60000},  {"0", 60000},      {"-3", 60000},
        {"1.5", 60000}, {"4294968", 2147483000}, {"99999999999999999999", 60000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        Common::setSettingsValue("nwreqtimer", row.setting);
        fault({{"path", "/v2/users/1000/timed"}, {"status", 204}});
        PageAnswers answers(bridge.get());
        bridge->SLOT_readBinaryFromRemote(remote("/users/1000/timed"), "GET", "text/plain");
        QList<int> armed;
        for (const QTimer* timer : bridge->findChildren<QTimer*>())
            if (timer->isActive() && timer->timerType() == Qt::PreciseTimer)
                armed << timer->interval();
        EXPECT_EQ(armed, QList<int>{row.milliseconds});
        bridge->SLOT_stopReqTimer();
        ASSERT_TRUE(waitUntil([&] { return answers.count() > 0; }, 6000));
    }
}

// Qt reports no error for a compressed body cut short, and drops the length
// of a body it decodes: a read asks for the body as it is. A reply encoded
// anyway is decoded here and taken only when its stream ends exactly where
// the body does, with a length or without; otherwise neither the page nor
// the local buffer (what a write to the device would take) gets any of it.
// A server that honours the request is read whole.
TEST_F(BinaryTransferTest, a_reply_encoded_anyway_is_taken_decoded_only_when_its_stream_ends_with_the_body)
{
    const QByteArray whole = [] {
        QByteArray bytes;
        for (int i = 0; i < 262144; ++i)
            bytes.append(char(i % 256));
        return bytes;
    }();
    struct Row {
        const char* what;
        QString encoding;
        bool withLength;
        int cutAfter;  // encoded bytes; 0: the whole body
        bool useLocalBuffer;
        const char* logged;  // "": taken
        bool corrupt = false;
        QString trailing = QString();
    } rows[] = {
        {"whole gzip, with a length, to the page", "gzip", true, 0, false, ""},
        {"whole gzip, without a length, to the page", "gzip", false, 0, false, ""},
        {"whole gzip, without a length, to the local buffer", "gzip", false, 0, true, ""},
        {"whole x-gzip, with a length, to the local buffer", "x-gzip", true, 0, true, ""},
        {"whole deflate, without a length, to the page", "deflate", false, 0, false, ""},
        {"cut, with a length, to the page", "gzip", true, 400, false,
         "did not arrive whole: 400 of 1360 bytes encoded as gzip, 2: "},
        {"cut, without a length, to the page", "gzip", false, 400, false,
         "did not arrive whole: 400 bytes encoded as gzip, its stream ends early, 0: "},
        {"cut, with a length, to the local buffer", "gzip", true, 400, true, "400 of 1360 bytes encoded as gzip, "},
        {"cut, without a length, to the local buffer", "gzip", false, 400, true,
         "400 bytes encoded as gzip, its stream ends early, "},
        {"cut deflate, without a length", "deflate", false, 400, false, "encoded as deflate, its stream ends early, "},
        {"corrupt gzip", "gzip", true, 0, true, "encoded as gzip, its stream is corrupt, ", true},
        {"gzip and garbage after it", "gzip", true, 0, false, "encoded as gzip, bytes follow the end of its stream, ",
         false, "garbage"},
        {"an unknown coding", "br", true, 0, true,
         "was not taken: 262144 of 262144 bytes encoded as br, a coding that is not decoded, 0: "},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/gzip-%1").arg(index++);
        QJsonObject spec{{"path", path}, {"status", 200}, {"length", whole.size()}, {"encoding", row.encoding},
                         {"no_length", !row.withLength}, {"content_type", "application/x-protobuf"},
                         {"corrupt", row.corrupt}, {"trailing", row.trailing}};
        if (row.cutAfter > 0)
            spec.insert("cut_after", row.cutAfter);
        fault(spec);
        bridge->SLOT_writeBytesToLocal("/U/0/KEPT.BIN", "kept before", "true");
        LogCapture log;
        PageAnswers answers(bridge.get());
        read(answers, remote(path.mid(3)), "GET", row.useLocalBuffer);
        EXPECT_FALSE(waitUntil([&] { return answers.count() > 1; }, 300));
        const bool taken = !*row.logged;
        const QStringList messages = log.messages();
        EXPECT_EQ(messages.filter("Binary read failed, ").size(), taken ? 0 : 1) << messages.join('\n').toStdString();
        QByteArray expectedOnDevice = "kept before";
        if (taken) {
            ASSERT_EQ(answers.read.count(), 1);
            if (row.useLocalBuffer)
                expectedOnDevice = whole;
            else
                EXPECT_EQ(QByteArray::fromBase64(answers.read.first().at(0).toString().toLatin1()), whole);
        } else {
            ASSERT_EQ(answers.fail.count(), 1);
            EXPECT_EQ(answers.read.count(), 0);
            EXPECT_EQ(messages.filter(row.logged).size(), 1) << messages.join('\n').toStdString();
        }
        QSignalSpy deviceWrite(bridge.get(), SIGNAL(SIGNAL_writeToFile(QString,QByteArray)));
        bridge->SLOT_writeToLocal("/U/0/KEPT.BIN", QString(), "true", true);
        ASSERT_EQ(deviceWrite.count(), 1);
        EXPECT_EQ(deviceWrite.first().at(1).toByteArray(), expectedOnDevice);
    }

    const QString asked = "/v2/users/1000/gzip-asked";
    fault({{"path", asked}, {"status", 200}, {"length", whole.size()}, {"gzip", "asked"},
           {"content_type", "application/x-protobuf"}});
    PageAnswers answers(bridge.get());
    read(answers, remote(asked.mid(3)));
    ASSERT_EQ(answers.read.count(), 1);
    EXPECT_EQ(QByteArray::fromBase64(answers.read.first().at(0).toString().toLatin1()), whole);
    EXPECT_EQ(lastRequest(requestsTo(asked)).value("headers").toObject().value("accept-encoding").toString(),
              "identity");
}
