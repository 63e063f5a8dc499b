#include "OrvaneCLI/PathArguments.hpp"

#include "Platform/HomeSpelling.hpp"

#include <filesystem>
#include <system_error>

namespace orvane::cli {

std::string expandingTilde(std::string_view typed, std::string_view home) {
    if (typed == "~") {
        return std::string(home);
    }
    if (typed.starts_with("~/")) {
        return std::string(home) + std::string(typed.substr(1));
    }
    return std::string(typed);
}

std::string standardized(std::string_view typed, std::string_view home) {
    std::filesystem::path path(expandingTilde(typed, home));
    if (path.is_relative()) {
        std::error_code error;
        const auto working = std::filesystem::current_path(error);
        path = (error ? std::filesystem::path("/") : working) / path;
    }
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    // What the shell made of "~" names the home through its links; the tool works in the
    // resolved one.
    return platform::HomeSpelling(home).resolved(std::move(text));
}

} // namespace orvane::cli
