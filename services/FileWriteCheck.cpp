#include "FileWriteCheck.h"

namespace VantorLib {

bool FileWriteCheck::writeAll(QFileDevice& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size() && file.flush();
}

// QFileDevice::close() keeps the error of its flush or of the close itself.
bool FileWriteCheck::close(QFileDevice& file)
{
    if (!file.isOpen())
        return false;
    const bool flushed = file.flush();
    file.close();
    return flushed && file.error() == QFileDevice::NoError;
}

bool FileWriteCheck::writeAndClose(QFileDevice& file, const QByteArray& bytes)
{
    const bool written = writeAll(file, bytes);
    return close(file) && written;
}

}  // namespace VantorLib
