#pragma once

// Runs the registered benchmarks, then prints the throughput of the kftp
// path and of the bare exchange of the same frames, and their ratio.
// Both benchmarks must be registered with MinTime(2.0) and UseRealTime().
int run_transfer_ratio(int argc, char** argv, char const* kftp_benchmark, char const* bare_benchmark,
                       double moved_bytes, char const* kftp_label, char const* bare_label);
