#pragma once
#include <QtGlobal>

// What this process uses, as the kernel counts it.
namespace ProcessUsage {
// User and system CPU time since the process started.
double cpuSeconds();
// Resident memory (VmRSS) in KiB; -1 when it cannot be read.
qint64 residentKb();
}  // namespace ProcessUsage
