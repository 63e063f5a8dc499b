#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

// One value of a fixture property list: a text, or a list of texts.
struct PlistEntry {
    std::string key;
    std::vector<std::string> values;
    bool isList = false;
};

inline std::string escapedXML(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes an XML property list whose root is a dictionary, creating the folders on the way.
inline void writePlist(const std::filesystem::path& path, const std::vector<PlistEntry>& entries) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    for (const auto& entry : entries) {
        out << "<key>" << escapedXML(entry.key) << "</key>";
        if (entry.isList) {
            out << "<array>";
            for (const auto& value : entry.values) {
                out << "<string>" << escapedXML(value) << "</string>";
            }
            out << "</array>\n";
        } else {
            out << "<string>" << escapedXML(entry.values.at(0)) << "</string>\n";
        }
    }
    out << "</dict></plist>\n";
}

inline PlistEntry text(std::string key, std::string value) {
    return PlistEntry{std::move(key), {std::move(value)}, false};
}
inline PlistEntry list(std::string key, std::vector<std::string> values) {
    return PlistEntry{std::move(key), std::move(values), true};
}

// A bundle at `path` with an information property list naming `bundleID` and `name`.
inline void writeBundle(const std::filesystem::path& path, const std::string& bundleID,
                        const std::string& name = "") {
    std::vector<PlistEntry> entries{text("CFBundleIdentifier", bundleID)};
    if (!name.empty()) {
        entries.push_back(text("CFBundleName", name));
    }
    writePlist(path / "Contents/Info.plist", entries);
}

inline void writeText(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// An application value for graph tests, with optional team, groups and components.
inline InstalledApp app(std::string bundleID, std::string name, std::string path = "",
                        std::vector<BundleComponent> components = {},
                        std::optional<std::string> teamID = std::nullopt,
                        std::vector<std::string> groups = {}) {
    InstalledApp result;
    result.bundleID = std::move(bundleID);
    result.name = std::move(name);
    result.path = path.empty() ? "/Applications/" + result.name + ".app" : std::move(path);
    result.components = std::move(components);
    result.signature.teamID = std::move(teamID);
    result.signature.appGroups = std::move(groups);
    return result;
}

} // namespace orvane::testing
