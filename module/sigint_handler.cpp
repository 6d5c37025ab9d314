#include "module/sigint_handler.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>

namespace {

// Process-wide; touched only under the interpreter lock (and zero at load).
struct SigintRecord {
    bool sigint_handler_installed;
    // The whole previous disposition (handler, flags and mask), so that restoring
    // it also restores flags such as the absence of SA_RESTART, which lets an
    // interrupt break blocking system calls for the interpreter's own handler.
    struct sigaction previous_sigint_handler;
};

SigintRecord sigint_record{};

// Writes all of text to fd 2, retrying after interruptions and partial writes.
void write_stderr(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

void install_sigint_handler(void (*handler)(int)) {
    if (sigint_record.sigint_handler_installed) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &sigint_record.previous_sigint_handler);
    sigint_record.sigint_handler_installed = true;
}

void restore_sigint_handler() {
    if (!sigint_record.sigint_handler_installed) return;
    sigaction(SIGINT, &sigint_record.previous_sigint_handler, nullptr);
    sigint_record.sigint_handler_installed = false;
}

void on_sigint(int signal_number) {
    static const char prefix[] = "Caught signal ";
    char text[sizeof(prefix) + 16];
    size_t length = 0;
    for (size_t i = 0; i + 1 < sizeof(prefix); ++i) text[length++] = prefix[i];
    // Decimal digits, least significant first, then reversed into place.
    long value = signal_number;
    if (value < 0) {
        text[length++] = '-';
        value = -value;
    }
    char digits[12];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) text[length++] = digits[--count];
    text[length++] = '\n';
    write_stderr(text, length);
    _exit(1);
}
