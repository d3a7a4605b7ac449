#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <streambuf>

namespace VantorLib {

// Where the device library writes the bytes of one device file that is read
// into memory. It keeps them up to a ceiling. The first byte beyond it is
// refused (the stream then fails) and, once, onOverflow runs, which cancels
// the read on the session: the links stop on a refused byte or on the
// cancel, whichever they look at. Nothing beyond the ceiling is kept, so a
// device that streams without end cannot fill the computer's memory.
//
// kDeviceFileCeiling is far above any file that a training computer holds,
// and keeps the Base64 text of a file that a page reads well within what a
// string can hold.
//
// One read at a time, on the thread that reads; onOverflow runs there.
class DeviceFileSink : public std::streambuf {
public:
    static constexpr qint64 kDeviceFileCeiling = 256 * 1024 * 1024;

    explicit DeviceFileSink(std::function<void()> onOverflow, qint64 ceiling = kDeviceFileCeiling);

    qint64 ceiling() const { return _ceiling; }
    // Whether more bytes came than the ceiling allows.
    bool overflowed() const { return _overflowed; }
    // The bytes kept so far; the sink is empty afterwards.
    QByteArray take();

protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

private:
    std::function<void()> _onOverflow;
    QByteArray _bytes;
    qint64 _ceiling;
    bool _overflowed = false;
};

}  // namespace VantorLib
