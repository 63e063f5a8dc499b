#pragma once

#include <string>

namespace orvane::platform {

// The system's message text for an error number (strerror), safe to call from any thread.
std::string errorMessage(int errorNumber);

} // namespace orvane::platform
