/*
 * Each test gives SingleInstance a private temporary folder: the first object made there becomes
 * the running instance and listens on a socket, and a later one becomes a sender. LaterStart makes
 * that later object on a thread of its own. Its sendMessage waits for an answer, and the running
 * instance gives that answer only while this thread's event loop runs in QueuedSignalSpy::wait.
 * Other cases cover the running instance going away, a folder others may enter, and a peer that
 * never ends its line.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>

#include "SingleInstance.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtMatchers.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"
#include "support/hang_limit.hpp"

using testing::Contains;

namespace {

// A later start, as a second process makes it: its own object on its own
// thread, while this thread's event loop lets the running instance answer.
class LaterStart {
public:
    // _thread is declared after the two flags, so both are initialised before the thread, which
    // starts as soon as _thread is made, writes them.
    LaterStart(const QString& folder, const QString& message)
        : _thread([this, folder, message] {
              SingleInstance later(nullptr, folder);
              _wasPrimary = later.isPrimary();
              _delivered = later.sendMessage(message, 5000);
          })
    {
    }
    // Joining here keeps a test that stops early at a failed assertion from destroying a joinable
    // std::thread, which would end the process.
    ~LaterStart() { finish(); }
    void finish()
    {
        if (_thread.joinable())
            _thread.join();
    }
    // Both getters join first, so the flags are read only after the thread's writes and need no
    // lock.
    bool delivered()
    {
        finish();
        return _delivered;
    }
    bool wasPrimary()
    {
        finish();
        return _wasPrimary;
    }

private:
    bool _delivered = false;
    bool _wasPrimary = true;
    std::thread _thread;
};

// Gives the file's type and permission bits, or 0 when stat fails.
mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_folder.isValid());
        // Owner-only access, since SingleInstance refuses a folder that others may enter (see
        // folder_that_others_may_enter_is_not_used).
        QFile::setPermissions(_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir _folder;
};

}  // namespace

TEST_F(SingleInstanceTest, first_start_listens_at_a_full_path_only_its_user_may_use)
{
    SingleInstance first(nullptr, _folder.path());
    EXPECT_TRUE(first.isPrimary());
    EXPECT_EQ(first.socketPath(), SingleInstance::socketPathIn(_folder.path()));
    EXPECT_TRUE(QFileInfo(first.socketPath()).isAbsolute());
    // No permission bit for group or others on the socket file.
    EXPECT_EQ(modeOf(first.socketPath()) & 077, 0u);
    EXPECT_FALSE(first.sendMessage("wakeup", 1000));  // it is the running instance itself

    // By default the folder is the user's runtime folder.
    SingleInstance byDefault;
    EXPECT_EQ(byDefault.socketPath(),
              SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
}

TEST_F(SingleInstanceTest, later_start_delivers_its_message_and_learns_that_it_was_received)
{
    SingleInstance first(nullptr, _folder.path());
    QueuedSignalSpy received(&first, SIGNAL(messageReceived(QString)));
    ASSERT_TRUE(received.isValid());
    QWidget hidden;
    first.setActivationWindow(&hidden, true);

    LaterStart later(_folder.path(), "wakeup");
    ASSERT_TRUE(received.wait(1));
    EXPECT_FALSE(later.wasPrimary());
    EXPECT_TRUE(later.delivered());
    EXPECT_EQ(received.last().value(0).toString(), "wakeup");
    EXPECT_FALSE(hidden.isVisible());  // activation leaves a hidden window hidden
}

TEST_F(SingleInstanceTest, nobody_answers_once_the_running_instance_has_gone)
{
    auto first = std::make_unique<SingleInstance>(nullptr, _folder.path());
    // Made while the first still holds the folder, so it becomes a sender.
    SingleInstance second(nullptr, _folder.path());
    EXPECT_FALSE(second.isPrimary());
    first.reset();
    // With the first destroyed, nothing listens, so the message cannot be delivered.
    EXPECT_FALSE(second.sendMessage("wakeup", 2000));
    // The lock is free again: the next start is the running instance.
    SingleInstance third(nullptr, _folder.path());
    EXPECT_TRUE(third.isPrimary());
}

TEST_F(SingleInstanceTest, folder_that_others_may_enter_is_not_used)
{
    // Adds read and enter for others to the owner-only mode set in SetUp.
    QFile::setPermissions(_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::ExeOther);
    LogCapture log;
    SingleInstance instance(nullptr, _folder.path());
    EXPECT_FALSE(instance.isPrimary());
    EXPECT_FALSE(instance.sendMessage("wakeup", 1000));
    // Refusing the folder also means that no socket file is made in it.
    EXPECT_FALSE(QFile::exists(SingleInstance::socketPathIn(_folder.path())));
    EXPECT_THAT(log.messages(), Contains(QStartsWith("No private runtime folder (")));
}

TEST_F(SingleInstanceTest, peer_sending_an_endless_line_is_cut_off_and_later_starts_still_get_through)
{
    SingleInstance first(nullptr, _folder.path());
    QueuedSignalSpy received(&first, SIGNAL(messageReceived(QString)));
    std::thread flood([path = first.socketPath()] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(test_limits::kHangLimitMs))
            return;
        // 4096 bytes with no line end; the peer then waits until the running instance drops it.
        socket.write(QByteArray(4096, 'x'));
        socket.waitForBytesWritten(test_limits::kHangLimitMs);
        socket.waitForDisconnected(test_limits::kHangLimitMs);
    });
    LaterStart later(_folder.path(), "wakeup");
    ASSERT_TRUE(received.wait(1));
    flood.join();
    EXPECT_TRUE(later.delivered());
    // Exactly one message: the flood's bytes never arrive as a message of their own.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.last().value(0).toString(), "wakeup");
}
