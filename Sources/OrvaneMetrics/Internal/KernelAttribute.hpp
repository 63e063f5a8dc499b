#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Reading one value of the kernel's attribute files under /sys and /proc (and the one-line
// files of /etc): the first line with surrounding blanks and the NUL that ends a
// device-tree string removed, or that line as a whole decimal number.
namespace orvane::kernelAttribute {

inline std::optional<std::string> firstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    constexpr std::string_view blanks(" \t\r\0", 4);
    const auto last = line.find_last_not_of(blanks);
    if (last == std::string::npos) {
        return std::string();
    }
    return line.substr(line.find_first_not_of(blanks), last + 1 - line.find_first_not_of(blanks));
}

// The first line as firstLine reads it; absent when it is empty too.
inline std::optional<std::string> nonEmptyLine(const std::filesystem::path& path) {
    auto line = firstLine(path);
    if (!line || line->empty()) {
        return std::nullopt;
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
