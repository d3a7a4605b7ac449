/*
 * Keeps a device file's bytes in memory up to a ceiling. No put area is set, so single bytes go
 * through overflow and blocks through xsputn, and both reach the same ceiling check.
 */
#include "DeviceFileSink.h"

#include <utility>

namespace VantorLib {

DeviceFileSink::DeviceFileSink(std::function<void()> onOverflow, qint64 ceiling)
    : _onOverflow(std::move(onOverflow)), _ceiling(ceiling)
{
}

QByteArray DeviceFileSink::take()
{
    return std::exchange(_bytes, QByteArray());
}

DeviceFileSink::int_type DeviceFileSink::overflow(int_type byte)
{
    if (traits_type::eq_int_type(byte, traits_type::eof()))
        return traits_type::not_eof(byte);
    const char one = traits_type::to_char_type(byte);
    return xsputn(&one, 1) == 1 ? byte : traits_type::eof();
}

std::streamsize DeviceFileSink::xsputn(const char* bytes, std::streamsize count)
{
    if (_overflowed)
        return 0;
    // Comparing against the room left avoids computing size plus count. Once the flag is set,
    // every later write returns 0 and onOverflow has run only once.
    if (count > _ceiling - _bytes.size()) {
        _overflowed = true;
        _bytes.clear();
        if (_onOverflow)
            _onOverflow();
        return 0;
    }
    _bytes.append(bytes, int(count));
    return count;
}

}  // namespace VantorLib
