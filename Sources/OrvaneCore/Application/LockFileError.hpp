#pragma once

#include "OrvaneCore/Error.hpp"
#include "Platform/LockFile.hpp"

#include <string>

namespace orvane {

// A lock file that could not be opened: the sentence names it, and when something other than
// a regular file stands at its name (a FIFO, a folder, a device, a link), says what and that
// moving it away lets the work go on. Nothing waited on it.
class LockFileError : public Error {
public:
    LockFileError(const std::string& path, const platform::LockFileOpening& opening);

    // The sentence alone, for callers that report failures as text.
    static std::string sentence(const std::string& path, const platform::LockFileOpening& opening);
};

} // namespace orvane
