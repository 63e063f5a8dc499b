#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

// One shell word as the shell reads it: single quotes literal, double quotes with backslash
// escapes, a bare backslash escaping the next character. For the KEY=value files a shell
// sources (os-release, machine-info, TLP's settings) and texts printed in that form.
std::string unquoted(std::string_view word);

} // namespace orvane::platform
