// Local file writes that count only once their bytes are on disk, and the
// bounded sink of device file reads.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <ostream>

#include "DeviceFileSink.h"
#include "FileWriteCheck.h"
#include "support/qt/FileSizeLimit.h"

using VantorLib::DeviceFileSink;
using VantorLib::FileWriteCheck;

namespace {

const qint64 kRoom = 69632;  // where the disk is full

QByteArray bytes(qint64 count)
{
    return QByteArray(int(count), 'm');
}

}  // namespace

// With room for kRoom bytes: what fits is written whole; a write past it
// fails, at once or, for bytes the file had only buffered, at the close.
TEST(file_writes_test, a_write_succeeds_only_when_every_byte_reached_the_disk)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* what;
        qint64 head;  // written with writeAll
        qint64 tail;  // then written as QFile buffers it, left to the close
        bool writeAll;  // what writeAll reports
        bool close;     // what the close reports
    } rows[] = {
        {"all of it fits exactly", kRoom - 4096, 4096, true, true},
        {"one write past the room (nothing left for the close)", kRoom + 4096, 0, false, true},
        {"a buffered tail past the room", kRoom - 4096, 8192, true, false},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile file(folder.filePath(QString::number(index++)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        FileSizeLimit full(kRoom);
        ASSERT_TRUE(full.isSet());
        EXPECT_EQ(FileWriteCheck::writeAll(file, bytes(row.head)), row.writeAll);
        // QFile keeps a small tail in its buffer and reports it written.
        EXPECT_EQ(file.write(bytes(row.tail)), row.tail);
        EXPECT_EQ(FileWriteCheck::close(file), row.close);
        EXPECT_FALSE(file.isOpen());
    }
    QFile closed(folder.filePath("never opened"));
    EXPECT_FALSE(FileWriteCheck::close(closed));
}

TEST(file_writes_test, write_and_close_reports_the_whole_file_or_failure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const qint64 size : {kRoom, kRoom + 1}) {
        SCOPED_TRACE(size);
        QFile file(folder.filePath(QString::number(size)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        FileSizeLimit full(kRoom);
        EXPECT_EQ(FileWriteCheck::writeAndClose(file, bytes(size)), size <= kRoom);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(QFileInfo(folder.filePath(QString::number(kRoom))).size(), kRoom);
}

// The sink keeps a file up to its ceiling; the first byte beyond fails the
// stream, drops what was kept and asks once for the read to stop.
TEST(file_writes_test, the_device_file_sink_stops_at_its_ceiling)
{
    const struct {
        const char* what;
        std::vector<std::string> writes;
        bool overflowed;
        QByteArray kept;
    } rows[] = {
        {"exactly the ceiling", {"01234", "56789"}, false, "0123456789"},
        {"one byte beyond", {"01234", "567890"}, true, ""},
        {"more after the overflow", {"0123456789a", "b", "cdef"}, true, ""},
        {"single bytes beyond", {"0123456789", "a", "b"}, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int stops = 0;
        DeviceFileSink sink([&stops] { ++stops; }, 10);
        std::ostream out(&sink);
        for (const std::string& write : row.writes) {
            if (write.size() == 1)
                out << write.front();
            else
                out.write(write.data(), std::streamsize(write.size()));
        }
        EXPECT_EQ(sink.overflowed(), row.overflowed);
        EXPECT_EQ(out.good(), !row.overflowed);
        EXPECT_EQ(stops, row.overflowed ? 1 : 0);
        EXPECT_EQ(sink.take(), row.kept);
    }
    EXPECT_EQ(DeviceFileSink([] {}).ceiling(), 256 * 1024 * 1024);
}
