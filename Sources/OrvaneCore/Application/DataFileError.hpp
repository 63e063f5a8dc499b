#pragma once

#include "OrvaneCore/Error.hpp"
#include "Platform/DataFile.hpp"

#include <string>
#include <sys/types.h>

namespace orvane {

// One of Kestrin's files that could not be opened: the sentence names it, and when something
// other than a regular file stands at its name (a FIFO, a socket, a device, a folder, a link),
// says what and that moving it away lets the work go on. Nothing waited on it.
class DataFileError : public Error {
public:
    DataFileError(const std::string& path, const platform::DataFileOpening& opening);

    // The sentence alone, for callers that report failures as text.
    static std::string sentence(const std::string& path, const platform::DataFileOpening& opening);
    // The sentence for `path` holding something of `type` (S_IFMT bits) instead of a file.
    static std::string foreignSentence(const std::string& path, mode_t type);
    // What `type` is, in words: "a FIFO (named pipe)", "a socket", …
    static const char* kindOf(mode_t type);
};

} // namespace orvane
