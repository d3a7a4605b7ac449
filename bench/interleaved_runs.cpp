/*
 * Timing helpers for the benchmarks. run_interleaved runs the warm-ups, then rounds that each time
 * every case once with the steady clock, and collects the times in a case_times per case. The
 * statistics interpolate over a sorted copy of those times. print_times, times_of and
 * print_comparison report the results, while rounds_from_arguments and cases_chosen read the
 * command line.
 */
#include "interleaved_runs.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

// Takes the vector by value, so sorting leaves the caller's times in run order. It then
// interpolates linearly between neighbours: with four values and fraction 0.5, place is 1.5, so
// the result is the mean of the second and third values. An empty vector gives 0.
double at_fraction(std::vector<double> sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    double const place = fraction * static_cast<double>(sorted.size() - 1);
    auto const below = static_cast<std::size_t>(place);
    // The min keeps `above` in range when place falls exactly on the last element, as it does for
    // fraction 1.
    auto const above = std::min(below + 1, sorted.size() - 1);
    double const weight = place - static_cast<double>(below);
    return sorted[below] * (1 - weight) + sorted[above] * weight;
}

double time_once(std::function<void()> const& run)
{
    auto const started = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double, std::milli> const took = std::chrono::steady_clock::now() - started;
    return took.count();
}

}  // namespace

double case_times::median() const
{
    return at_fraction(ms, 0.5);
}

double case_times::quartile(int which) const
{
    // Any value other than 1 gives the third quartile.
    return at_fraction(ms, which == 1 ? 0.25 : 0.75);
}

double case_times::lowest() const
{
    return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end());
}

double case_times::highest() const
{
    return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

std::vector<case_times> run_interleaved(std::vector<timed_case> const& cases, int warm_ups, int rounds)
{
    // Warm-up runs are not timed.
    for (int i = 0; i < warm_ups; ++i)
        for (auto const& each : cases)
            each.run();
    std::vector<case_times> times;
    // times[i] belongs to cases[i], which the timing loop relies on.
    for (auto const& each : cases)
        times.push_back({each.name, {}});
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            times[i].ms.push_back(time_once(cases[i].run));
    return times;
}

std::string load_average_text()
{
    double load[3] = {0, 0, 0};
    // Anything but three samples, including failure, is reported as unknown.
    if (getloadavg(load, 3) != 3)
        return "load average: unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load average: %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

void print_times(std::vector<case_times> const& times)
{
    std::printf("%-28s %10s %10s %10s %10s %10s %6s\n", "case (ms)", "median", "q1", "q3", "min", "max", "runs");
    for (auto const& each : times)
        std::printf("%-28s %10.3f %10.3f %10.3f %10.3f %10.3f %6zu\n", each.name.c_str(), each.median(),
                    each.quartile(1), each.quartile(3), each.lowest(), each.highest(), each.ms.size());
}

case_times const* times_of(std::vector<case_times> const& times, std::string const& name)
{
    for (auto const& each : times)
        if (each.name == name)
            return &each;
    return nullptr;
}

void rounds_from_arguments(int argc, char** argv, int& rounds, int& warm_ups)
{
    // atoi gives 0 for text that is not a number, so a bad ROUNDS becomes 1 and a bad WARM_UPS 0.
    // A missing argument leaves the caller's default.
    if (argc > 1)
        rounds = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        warm_ups = std::max(0, std::atoi(argv[2]));
}

std::vector<timed_case> cases_chosen(int argc, char** argv, std::vector<timed_case> cases)
{
    // A CASE argument keeps the cases whose names contain it; one that matches nothing leaves no
    // case.
    if (argc <= 3)
        return cases;
    std::vector<timed_case> chosen;
    for (auto& each : cases)
        if (each.name.find(argv[3]) != std::string::npos)
            chosen.push_back(std::move(each));
    return chosen;
}

void keep_freed_memory()
{
    // Uses one arena, serves blocks below 32 MiB from the heap rather than by mmap, and returns
    // freed memory to the system only above 1 GiB of free space at the top.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void print_comparison(char const* kind, case_times const& library, case_times const& bare, std::size_t reports,
                      char const* unit)
{
    std::printf("%s: library / bare %.2f (medians %.1f / %.1f ms)\n", kind, library.median() / bare.median(),
                library.median(), bare.median());
    // With the default of 0 reports, only the ratio line is printed.
    if (reports == 0)
        return;
    constexpr double full_speed_us = 1000;
    constexpr double high_speed_us = 125;
    // Turns the median from milliseconds into microseconds per report: a 50 ms median over 1000
    // reports gives 50 us, 5% of a full-speed frame and 40% of a high-speed one.
    double const per_report_us = 1000 * library.median() / static_cast<double>(reports);
    double const extra_us = 1000 * (library.median() - bare.median()) / static_cast<double>(reports);
    std::printf("%s: %zu %ss; library %.2f us per %s (%.2f%% of a full-speed frame, %.1f%% of a high-speed "
                "one); over the bare client %.2f us per %s (%.2f%% / %.1f%%)\n",
                kind, reports, unit, per_report_us, unit, 100 * per_report_us / full_speed_us,
                100 * per_report_us / high_speed_us, extra_us, unit, 100 * extra_us / full_speed_us,
                100 * extra_us / high_speed_us);
}
