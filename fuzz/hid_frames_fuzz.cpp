// libFuzzer target: device frames as the HID framing parses them. The input
// is cut into 64-byte reports (the last one padded with zeros); they are
// read first as a response, then whatever is left as notifications.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "kelvo/exception.hpp"
#include "kelvo/usb/hid_notification_assembler.hpp"
#include "kelvo/usb/hid_response_assembler.hpp"

namespace {

struct report_feed {
    std::uint8_t const* data;
    std::size_t size;
    std::size_t at = 0;

    bool next(kelvo::usb::hid_report& report)
    {
        if (at >= size)
            return false;
        report.clear();
        for (std::size_t i = 0; i < kelvo::usb::hid_report::size && at < size; ++i)
            report[i] = data[at++];
        return true;
    }
};

struct feed_ended {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    report_feed feed{data, size};
    std::stringstream out;
    kelvo::usb::hid_response_assembler response(
        [&feed](kelvo::usb::hid_report& frame) {
            if (!feed.next(frame))
                throw feed_ended();
        },
        [](kelvo::usb::hid_report const&) {});
    try {
        response.assemble(out);
    } catch (kelvo::exception const&) {
    } catch (feed_ended const&) {
    }
    kelvo::usb::hid_report first;
    while (feed.next(first)) {
        int id = 0;
        std::stringstream params;
        kelvo::usb::hid_notification_assembler::assemble(
            first, [&feed](kelvo::usb::hid_report& next) { return feed.next(next) ? 0 : ETIMEDOUT; }, id, params);
    }
    return 0;
}
