#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// One attribute file of the kernel's power-supply class, read and written as the kernel
// expects: the first line of a small file, one value written whole.
namespace orvane::powerSupplyAttribute {

struct Text {
    std::optional<std::string> value; // the first line without its line end
    int error = 0;                    // errno when it could not be read
};

Text read(const std::filesystem::path& path);
// Absent unless the first line is one decimal integer.
std::optional<std::int64_t> readInteger(const std::filesystem::path& path);
// 0, or errno when the file could not be opened or the kernel refused the value.
int write(const std::filesystem::path& path, std::string_view value);

} // namespace orvane::powerSupplyAttribute
