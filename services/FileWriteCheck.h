#pragma once
#include <QByteArray>
#include <QFileDevice>

namespace VantorLib {

// Writes that count only once their bytes are on disk. QFile buffers what
// it is given, so a full disk may show only at the flush or at the close:
// every local write that reports success goes through these.
//
// Static functions on the caller's file; any thread. Nothing is logged:
// the caller names what failed.
class FileWriteCheck {
public:
    // Writes all of bytes to the open file and flushes them; false when any
    // of them could not be written.
    static bool writeAll(QFileDevice& file, const QByteArray& bytes);
    // Flushes and closes the file; false when it was not open, or when the
    // flush or the close failed.
    static bool close(QFileDevice& file);
    // writeAll, then close; the file is closed in any case.
    static bool writeAndClose(QFileDevice& file, const QByteArray& bytes);
};

}  // namespace VantorLib
