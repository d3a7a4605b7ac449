#pragma once
#include <functional>
#include <string>
#include <vector>

// One thing to time: a name and a run that does it once.
struct timed_case {
    std::string name;
    std::function<void()> run;
};

// The times of one case over the measured rounds, in milliseconds.
struct case_times {
    std::string name;
    std::vector<double> ms;

    double median() const;
    double quartile(int which) const;  // 1 or 3
    double lowest() const;
    double highest() const;
};

// Runs every case `warm_ups` times, then `rounds` rounds in each of which
// every case runs once, in the order given, so that a change in the
// machine's load falls on all of them alike.
std::vector<case_times> run_interleaved(std::vector<timed_case> const& cases, int warm_ups, int rounds);

// "load average: 1.23 1.10 0.98", as the system reports it now.
std::string load_average_text();

// One line per case: median, quartiles and extremes.
void print_times(std::vector<case_times> const& times);

// The case named `name`, or null.
case_times const* times_of(std::vector<case_times> const& times, std::string const& name);

// Rounds and warm-ups from the command line ("ROUNDS [WARM_UPS]"), with defaults.
void rounds_from_arguments(int argc, char** argv, int& rounds, int& warm_ups);

// The cases whose names hold the command line's third argument, if any.
std::vector<timed_case> cases_chosen(int argc, char** argv, std::vector<timed_case> cases);

// The simulated device copies whole files on its server threads: with one
// allocator arena for all threads and freed memory kept, what one run freed
// serves the next, and no run pays for fresh pages (with an arena per
// thread, a run after a write paid up to 200 ms for them). Call before any
// thread starts.
void keep_freed_memory();

// "KIND: library / bare R (medians L / B ms)"; with `reports` (the USB
// reports or frames, `unit`, that one transfer exchanges) also the time per
// report, the library's and its extra over the bare client's, against the
// USB frame times (1 ms full speed, 125 us high speed).
void print_comparison(char const* kind, case_times const& library, case_times const& bare, std::size_t reports = 0,
                      char const* unit = "report");
