/*
 * Cuts a text into lines and collects the wanted fields of each record until an empty line or the
 * end of the text. Nothing is copied: the values are views into the caller's text and are valid
 * only as long as it is.
 */
#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"

#include <algorithm>

namespace orvane::PackageStatusRecords {

std::string_view field(std::string_view line, std::string_view key) {
    // The colon must follow the key at once, so "Version" does not match "Version-Note: 1". The
    // size is tested before the index.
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

void forEach(std::string_view text,
             const std::function<void(std::string_view package, std::string_view status)>& record) {
    forEachRecord(text, [&](const Record& each) { record(each.package, each.status); });
}

void forEachRecord(std::string_view text, const std::function<void(const Record&)>& record) {
    Record current;
    const auto finish = [&] {
        if (!current.package.empty()) {
            record(current);
        }
        // Cleared even when the record was skipped, so that its status cannot pass to the next
        // one.
        current = {};
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // A lone "\r" is an empty line in a text with CRLF line ends.
        if (line.empty() || line == "\r") {
            finish();
        } else if (const auto name = field(line, "Package"); !name.empty()) {
            current.package = name;
        } else if (const auto state = field(line, "Status"); !state.empty()) {
            current.status = state;
        } else if (const auto version = field(line, "Version"); !version.empty()) {
            current.version = version;
        }
    }
    finish();
}

} // namespace orvane::PackageStatusRecords
