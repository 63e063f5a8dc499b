#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Standard Base64 (RFC 4648 alphabet, with "=" padding), the form raw bytes take in JSON.
std::string base64Encoded(std::span<const std::uint8_t> bytes);

// Absent for text that is not padded standard Base64; whitespace is not accepted.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

} // namespace orvane
