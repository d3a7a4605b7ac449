// A chunked answer is whole at its last chunk, and cut anywhere before it:
// every GET of the page bridge takes a whole one with its exact bytes and
// fails a cut one, whatever ends the connection and whenever.
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

#include "BinaryTransferManager.h"
#include "BridgeFixture.h"
#include "ChunkedAnswerServer.h"
#include "Common.h"
#include "support/hang_limit.hpp"

using VantorLib::Common;

namespace {

using Answer = ChunkedAnswerServer::Answer;
using End = ChunkedAnswerServer::End;
using Piece = ChunkedAnswerServer::Piece;

const int kCutRepeats = 20;
// Longer than the replies' progress interval, so that a report comes while the body does.
const int kPaceMs = 250;
const int kLateCloseMs = 300;
const QString kMapType = "application/x-kelvo-map";
const QByteArray kKept = "kept before";
const QByteArray kNone = "<none>";

QByteArray bodyBytes()
{
    QByteArray body;
    for (int i = 0; i < 3000; ++i)
        body.append(char((i * 7 + i / 256) % 256));
    return body;
}

QByteArray chunk(const QByteArray& data, const QByteArray& extension = QByteArray())
{
    return QByteArray::number(data.size(), 16) + extension + "\r\n" + data + "\r\n";
}

const QByteArray kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/x-protobuf\r\nTransfer-Encoding: chunked";
const QByteArray kLastChunk = "0\r\n\r\n";

struct Framing {
    QByteArray name;
    bool whole;
    Answer answer;
};

Answer answerOf(const QList<QByteArray>& pieces, End end = End::Close, const QByteArray& head = kHead)
{
    Answer answer{head, {}, end, 0};
    for (const QByteArray& piece : pieces)
        answer.pieces.append(Piece{piece, 0});
    return answer;
}

QList<Framing> framings()
{
    const QByteArray body = bodyBytes();
    const QByteArray first = body.left(1000);
    const QByteArray second = body.mid(1000, 800);
    const QByteArray rest = body.mid(1800);
    QList<QByteArray> many;
    for (int at = 0, size = 1; at < body.size(); at += size, size = size * 3 % 997 + 1)
        many.append(chunk(body.mid(at, size)));
    many.append(kLastChunk);
    Answer paced = answerOf({chunk(first), chunk(second), chunk(rest) + kLastChunk});
    paced.pieces[1].pauseBeforeMs = kPaceMs;
    paced.pieces[2].pauseBeforeMs = kPaceMs;
    Answer lateClose = answerOf({chunk(first), "4b0\r\n" + body.mid(1000, 300)}, End::CloseLater);
    lateClose.closeAfterMs = kLateCloseMs;
    return {
        {"one-chunk", true, answerOf({chunk(body) + kLastChunk})},
        {"many-chunks", true, answerOf(many)},
        {"extensions", true,
         answerOf({chunk(first, ";name=value"), chunk(second, " ; q=\"a;b\""), chunk(rest), "0;last\r\n\r\n"})},
        {"trailers", true,
         answerOf({chunk(first), chunk(second), chunk(rest), "0\r\nX-Checksum: 2a\r\nX-Note: end\r\n\r\n"})},
        // HTTP/1.1: the chunks frame the body, a Content-Length beside them counts for nothing.
        {"length-too-short", true,
         answerOf({chunk(first), chunk(second), chunk(rest) + kLastChunk}, End::Close,
                  kHead + "\r\nContent-Length: 10")},
        {"paced", true, paced},
        {"closed-after-a-chunk", false, answerOf({chunk(first), chunk(second)})},
        {"closed-mid-chunk", false, answerOf({chunk(first), "4b0\r\n" + body.mid(1000, 300)})},
        {"closed-mid-size-line", false, answerOf({chunk(first), chunk(second), "4"})},
        {"reset-after-a-chunk", false, answerOf({chunk(first), chunk(second)}, End::Reset)},
        {"reset-mid-chunk", false, answerOf({chunk(first), "4b0\r\n" + body.mid(1000, 300)}, End::Reset)},
        {"closed-300-ms-after-a-cut", false, lateClose},
        {"length-met-then-closed", false,
         answerOf({chunk(first), chunk(second)}, End::Close, kHead + "\r\nContent-Length: 1800")},
    };
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

enum class Kind { Read, LocalRead, Firmware, SelfUpdate, Map };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Read:
        return "binary read";
    case Kind::LocalRead:
        return "read into the local buffer";
    case Kind::Firmware:
        return "firmware download";
    case Kind::SelfUpdate:
        return "self-update download";
    case Kind::Map:
        return "map download";
    }
    return "";
}

