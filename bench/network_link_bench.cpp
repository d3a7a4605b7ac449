// A 16 MiB read and write through the network link against the simulated
// device on loopback TCP, and the same bytes sent over a bare loopback TCP
// connection; the ratios of their times close the output.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "linked_network_device.hpp"


namespace {

std::size_t const transfer = bulk_content().size();

std::string const& content()
{
    return bulk_content();
}

void client_read(benchmark::State& state)
{
    linked_network_device linked("/BENCH.BIN");
    for (auto _ : state) {
        std::stringstream out;
        std::string path = "/BENCH.BIN";
        linked.client->read(path, out);
        if (out.str().size() != transfer)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * transfer));
}

void client_write(benchmark::State& state)
{
    linked_network_device linked("/BENCH.BIN");
    for (auto _ : state) {
        std::istringstream in(content());
        std::string path = "/WRITTEN.BIN";
        linked.client->write(path, in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * transfer));
}

// The same bytes over a bare loopback connection: sent in 16 KiB pieces,
// read by a thread that answers one byte at the end.
void bare_loopback(benchmark::State& state)
{
    int const listener = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int const sender = socket(AF_INET6, SOCK_STREAM, 0);
    connect(sender, reinterpret_cast<sockaddr*>(&address), length);
    int const receiver = accept(listener, nullptr, nullptr);
    std::thread reading([&] {
        std::string buffer(16384, '\0');
        for (;;) {
            std::size_t got = 0;
            while (got < transfer) {
                auto const n = recv(receiver, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                got += static_cast<std::size_t>(n);
            }
            send(receiver, "k", 1, 0);
        }
    });
    auto const& bytes = content();
    for (auto _ : state) {
        for (std::size_t sent = 0; sent < transfer;) {
            auto const n = send(sender, bytes.data() + sent, std::min<std::size_t>(16384, transfer - sent), 0);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        char done;
        recv(sender, &done, 1, 0);
    }
    shutdown(sender, SHUT_RDWR);
    reading.join();
    close(sender);
    close(receiver);
    close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * transfer));
}

BENCHMARK(client_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(client_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_loopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console output, then each link transfer's time over the bare one's.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto const bare = seconds_.find("bare_loopback/real_time");
        if (bare == seconds_.end() || bare->second <= 0)
            return;
        for (auto const* name : {"client_read/real_time", "client_write/real_time"})
            if (auto const found = seconds_.find(name); found != seconds_.end())
                std::printf("%s / bare_loopback: %.2f\n", name, found->second / bare->second);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
