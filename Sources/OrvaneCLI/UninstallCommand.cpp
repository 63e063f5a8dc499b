#include "OrvaneAI/Cloud/KeychainStore.hpp"
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Application/Brand.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/ProcessTable.hpp"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;
using Uninstaller::QuarantineChoice;

// Whether the desktop application runs: a process of this machine whose executable (read
// from /proc, not its self-chosen name) is the application's program. Here that program
// is the product's name, as on the other platform.
bool NSWorkspace_isAppRunning(std::string_view) {
    const platform::ProcessTable processes;
    for (const int pid : processes.processIDs()) {
        if (pid == ::getpid()) {
            continue;
        }
        const auto executable = processes.executablePath(pid);
        if (executable && fs::path(*executable).filename() == Brand::name) {
            return true;
        }
    }
    return false;
}

// sudo asks for the password on the terminal; any status but 0 means the root step failed.
void runAsRootThroughSudo(const std::string& script) {
    platform::LaunchOptions options;
    options.standardInput = platform::Redirection::inherit();
    options.standardOutput = platform::Redirection::inherit();
    options.standardError = platform::Redirection::inherit();
    platform::ChildProcess sudo("/usr/bin/sudo", {"/bin/sh", "-c", script}, options);
    sudo.waitWithoutRunLoop();
    if (sudo.termination() != platform::Termination::exited(0)) {
        throw std::runtime_error("the administrator step was cancelled");
    }
}

// The items the uninstaller acts on: the committed ones, and those whose deletion for good
// was interrupted, which are finished whatever the choice, since the user had confirmed it.
const std::vector<QuarantineState> handledStates = {QuarantineState::committed,
                                                    QuarantineState::purging};

Uninstaller::UserQuarantineOutcome handleUserQuarantine(CleanupExecutor& executor,
                                                        QuarantineChoice choice) {
    std::vector<QuarantinedItem> items;
    try {
        items = executor.items(handledStates);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::int64_t> committed;
    std::vector<std::int64_t> purging;
    for (const auto& item : items) {
        (item.state == QuarantineState::committed ? committed : purging).push_back(item.id);
    }
    const auto originalPath = [&items](std::int64_t id) {
        for (const auto& item : items) {
            if (item.id == id) {
                return item.originalPath;
            }
        }
        return std::string();
    };
    Uninstaller::UserQuarantineOutcome outcome;
    const auto purge = [&](const std::vector<std::int64_t>& ids) {
        const UserAuthorization confirmation(CleanupExecutor::scopeForPurge(ids), false,
                                             Date::now());
        const PurgeResult result = executor.purge(ids, confirmation);
        for (const auto& failure : result.failed) {
            outcome.failed.push_back(originalPath(failure.id));
        }
        return std::ssize(result.purged);
    };
    if (choice == QuarantineChoice::delete_) {
        std::vector<std::int64_t> ids = committed;
        ids.insert(ids.end(), purging.begin(), purging.end());
        outcome.done = purge(ids);
        return outcome;
    }
    const UserAuthorization confirmation(CleanupExecutor::scopeForRestore(committed), false,
                                         Date::now());
    const auto results = executor.restore(committed, confirmation);
    for (const auto& result : results) {
        if (result.error) {
            outcome.failed.push_back(originalPath(result.itemID));
        }
    }
    outcome.done = std::ssize(results) - std::ssize(outcome.failed);
    if (!purging.empty()) {
        purge(purging);
    }
    return outcome;
}

JSONValue strings(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    for (const auto& text : texts) {
        array.emplace_back(text);
    }
    return JSONValue(std::move(array));
}

JSONValue reportDocument(const Uninstaller::Report& report) {
    JSONValue::Object failed;
    for (const auto& [path, reason] : report.failed) {
        failed.emplace(path, JSONValue(reason));
    }
    return JSONValue::object({
        {"cancelled", report.cancelled},
        {"restored", report.restored},
        {"deleted", report.deleted},
        {"not_restored", strings(report.notRestored)},
        {"removed", strings(report.removed)},
        {"failed", JSONValue(std::move(failed))},
        {"trashed_app", report.trashedApp ? JSONValue(*report.trashedApp) : JSONValue()},
    });
}

} // namespace

int agentUninstall(const Arguments& rest) {
    const bool restore = hasFlag(rest, "--restore-quarantine");
    if (restore == hasFlag(rest, "--delete-quarantine")) {
        printJSON(JSONValue::object(
            {{"error", "choose what happens to quarantined items"},
             {"usage", "uninstall --restore-quarantine|--delete-quarantine [--confirm]"}}));
        return 64;
    }
    const auto choice = restore ? QuarantineChoice::restore : QuarantineChoice::delete_;
    const bool confirmed = hasFlag(rest, "--confirm");
    if (confirmed && NSWorkspace_isAppRunning(Brand::bundleID)) {
        printJSON(JSONValue::object({{"error", "Kestrin is running"},
                                     {"hint", "quit the app first; it holds the database"}}));
        return 75;
    }
    const AgentContext context = AgentContext::make();
    context.settleQuarantine();

    const fs::path executable = fs::canonical("/proc/self/exe");
    const fs::path bundleCandidate = executable.parent_path().parent_path().parent_path();
    std::optional<std::string> bundle;
    if (bundleCandidate.extension() == ".app") {
        bundle = bundleCandidate.string();
    }
    const Uninstaller::Targets targets(context.paths.root.string(), context.home,
                                       std::string(Brand::bundleID), bundle,
                                       (executable.parent_path() / "kestrin-syshelper").string());
    std::int64_t userItems = 0;
    try {
        userItems = std::ssize(context.executor->items({QuarantineState::committed}));
    } catch (const std::exception&) {
        userItems = 0;
    }
    const auto systemItems = std::ssize(SystemData::manifest("", SystemData::quarantineRoot()));
    auto plan = Uninstaller::plan(targets, choice, userItems, systemItems);

    if (!confirmed) {
        printJSON(JSONValue::object({{"plan", strings(plan.steps)},
                                     {"administrator_prompt", plan.rootCommand.has_value()},
                                     {"hint", "add --confirm to do it"}}));
        return 0;
    }
    const auto executor = context.executor;
    plan.unaccountedUserItems = executor->entriesOutside(handledStates);
    const Uninstaller::Effects effects(
        runAsRootThroughSudo,
        [executor](QuarantineChoice chosen) { return handleUserQuarantine(*executor, chosen); },
        [] { return KeychainStore(KeychainStore::cloudService).deleteAll(); });
    const auto report = Uninstaller::perform(plan, effects);
    printJSON(reportDocument(report));
    return report.cancelled ? 1 : 0;
}

} // namespace orvane::cli
