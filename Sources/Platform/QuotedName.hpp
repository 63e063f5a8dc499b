#pragma once

#include <string>

namespace orvane::platform {

// A name set in a sentence a person reads, between curly quotes: “name”. It takes a string
// itself so that a call with one picks it over std::quoted, which argument lookup finds too.
std::string quoted(const std::string& name);

} // namespace orvane::platform
