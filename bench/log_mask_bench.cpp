// What the log costs: the secret mask on a long run of word characters
// that name secrets and on ordinary text of the same length, a failed
// reply's content line for a large body, Logger::write per line with every
// secret stored and with none, and Corvane's start to its tray icon (each
// start a child process of this program, in one private home). Its folder
// holds a hosts.conf without application key, so that "none" means none.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Common.h"
#include "ConnectionProviderFactory.h"
#include "Logger.h"
#include "ReplyFacts.h"
#include "ReplyLog.h"
#include "SecretMask.h"
#include "Startup.h"
#include "VantorClientMain.h"
#include "support/qt/TestHome.h"

namespace {

using VantorLib::Common;
using VantorLib::Logger;
using VantorLib::SecretMask;

const char kStartOnce[] = "--start-once";
const int kMaskCharacters = 256 * 1024;
const int kLines = 20000;
const int kStarts = 7;
const int kChildLimitMs = 60000;

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// piece again and again, size characters (or bytes) of it.
template <typename Text>
Text repeatedTo(const Text& piece, int size)
{
    Text text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    text.truncate(size);
    return text;
}

// A failed reply's ordinary JSON body.
QByteArray ordinaryBody(int size)
{
    const QByteArray record = "{\"id\":12345,\"name\":\"Morning run\",\"sport\":\"RUNNING\",\"distance\":10234.5,"
                              "\"start\":\"2026-12-14T06:52:32Z\",\"note\":\"easy pace, windy\"},\n";
    return repeatedTo(record, size);
}

// The best of three runs of what, in milliseconds.
template <typename What>
double bestMs(What what)
{
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        what();
        const double ms = msSince(timer);
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Lines as a sync writes them: a reply line and a page's console line.
const QString kSyncLines[] = {
    QStringLiteral("Reply: /v2/users/1000/training-sessions/list, status: 204, reason: No Content, 0"),
    QStringLiteral("-D Remote.Write, url: https://api.kelvo.example/v2/users/1000/exercises/20261214/samples?"
                   "part=3&of=12, length: 20000 bytes, content type: application/x-protobuf"),
};

// What handle takes for each of kLines sync lines, in microseconds.
template <typename Handle>
double microsecondsPerLine(Handle handle)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLines; ++i)
        handle(kSyncLines[i % 2]);
    return msSince(timer) * 1000.0 / kLines;
}

double writeMicrosecondsPerLine()
{
    return microsecondsPerLine([](const QString& line) { Logger::write(line); });
}

double maskMicrosecondsPerLine()
{
    return microsecondsPerLine([](const QString& line) { SecretMask::apply(line); });
}

void storeEverySecret()
{
    const QString key = QStringLiteral("HuskoMirenTabdelQo");
    SecretMask::remember(key);
    SecretMask::remember(QString::fromLatin1(Common::createBasicAuth(QStringLiteral("Kelvo Corvane"), key)));
    SecretMask::remember(QStringLiteral("Zemra-Passw0rd!"));
    SecretMask::remember(
        QString::fromLatin1(Common::createBasicAuth(QStringLiteral("runner@example.com"), QStringLiteral("Zemra-Passw0rd!"))));
    Common::setSettingsValue(QStringLiteral("proxyusername"), QStringLiteral("alice"));
    Common::setSettingsValue(QStringLiteral("proxypassword"), QStringLiteral("Pr0xy p@ss/word"));
}

void printMask()
{
    const QString wordRun = repeatedTo(QStringLiteral("keytokenpasssecretsessioncookie"), kMaskCharacters);
    const QString ordinary = QString::fromUtf8(ordinaryBody(kMaskCharacters));
    const double wordMs = bestMs([&] { SecretMask::apply(wordRun); });
    const double ordinaryMs = bestMs([&] { SecretMask::apply(ordinary); });
    std::printf("  mask, 256 K characters of a word run  %10.2f ms\n", wordMs);
    std::printf("  mask, 256 K characters of JSON text   %10.2f ms  (word run / text %.2f)\n", ordinaryMs,
                wordMs / ordinaryMs);
}

void printContent()
{
    ReplyFacts reply;
    reply.httpStatus = 500;
    reply.error = QNetworkReply::InternalServerError;
    reply.url = QStringLiteral("https://api.kelvo.example/v2/users/1000/exercises");
    for (const int mebibytes : {1, 64}) {
        const QByteArray body = ordinaryBody(mebibytes * 1024 * 1024);
        std::printf("  ReplyLog::writeContent, %2d MiB body   %10.3f ms\n", mebibytes,
                    bestMs([&] { ReplyLog::writeContent(reply, body); }));
    }
    const QByteArray wordRun = repeatedTo(QStringLiteral("keytokenpass"), kMaskCharacters).toUtf8();
    std::printf("  ReplyLog::writeContent, 256 KiB word run %7.3f ms\n",
                bestMs([&] { ReplyLog::writeContent(reply, wordRun); }));
}

// Corvane's start in a child: the time from the child's start to the first
// turn of its event loop, the tray icon made.
double startToTrayMs(const QString& program)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(program, {QString::fromLatin1(kStartOnce)});
    double trayMs = -1;
    QByteArray said;
    while (child.waitForReadyRead(kChildLimitMs)) {
        said += child.readAllStandardOutput();
        if (said.contains("tray")) {
            trayMs = said.contains("no tray") ? -1 : msSince(timer);
            break;
        }
    }
    if (!child.waitForFinished(kChildLimitMs))
        child.kill();
    return trayMs;
}

void printStarts(const QString& program)
{
    startToTrayMs(program);  // the first start of the home sets it up
    std::vector<double> starts;
    for (int i = 0; i < kStarts; ++i)
        starts.push_back(startToTrayMs(program));
    std::sort(starts.begin(), starts.end());
    std::printf("  start to tray icon                   %10.1f ms median of %d (%.1f to %.1f)\n",
                starts[starts.size() / 2], kStarts, starts.front(), starts.back());
}

int startOnce(int argc, char** argv)
{
    const ConnectionProviderFactory makeProvider = [](QObject* parent, const QString& offlineRoot) {
        QObject* provider = defaultConnectionProviderFactory()(parent, offlineRoot);
        QTimer::singleShot(0, [] {
            VantorClientMain* controller = VantorClientMain::getInstance();
            std::printf("%s\n", controller && controller->trayIcon() ? "tray" : "no tray");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return provider;
    };
    return runCorvane(argc, argv, makeProvider);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (argc > 1 && qstrcmp(argv[1], kStartOnce) == 0)
        return startOnce(argc, argv);
    TestHome::install();
    {
        QCoreApplication application(argc, argv);
        std::printf("The log: its mask, a failed reply's content line, a line, and the start\n");
        writeMicrosecondsPerLine();  // the log made, its file warm
        const double none = writeMicrosecondsPerLine();
        const double maskNone = maskMicrosecondsPerLine();
        storeEverySecret();
        const double maskAll = maskMicrosecondsPerLine();
        printMask();
        printContent();
        const double all = writeMicrosecondsPerLine();
        std::printf("  Logger::write, no secret stored      %10.2f us a line\n", none);
        std::printf("  Logger::write, every secret stored   %10.2f us a line  (every / none %.2f)\n", all, all / none);
        std::printf("  of which the mask, no secret stored  %10.2f us a line\n", maskNone);
        std::printf("  of which the mask, every secret      %10.2f us a line\n", maskAll);
        Logger::drop();
        printStarts(QCoreApplication::applicationFilePath());
    }
    return 0;
}
