/*
 * Builds a small home folder on disk, indexes it and makes cleanup planners over the result, with
 * short builders for the rules, packs, apps and owned items that a planner test needs. A test
 * first writes files and folders, then calls `scanTree`, and only then asks a planner about them,
 * since the planner reads the index and not the files written after the scan. A call to `planner`
 * builds a new rule engine, while the index and the process list are shared with the fixture.
 */
#pragma once

#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "ScanTestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A home folder in a temporary tree, scanned into a real index, with a planner over the
// built-in rules (or a given pack) and a process list the test sets.
struct PlannerFixture {
    // Stays the first member, because `home` is initialised from it and members are initialised in
    // order of declaration.
    ScanFixture scan;
    std::string home = scan.at("home");
    std::shared_ptr<FixedProcessActivity> activity = std::make_shared<FixedProcessActivity>(
        std::set<std::string>{}, std::set<std::string>{}, std::vector<std::string>{},
        std::vector<std::string>{});
    Date now = Date(1'800'000'000);

    PlannerFixture() { std::filesystem::create_directories(home); }

    // A file of `bytes` non-zero bytes at `relative` below the home folder.
    void file(const std::string& relative, std::size_t bytes = 16) const {
        const std::filesystem::path path = home + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        const std::string block(4096, 'x');
        // Writes whole blocks and then the rest: 5000 bytes become one write of 4096 and one of
        // 904. With 0 bytes the loop does not run and an empty file is left.
        for (std::size_t written = 0; written < bytes; written += block.size()) {
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
        }
    }
    void folder(const std::string& relative) const {
        std::filesystem::create_directories(home + "/" + relative);
    }
    std::string at(const std::string& relative) const {
        // An empty name gives the home folder itself, without a trailing slash, so that the text
        // equals `home`.
        return relative.empty() ? home : home + "/" + relative;
    }

    void scanTree(platform::SystemCalls calls = platform::SystemCalls::real()) const {
        scan.scanner(std::move(calls)).scanSync(requestFor({scan.root}));
    }

    std::shared_ptr<RuleEngine> engine(std::optional<std::vector<RulePack>> packs = {}) const {
        return std::make_shared<RuleEngine>(home, std::move(packs), std::vector<RulePack>{},
                                            std::vector<std::string>{}, std::vector<std::string>{});
    }
    CleanupPlanner planner(std::optional<std::vector<RulePack>> packs = {}) const {
        // The time is copied, so a planner keeps the `now` it was made with; a test that changes
        // `now` has to do so before it calls `planner`.
        const Date fixed = now;
        return CleanupPlanner(scan.index, engine(std::move(packs)), activity,
                              [fixed] { return fixed; });
    }
};

// The paths of a list of rows or proposals, in order.
template <typename Entry> std::vector<std::string> pathsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const Entry& entry : entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

inline StorageRule plannerRule(std::string id, std::vector<std::string> patterns,
                               DataCategory category = DataCategory::cache,
                               RiskLevel risk = RiskLevel::low) {
    StorageRule rule;
    rule.id = std::move(id);
    // Copied from the field, since the parameter `id` has been moved from by now.
    rule.title = rule.id;
    rule.patterns = std::move(patterns);
    rule.category = category;
    rule.risk = risk;
    rule.regeneration = RegenerationCost::none;
    rule.confidence = Confidence::high;
    return rule;
}

inline RulePack plannerPack(std::vector<StorageRule> rules) {
    return RulePack{.id = "test.pack", .version = 1, .formatVersion = 1, .rules = std::move(rules)};
}

inline InstalledApp plannerApp(std::string bundleID, std::string name) {
    InstalledApp app;
    app.bundleID = std::move(bundleID);
    app.name = std::move(name);
    // Uses the field for the same reason: `bundleID` is already moved from. For "org.demo" the
    // path is "/usr/share/applications/org.demo.desktop".
    app.path = "/usr/share/applications/" + app.bundleID + ".desktop";
    return app;
}

inline OwnedItem ownedItem(std::string path, Confidence confidence,
                           std::vector<std::string> sharedWith = {}) {
    OwnedItem item;
    item.path = std::move(path);
    item.confidence = confidence;
    item.evidence.push_back(Evidence{"owner", "named after the app", std::nullopt});
    item.sharedWith = std::move(sharedWith);
    return item;
}

} // namespace orvane::testing
