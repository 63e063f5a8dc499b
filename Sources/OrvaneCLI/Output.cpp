#include "OrvaneCLI/Output.hpp"

#include "Platform/ErrorMessage.hpp"
#include "Platform/FullIO.hpp"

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
    platform::FullIO::write(STDERR_FILENO, whole);
}

namespace {

// Writes out what standard output still buffers; false, after saying so on standard error,
// when any of the answer was lost (a full disk, a closed pipe), so the run cannot end as a
// success that nobody could read.
bool answerWritten() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) {
        return true;
    }
    std::string sentence = "kestrin: the answer could not be written to standard output";
    if (error != 0) {
        sentence += ": " + platform::errorMessage(error);
    }
    printProgress(sentence + ".");
    return false;
}

} // namespace

void endSuccessfully() {
    std::_Exit(answerWritten() ? 0 : 1);
}

void endWithStatus(int status) {
    const bool written = answerWritten();
    std::exit(status == 0 && !written ? 1 : status);
}

} // namespace orvane::cli
