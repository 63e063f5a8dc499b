#include "OrvaneCLI/Output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvane::cli {

void printText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void printJSON(const JSONValue& document) {
    printText(document.serialized(true));
    printText("\n");
}

void printProgress(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    // One write per line, so that lines of several writers never interleave mid-line.
    const char* next = whole.data();
    std::size_t left = whole.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

void endSuccessfully() {
    std::fflush(stdout);
    std::_Exit(0);
}

void endWithStatus(int status) {
    std::fflush(stdout);
    std::exit(status);
}

} // namespace orvane::cli
