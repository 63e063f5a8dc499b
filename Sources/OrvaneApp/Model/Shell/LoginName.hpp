#pragma once

#include <string>

namespace orvane {

// The short login name of the user this program runs as; empty when the account database
// has none. Redaction removes it from what leaves the machine.
std::string loginName();

} // namespace orvane
