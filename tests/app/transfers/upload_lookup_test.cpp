#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>

#include "BinaryTransferManager.h"
#include "support/hang_limit.hpp"

namespace {

// A name server that never answers, on a loopback address of its own.
const char* const kSilentServer = "127.61.83.53";
const char* const kUnanswered = "https://uploads.corvane-test.invalid/v2/x";
// "At once" on a loaded machine: far below the look-up's 30 seconds.
constexpr qint64 kAtOnceMs = 250 * test_limits::kSanitizerSlowdown;

// Gives the calling thread (and the threads it starts, curl's resolver
// among them) a mount namespace of its own whose /etc/resolv.conf names
// the silent server. Empty when done, else why it could not be made.
QString useSilentResolver(const QString& resolvConf)
{
    if (unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of our own: ") + QString::fromLocal8Bit(strerror(errno));
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(resolvConf.toLocal8Bit().constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("cannot bind a resolv.conf: ") + QString::fromLocal8Bit(strerror(errno));
    return QString();
}

// The longest time the event loop of the calling thread went without
// turning, while it ran for ms milliseconds with work() started first.
struct LoopWatch {
    qint64 longestStall = 0;

    void run(int ms)
    {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestStall = qMax(longestStall, clock.elapsed() - last);
            last = clock.elapsed();
        });
        beat.start(5);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        longestStall = qMax(longestStall, clock.elapsed() - last);
    }
};

struct Outcome {
    QString skipped;
    qint64 abortMs = -1;
    qint64 deleteMs = -1;
    qint64 managerDeleteMs = -1;
    qint64 longestStall = -1;
    int finishedCount = 0;
    bool lookupAsked = false;  // the silent server got the look-up
};

// Runs on a thread of its own, which is the uploads' "GUI thread" here:
// an upload is aborted, another deleted and a third left to its manager's
// deletion, each while its name look-up hangs.
Outcome uploadsDuringAHangingLookup(const QString& resolvConf)
{
    Outcome outcome;
    outcome.skipped = useSilentResolver(resolvConf);
    if (!outcome.skipped.isEmpty())
        return outcome;
    QUdpSocket silent;
    if (!silent.bind(QHostAddress(QString::fromLatin1(kSilentServer)), 53)) {
        outcome.skipped = QStringLiteral("cannot listen on the silent name server: ") + silent.errorString();
        return outcome;
    }
    auto* manager = new BinaryTransferManager;
    QNetworkReply* aborted = manager->put(QNetworkRequest(QUrl(kUnanswered)), "one");
    QObject::connect(aborted, &QNetworkReply::finished, [&] { ++outcome.finishedCount; });
    QNetworkReply* deleted = manager->post(QNetworkRequest(QUrl(kUnanswered)), "two");
    manager->put(QNetworkRequest(QUrl(kUnanswered)), "three");
    LoopWatch watch;
    QElapsedTimer clock;
    QTimer::singleShot(200, [&] {  // the look-ups are under way by now
        clock.start();
        aborted->abort();  // as the user's cancel and the "nwreqtimer" time-out do
        outcome.abortMs = clock.restart();
        delete deleted;
        outcome.deleteMs = clock.restart();
        delete manager;
        outcome.managerDeleteMs = clock.elapsed();
    });
    watch.run(700);
    outcome.longestStall = watch.longestStall;
    outcome.lookupAsked = silent.hasPendingDatagrams();
    return outcome;
}

}  // namespace

// An upload waiting on a name look-up that never answers holds nothing up:
// its abort, its deletion and its manager's deletion return at once, the
// event loop never stalls, and the aborted reply finishes exactly once.
TEST(UploadLookupTest, abort_and_deletion_during_a_hanging_lookup_return_at_once)
{
    QTemporaryFile resolvConf;
    ASSERT_TRUE(resolvConf.open());
    resolvConf.write(QByteArray("nameserver ") + kSilentServer + "\noptions timeout:30 attempts:1\n");
    resolvConf.close();
    // The outcome comes back through a future: QThread::wait() orders it too,
    // but inside Qt, where the thread sanitizer cannot see it.
    std::promise<Outcome> result;
    std::future<Outcome> done = result.get_future();
    QThread* thread = QThread::create([&] { result.set_value(uploadsDuringAHangingLookup(resolvConf.fileName())); });
    thread->start();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(thread->wait(10000));
    delete thread;
    const Outcome outcome = done.get();
    if (!outcome.skipped.isEmpty())
        GTEST_SKIP() << outcome.skipped.toStdString();
    EXPECT_TRUE(outcome.lookupAsked);
    EXPECT_GE(outcome.abortMs, 0);
    EXPECT_LT(outcome.abortMs, kAtOnceMs);
    EXPECT_LT(outcome.deleteMs, kAtOnceMs);
    EXPECT_LT(outcome.managerDeleteMs, kAtOnceMs);
    EXPECT_LT(outcome.longestStall, kAtOnceMs);
    EXPECT_EQ(outcome.finishedCount, 1);
    std::cout << "abort " << outcome.abortMs << " ms, delete " << outcome.deleteMs << " ms, manager "
              << outcome.managerDeleteMs << " ms, longest stall " << outcome.longestStall << " ms\n";
}
