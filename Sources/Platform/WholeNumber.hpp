#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

// Numbers read from the kernel's files, tools' output and stored text: the number must be the
// whole text, so "12abc", " 12" or "" are absent rather than half-read.
namespace orvane::platform {

template <std::integral Number>
std::optional<Number> wholeNumber(std::string_view text, int base = 10) {
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

template <std::floating_point Number>
std::optional<Number> wholeNumber(std::string_view text,
                                  std::chars_format format = std::chars_format::general) {
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, format);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// As wholeNumber, also with a leading "+" as people and some tools write it ("+5", not "+-5").
template <std::signed_integral Number> std::optional<Number> signedWholeNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    return wholeNumber<Number>(text);
}

} // namespace orvane::platform
