// The SIGINT handler behind eoi / uneoi: while armed, an interrupt ends the
// process at once with exit status 1.
#pragma once

// Input: a handler. Output: none. When no handler of ours is installed,
// installs it for SIGINT and remembers the previous disposition; otherwise
// does nothing.
void install_sigint_handler(void (*handler)(int));

// Input: none. Output: none. When a handler was installed, restores the
// remembered disposition; otherwise does nothing.
void restore_sigint_handler();

// Input: the signal number. Writes "Caught signal <n>\n" to standard error and
// ends the process with status 1. Async-signal-safe: no allocation, no stdio,
// no at-exit destructors (which could wait on a lock the interrupted code holds).
[[noreturn]] void on_sigint(int signal_number);
