/*
 * Forks a child that serves the sample device on a TCP server and writes its port as a line on the
 * report pipe. The parent holds the only write end of the lifeline pipe; the child blocks reading
 * it, so when the parent closes it (destructor or exit) the read ends and the child stops the
 * server. The parent reaps the child in the destructor.
 */
#include "served_sample_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "SampleTrainingComputer.h"
#include "sim/tcp_device_server.hpp"

namespace {

constexpr int kReportWaitMs = 60000;

}  // namespace

ServedSampleDevice::ServedSampleDevice(int exercises, int sampleBytes)
{
    int report[2];
    int lifeline[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(lifeline, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the device process");
    _child = ::fork();
    if (_child < 0)
        throw std::runtime_error("could not start the device process");
    // The child must close lifeline[1], or its own copy would keep the lifeline open and its read
    // would never end.
    if (_child == 0) {
        ::close(report[0]);
        ::close(lifeline[1]);
        serve(exercises, sampleBytes, report[1], lifeline[0]);
    }
    ::close(report[1]);
    ::close(lifeline[0]);
    _lifeline = lifeline[1];
    // report[1] is closed in the parent first, so a child that dies early gives end of file
    // instead of the full wait.
    readReport(report[0]);
    ::close(report[0]);
}

ServedSampleDevice::~ServedSampleDevice()
{
    ::close(_lifeline);
    int status = 0;
    ::waitpid(_child, &status, 0);
}

// The child: builds the sample, serves it and reports the port; ends when
// the parent closes the lifeline (or ends itself).
void ServedSampleDevice::serve(int exercises, int sampleBytes, int report, int lifeline)
{
    SampleTrainingComputer sample(exercises, sampleBytes);
    sim::tcp_device_options options;
    options.lifetime = std::chrono::hours(24);
    sim::tcp_device_server server(sample.device(), options);
    const std::string port = std::to_string(server.port()) + "\n";
    if (::write(report, port.data(), port.size()) != ssize_t(port.size()))
        ::_exit(1);
    ::close(report);
    char ignored;
    while (::read(lifeline, &ignored, 1) > 0) {
    }
    server.stop();
    ::_exit(0);
}

void ServedSampleDevice::readReport(int report)
{
    std::string line;
    char c;
    pollfd readable{report, POLLIN, 0};
    // Reads byte by byte until newline, end of file, error or 60 s of silence; "40123\n" yields
    // "40123".
    while (::poll(&readable, 1, kReportWaitMs) == 1 && ::read(report, &c, 1) == 1 && c != '\n')
        line += c;
    // Anything empty or not all digits means no usable port.
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("the device process did not report its server");
    _port = static_cast<std::uint16_t>(std::stoi(line));
}
