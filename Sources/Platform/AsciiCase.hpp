#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

// The ASCII letters A to Z lower-cased, every other byte kept, whatever the user's locale: for
// names compared as ASCII (kernel and sensor names, identifiers, file-name extensions,
// protocol keys). Words a person reads are lower-cased in full by `orvane::lowercased`.
std::string asciiLowercased(std::string_view text);

// Whether every byte is ASCII: such a text needs no Unicode rule (and no ICU).
bool isASCII(std::string_view text);

} // namespace orvane::platform
