"""The limit of a test's wait for something that is sure to come (a process
started, a command's answer): a limit for a hang, not a timing. It is the
suite's one hang limit (hang_limit.hpp, pages/limits.js), sized for a loaded
two-core machine, where work that takes a second alone can take thirty; a
wait that reaches it has hung."""

HANG_LIMIT_S = 60
