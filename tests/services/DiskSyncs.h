#pragma once
#include <QString>
#include <sys/types.h>
#include <vector>

// Records the calls that force a file to disk (fsync and fdatasync) that this
// test program makes while an object of this class exists: by thread and
// file. The program's own definitions of the two calls come before the C
// library's for every library it loads, and pass each call on to it.
class DiskSyncs {
public:
    struct Call {
        pid_t thread;
        QString file;
    };

    DiskSyncs();
    ~DiskSyncs();
    DiskSyncs(const DiskSyncs&) = delete;
    DiskSyncs& operator=(const DiskSyncs&) = delete;

    std::vector<Call> calls() const;
    static pid_t currentThread();
};
