#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"

#include <algorithm>

namespace orvane::PackageStatusRecords {
namespace {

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

void forEach(std::string_view text,
             const std::function<void(std::string_view package, std::string_view status)>& record) {
    std::string_view package;
    std::string_view status;
    const auto finish = [&] {
        if (!package.empty()) {
            record(package, status);
        }
        package = {};
        status = {};
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line == "\r") {
            finish();
        } else if (const auto name = valueOf(line, "Package"); !name.empty()) {
            package = name;
        } else if (const auto state = valueOf(line, "Status"); !state.empty()) {
            status = state;
        }
    }
    finish();
}

} // namespace orvane::PackageStatusRecords
