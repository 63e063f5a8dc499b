#include "Platform/ErrorMessage.hpp"

#include <array>
#include <cstring>

namespace orvane::platform {

std::string errorMessage(int errorNumber) {
    std::array<char, 256> buffer{};
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = ::strerror_r(errorNumber, buffer.data(), buffer.size());
    return text != nullptr ? std::string(text) : std::string("Unknown error");
}

} // namespace orvane::platform
