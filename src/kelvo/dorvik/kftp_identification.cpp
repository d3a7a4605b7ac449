/*
 * Identifies a device from its greeting line or, when the greeting read times out, from the device
 * id stored in "/DEVICE.BPB". Both paths set the client's device id, but only the greeting path
 * also sets the FTP server version. Any other greeting-read failure leaves the device
 * unidentified.
 */
#include "kelvo/dorvik/kftp_identification.hpp"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "device.pb.h"
#include "kelvo/dorvik/kftp_client.hpp"
#include "kelvo/dorvik/kftp_greeting.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace dorvik {
namespace {

// The device id text of "/DEVICE.BPB" as a number; 0 when it is no
// hexadecimal number (a device id is never 0).
unsigned long long hexadecimal_id(std::string const& text)
{
    // The character check rejects signs, spaces and "0x" prefixes that strtoull would otherwise
    // accept; errno catches ids beyond unsigned long long, which strtoull clamps instead of
    // failing.
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return 0;
    errno = 0;
    auto const id = std::strtoull(text.c_str(), nullptr, 16);
    return errno == 0 ? id : 0;
}

bool identify_by_greeting(kftp_client& client, std::string const& line)
{
    auto const greeting = parse_greeting(line);
    if (!greeting)
        return false;
    client.set_device_id(greeting->device_id);
    // Only the version's major part is kept, cut to its low byte.
    client.set_ftp_server_version(static_cast<unsigned char>(greeting->server_version.major()));
    return true;
}

bool identify_by_device_info(kftp_client& client)
{
    std::string path = "/DEVICE.BPB";
    std::stringstream content;
    client.read(path, content);
    data::PbDeviceInfo info;
    if (!info.ParseFromIstream(&content)) {
        tracef("kftp_identification", __LINE__, "identify_device", "Failed to parse device information.");
        return false;
    }
    auto const id = hexadecimal_id(info.deviceid());
    if (id == 0)
        return false;
    client.set_device_id(id);
    return true;
}

}  // namespace

bool identify_device(kftp_client& client)
{
    std::string greeting;
    auto const result = client.read_greeting(greeting);
    if (result == 0)
        return identify_by_greeting(client, greeting);
    // No greeting came in time.
    if (result == kftp_tcpip::result_timed_out)
        return identify_by_device_info(client);
    return false;
}

}  // namespace dorvik
}  // namespace kelvo