// One transfer of a kind on its own bridge, and what the bridge made of it.
class KindRun {
public:
    KindRun(Kind kind, JsObject& bridge)
        : _kind(kind), _bridge(bridge), _read(&bridge, SIGNAL(SIGNAL_fileRead(QString,QString,QString))),
          _fail(&bridge, SIGNAL(SIGNAL_fail(QString,QString,QString))),
          _firmware(&bridge, SIGNAL(SIGNAL_writeFWFileToAbsolutePath(QString,QByteArray))),
          _installer(&bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)))
    {
    }

    bool start(const ChunkedAnswerServer& server, const QByteArray& framing)
    {
        switch (_kind) {
        case Kind::Read:
        case Kind::LocalRead:
            _bridge.SLOT_writeBytesToLocal("/U/0/KEPT.BIN", kKept, "true");
            _bridge.SLOT_readBinaryFromRemote(server.url(framing, "read.bin"), "GET", "application/x-protobuf",
                                              _kind == Kind::LocalRead, "true");
            return true;
        case Kind::Firmware:
            return _bridge.SLOT_downloadFirmware(server.url(framing, "pkg.zip"));
        case Kind::SelfUpdate:
            return _bridge.SLOT_updateCorvane(server.url(framing, "update"), "setup.zip", QStringList());
        case Kind::Map:
            return _bridge.SLOT_downloadFile(server.url(framing, "route.map"), "GET", kMapType, kMapType, "true");
        }
        return false;
    }

    int answers() const { return taken() + _fail.count(); }
    QString failFlags() const { return _fail.isEmpty() ? QString() : _fail.first().at(1).toString(); }

    // The bytes handed on (to the page, the device, the update folder or the
    // map file), or kNone when the transfer handed on nothing.
    QByteArray handedOn()
    {
        if (!taken())
            return _kind == Kind::LocalRead && localBuffer() != kKept ? "<local buffer changed>" : kNone;
        switch (_kind) {
        case Kind::Read:
            return QByteArray::fromBase64(_read.first().at(0).toString().toLatin1());
        case Kind::LocalRead:
            return localBuffer();
        case Kind::Firmware:
            return _firmware.first().at(1).toByteArray();
        case Kind::SelfUpdate:
            return contentOf(_installer.first().at(0).toString());
        case Kind::Map:
            return _read.first().at(0).toString() == QString::number(bodyBytes().size())
                       ? contentOf(Common::getDeviceOfflineDataPath(0xABCD) + "/route.map")
                       : "<size " + _read.first().at(0).toString().toUtf8() + ">";
        }
        return kNone;
    }

private:
    int taken() const
    {
        switch (_kind) {
        case Kind::Firmware:
            return _firmware.count();
        case Kind::SelfUpdate:
            return _installer.count();
        default:
            return _read.count();
        }
    }

    QByteArray localBuffer()
    {
        QSignalSpy deviceWrite(&_bridge, SIGNAL(SIGNAL_writeToFile(QString,QByteArray)));
        _bridge.SLOT_writeToLocal("/U/0/KEPT.BIN", QString(), "true", true);
        return deviceWrite.isEmpty() ? QByteArray("<no device write>") : deviceWrite.first().at(1).toByteArray();
    }

    Kind _kind;
    JsObject& _bridge;
    QSignalSpy _read;
    QSignalSpy _fail;
    QSignalSpy _firmware;
    QSignalSpy _installer;
};

const Kind kKinds[] = {Kind::Read, Kind::LocalRead, Kind::Firmware, Kind::SelfUpdate, Kind::Map};

}  // namespace

class ChunkedAnswerTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        Common::setSettingsValue("nwreqtimer", "60");
        for (const Kind kind : kKinds) {
            bridges.push_back(makeBridge());
            ASSERT_TRUE(bridges.back()) << nameOf(kind);
        }
        bridges.back()->SLOT_freeSpaceReceived(1ull << 30, VantorLib::OK);
    }

    void TearDown() override
    {
        bridges.clear();
        BridgeFixture::TearDown();
    }

    // What one round of the five transfers, each on its bridge at the same
    // time, made of an answer; a line per transfer that did otherwise than
    // expected.
    QStringList misses(const ChunkedAnswerServer& server, const Framing& framing)
    {
        std::vector<std::unique_ptr<KindRun>> runs;
        for (size_t i = 0; i < bridges.size(); ++i)
            runs.push_back(std::make_unique<KindRun>(kKinds[i], *bridges[i]));
        QStringList missed;
        for (size_t i = 0; i < runs.size(); ++i)
            if (!runs[i]->start(server, framing.name))
                missed << QStringLiteral("%1: not started").arg(nameOf(kKinds[i]));
        const bool answered = waitUntil(
            [&] {
                for (const auto& run : runs)
                    if (run->answers() == 0)
                        return false;
                return true;
            },
            test_limits::kHangLimitMs);
        if (!answered)
            missed << "not every transfer was answered";
        for (size_t i = 0; i < runs.size(); ++i) {
            const QString miss = missOf(kKinds[i], *runs[i], framing);
            if (!miss.isEmpty())
                missed << QStringLiteral("%1: %2").arg(nameOf(kKinds[i]), miss);
        }
        return missed;
    }

    std::vector<std::unique_ptr<JsObject>> bridges;

private:
    // A map whose size a progress report does not give is cancelled as
    // having no room (the device's free space is checked against it).
    static QString missOf(Kind kind, KindRun& run, const Framing& framing)
    {
        const bool cancelledMap = kind == Kind::Map && framing.name == "paced";
        const QByteArray expected = framing.whole && !cancelledMap ? bodyBytes() : kNone;
        const QByteArray handedOn = run.handedOn();
        if (run.answers() != 1)
            return QStringLiteral("%1 answers").arg(run.answers());
        if (handedOn != expected)
            return QStringLiteral("handed on %1 bytes (%2), failed with \"%3\"")
                .arg(handedOn.size())
                .arg(handedOn == kNone ? "none" : "not the body")
                .arg(run.failFlags());
        if (cancelledMap &&
            run.failFlags() != Common::stringFromStateFlags(VantorLib::DISK_FULL | VantorLib::FW_UPDATE_FAILED))
            return "failed with \"" + run.failFlags() + "\"";
        return QString();
    }
};

// Each framing against a binary read, a read into the local buffer, a
// firmware, a self-update and a map download at once; each cut one twenty
// times over. (A map needs its size from its progress reports: a paced one,
// whose first report comes before its end, is cancelled; one that comes
// whole before any report has its size at its end.)
TEST_F(ChunkedAnswerTest, a_whole_chunked_answer_is_taken_exactly_and_a_cut_one_fails_on_every_get)
{
    QHash<QByteArray, Answer> answers;
    const QList<Framing> all = framings();
    for (const Framing& framing : all)
        answers.insert(framing.name, framing.answer);
    ChunkedAnswerServer server(answers);
    ASSERT_TRUE(server.isListening());
    for (const Framing& framing : all) {
        SCOPED_TRACE(framing.name.toStdString());
        const int rounds = framing.whole ? 1 : kCutRepeats;
        QStringList missed;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& miss : misses(server, framing))
                missed << QStringLiteral("round %1, %2").arg(round + 1).arg(miss);
        }
        EXPECT_TRUE(missed.isEmpty()) << missed.join('\n').toStdString();
    }
}

// A GET streamed to its reader keeps no more than its read buffer unread:
// the transfer waits while the reader is behind, goes on once it has read,
// and loses nothing on the way.
TEST(StreamedGetTest, a_slow_reader_holds_no_more_than_its_read_buffer_and_gets_every_byte)
{
    const qint64 readBuffer = 256 * 1024;
    const int readStep = 16 * 1024;
    QByteArray body;
    for (int i = 0; i < 4 * 1024 * 1024; ++i)
        body.append(char(i * 31 / 7));
    ChunkedAnswerServer server(
        {{"big", {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()), {{body, 0}}, End::Close, 0}}});
    ASSERT_TRUE(server.isListening());
    BinaryTransferManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(server.url("big", "map.bin")))));
    reply->setReadBufferSize(readBuffer);
    QByteArray received;
    qint64 mostUnread = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        mostUnread = qMax(mostUnread, reply->bytesAvailable());
        received += reply->read(readStep);
    });
    reader.start(0);
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(test_limits::kHangLimitMs);
    while (!(reply->isFinished() && reply->bytesAvailable() == 0) && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    reader.stop();
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(received.size(), body.size());
    EXPECT_TRUE(received == body);
    EXPECT_LE(mostUnread, readBuffer + 64 * 1024);
}
