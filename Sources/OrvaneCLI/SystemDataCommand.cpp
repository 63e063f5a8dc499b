/*
 * Lists the large items of system data as JSON, biggest first, each with whether it can be removed
 * and, if not, why. The scan's items are passed through a view for the current user, which may
 * attach a hold, and then checked against the installed applications and the removal rules.
 * Nothing is deleted here. If an exception interrupts the work, a document with the same keys and
 * no items is printed instead.
 */
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/SystemRoot.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <unistd.h>

namespace orvane::cli {

namespace {

constexpr const char* installedApplication = "an installed application: remove it from Apps";

// The folders of the installed applications' programs and entries, below the system root
// as the inventory reads them.
std::vector<std::string> installedSoftware(const SystemRoot& systemRoot) {
    // An application can add two entries, its own path and its installation folder. An empty
    // location is left out, since it names no folder to compare with.
    std::vector<std::string> software;
    const std::string home = platform::PlaceMap::forRunningUser().home();
    for (const InstalledApp& app : systemRoot.inventory(home).installedApps()) {
        software.push_back(app.path);
        if (app.installation && !app.installation->location.empty()) {
            software.push_back(app.installation->location);
        }
    }
    return software;
}

} // namespace

int agentSystemData() noexcept {
    try {
        const SystemRoot systemRoot = SystemRoot::fromEnvironment();
        const std::string root = systemRoot.path();
        const std::vector<std::string> software = installedSoftware(systemRoot);
        // One time serves both the scan and the later view, so ages in the two are counted from
        // the same moment.
        const Date now = Date::now();
        auto items = SystemData::scan(root, /*minBytes=*/1'048'576, now,
                                      /*entryBudget=*/3'000'000);
        // Items of equal size keep the order in which the scan gave them.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
        std::int64_t total = 0;
        JSONValue::Array listed;
        SystemData::RemovalChecker removals(root);
        for (auto& [item, hold] : SystemData::asSeenBy(std::move(items), root, ::getuid(), now,
                                                       RuleEngine::userTempRoot())) {
            // The first reason found is kept: a hold, then an installed application, then a
            // removal refusal. Each later step runs only while this is empty, so an item that ends
            // up not removable has a reason.
            std::optional<std::string> why;
            if (hold) {
                why = SystemData::sentence(*hold);
            }
            // An application goes with its own uninstaller, never as system data.
            if (item.removable && !why &&
                std::any_of(software.begin(), software.end(), [&](const std::string& folder) {
                    // Item paths are given below the root, so the root is put in front before
                    // comparing with the software folders, which the inventory is taken to report
                    // in full.
                    return PathUtil::isSameOrInside(folder, root + item.path);
                })) {
                item.removable = false;
                why = installedApplication;
            }
            if (!item.removable && !why) {
                // The checker is asked only about items not removable and still unexplained; when
                // it has no refusal, the general sentence fills the gap.
                const auto refusal = removals.refusal(item.path);
                why = refusal ? refusal->description() : "the system manages this itself";
            }
            // The total counts every listed item, removable or not, so it can be more than what
            // could be freed.
            total += item.bytes;
            JSONValue::Object members{
                {"path", PathText::json(item.path)},
                {"bytes", item.bytes},
                {"files", item.files},
                {"modified_days", item.modifiedDays},
                {"what", item.area},
                {"removable", item.removable},
            };
            if (why) {
                members.emplace("why_not", *why);
            }
            // Emptied by the package manager's own command, never file by file.
            if (item.path == SystemData::packageDownloads && PackageDownloads::offer(root)) {
                members.emplace("command", std::string(SystemData::packageDownloadsCommand));
            }
            listed.emplace_back(std::move(members));
        }
        printJSON(JSONValue::object(
            {{"administrator", ::getuid() == 0}, {"bytes", total}, {"items", listed}}));
    } catch (const std::exception&) {
        // The scan itself never throws; only memory can run out here, and then there is
        // nothing sensible to print.
        printJSON(JSONValue::object(
            {{"administrator", ::getuid() == 0}, {"bytes", 0}, {"items", JSONValue::Array{}}}));
    }
    // The exit code is 0 on both paths, the normal one and the one after an exception.
    return 0;
}

} // namespace orvane::cli
