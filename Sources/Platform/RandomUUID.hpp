#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// A random (version 4) UUID in canonical upper-case text, for example
// "0F8E3C5A-9B1D-4E2F-A7C6-1D2E3F405162"; absent when the kernel gives no random bytes.
std::optional<std::string> randomUUID();

} // namespace orvane::platform
