#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

// The sample training computer served on the network link by a child
// process (a kftp server on ::1), so that its files are not in the
// process being measured. Make it before the process starts any thread:
// the child is forked. The child ends when this object goes (or when
// this process ends without it).
class ServedSampleDevice {
public:
    // Throws std::runtime_error when the child did not report its server in time.
    ServedSampleDevice(int exercises, int sampleBytes);
    ~ServedSampleDevice();
    ServedSampleDevice(const ServedSampleDevice&) = delete;
    ServedSampleDevice& operator=(const ServedSampleDevice&) = delete;

    std::uint16_t port() const { return _port; }

private:
    [[noreturn]] static void serve(int exercises, int sampleBytes, int report, int lifeline);
    void readReport(int report);

    pid_t _child = -1;
    int _lifeline = -1;
    std::uint16_t _port = 0;
};
