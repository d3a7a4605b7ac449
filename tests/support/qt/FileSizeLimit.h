#pragma once
#include <csignal>
#include <sys/resource.h>

// While it exists, no file of this process can grow past `bytes` (the
// process's file size limit): a write beyond it fails (EFBIG) as it would
// on a disk that is full there. The signal such a write raises is ignored
// meanwhile. Both are process-wide: hold it only around the writes tested.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return _set; }

private:
    struct rlimit _previous {};
    struct sigaction _previousAction {};
    bool _set = false;
};
