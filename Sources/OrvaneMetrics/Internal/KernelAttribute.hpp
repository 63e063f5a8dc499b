#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

// Reading one value of the kernel's attribute files under /sys and /proc: the first line
// with trailing blanks removed, or that line as a whole decimal number.
namespace orvane::kernelAttribute {

inline std::optional<std::string> firstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// Absent unless the whole line is one integer that fits in 64 bits.
inline std::optional<std::int64_t> integer(const std::filesystem::path& path) {
    const auto line = firstLine(path);
    if (!line || line->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = line->data() + line->size();
    const auto [stop, error] = std::from_chars(line->data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace orvane::kernelAttribute
