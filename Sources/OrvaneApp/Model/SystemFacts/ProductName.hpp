#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The computer's model name as its firmware gives it, for the Health screen.
namespace orvane::ProductName {

// The name in a firmware value: the bytes before the first zero byte, made valid UTF-8, without
// leading and trailing spaces and tabs; none when nothing is left.
std::optional<std::string> fromBytes(std::string_view bytes);

// The firmware's product name under `root`: the DMI product name, or else the device tree's
// model (which boards without DMI have); none when neither gives one.
std::optional<std::string> read(const std::filesystem::path& root = "/");

} // namespace orvane::ProductName
