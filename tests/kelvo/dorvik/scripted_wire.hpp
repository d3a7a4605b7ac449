#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kelvo/dorvik/kftp_tcpip_controller.hpp"

// The three codec callbacks over in-memory bytes: what the codec writes is
// recorded call by call, and what the device "sends" is taken from
// `incoming` (frames and acknowledgements in the order the codec reads
// them). Every callback call is logged as W (write), A (acknowledgement) or
// F (frame); call number `fail_at` (from 0) returns `failure` instead (a
// write still records its bytes).
struct scripted_wire {
    std::string incoming;
    std::size_t taken = 0;
    std::vector<std::string> writes;
    std::string calls;
    int fail_at = -1;
    int failure = 440;

    kftp_tcpip_controller codec();

    std::string written() const;

    static int read_ack(kftp_tcpip::acknowledgement_frame& ack, void* context, int timeout_ms);
    static int read_frame(kftp_tcpip::message_frame& frame, void* context, int timeout_ms);
    static int write(char* bytes, std::size_t length, void* context, int timeout_ms);

private:
    int log(char call);
    bool take(unsigned char* into, std::size_t size);
};

// "30 00 0A 00" -> the four bytes.
std::string hex(char const* text);
