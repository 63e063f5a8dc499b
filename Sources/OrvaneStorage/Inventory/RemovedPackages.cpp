#include "OrvaneStorage/Inventory/RemovedPackages.hpp"

#include "Platform/BoundedFileRead.hpp"

namespace orvane::RemovedPackages {
namespace {

// A full system's status file is a few megabytes.
constexpr std::size_t statusCap = 256 * 1024 * 1024;

std::string_view valueOf(std::string_view line, std::string_view key) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') {
        return {};
    }
    std::string_view value = line.substr(key.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    return value;
}

} // namespace

std::set<std::string> inStatus(std::string_view text) {
    std::set<std::string> names;
    std::string_view package;
    bool removed = false;
    const auto finish = [&] {
        if (!package.empty() && removed) {
            names.emplace(package);
        }
        package = {};
        removed = false;
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line == "\r") {
            finish();
        } else if (const auto name = valueOf(line, "Package"); !name.empty()) {
            package = name;
        } else if (const auto status = valueOf(line, "Status"); !status.empty()) {
            removed = status.ends_with(" config-files");
        }
    }
    finish();
    return names;
}

std::set<std::string> read(const std::string& path) {
    const auto text = platform::readBoundedRegularFile(path, statusCap);
    return text ? inStatus(*text) : std::set<std::string>{};
}

} // namespace orvane::RemovedPackages
