/*
 * Lowers the process's file size limit for its lifetime and ignores SIGXFSZ meanwhile; the
 * destructor puts both back.
 */
#include "FileSizeLimit.h"

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (getrlimit(RLIMIT_FSIZE, &_previous) != 0 || sigaction(SIGXFSZ, &ignore, &_previousAction) != 0)
        return;
    struct rlimit limit = _previous;
    // Only the soft limit moves and the hard limit stays, so the destructor can raise the soft
    // limit back.
    limit.rlim_cur = bytes;
    _set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (_set)
        setrlimit(RLIMIT_FSIZE, &_previous);
    sigaction(SIGXFSZ, &_previousAction, nullptr);
}
