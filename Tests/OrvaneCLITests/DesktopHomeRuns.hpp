#pragma once

#include "KestrinSession.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace orvane::testing {

// The tool's runs over a desktop home as a test reads them: what `cleanup list --all` offers
// and what `remove` moved, by path.
namespace DesktopHomeRuns {

// The data folder in the home folder, as for a real user: it holds the user's flatpak
// installation, the exported entries and the fonts.
inline void useDataFolderOfTheHome(KestrinSession& session) {
    for (std::string& variable : session.environment()) {
        if (variable.starts_with("XDG_DATA_HOME=")) {
            variable = "XDG_DATA_HOME=" + session.home() + "/.local/share";
        }
    }
}

// What `cleanup list --all` offers after a scan of the home, by home-relative path.
inline std::map<std::string, JSONValue> offered(const KestrinSession& session) {
    const auto scanned = session.run({"scan", "home"});
    EXPECT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    std::map<std::string, JSONValue> items;
    if (const auto* list = listed.json()["items"]->arrayValue()) {
        for (const auto& item : *list) {
            items.emplace(*item["path"]->stringValue(), item);
        }
    }
    return items;
}

// `remove --confirm` of the home-relative paths.
inline KestrinResult removing(const KestrinSession& session, const LinuxDesktopHome& desktop,
                              const std::vector<std::string>& paths) {
    std::vector<std::string> arguments = {"remove"};
    for (const std::string& path : paths) {
        arguments.push_back(desktop.at(path));
    }
    arguments.emplace_back("--confirm");
    return session.run(arguments);
}

// What a `remove` moved, by its full path.
inline std::map<std::string, JSONValue> moved(const KestrinResult& removed) {
    std::map<std::string, JSONValue> entries;
    if (const auto* list = removed.json()["moved_to_quarantine"]
                               ? removed.json()["moved_to_quarantine"]->arrayValue()
                               : nullptr) {
        for (const auto& entry : *list) {
            entries.emplace(*entry["path"]->stringValue(), entry);
        }
    }
    return entries;
}

} // namespace DesktopHomeRuns
} // namespace orvane::testing
