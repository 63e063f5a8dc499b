/*
 * Carries out the uninstall in two modes that share their preparation: without --confirm the plan
 * is printed, with it the plan is performed and a report printed. The quarantine is settled first,
 * then the targets and item counts are gathered, and the plan is made from them. Performing it
 * works through three callbacks: the root step run by sudo, the handling of the user's quarantine
 * and the deletion of stored secrets. The returned status is 64 for a wrong choice of flags, 75
 * while the application runs, 1 after a cancellation, and 0 for a printed plan or a run that was
 * not cancelled.
 */
#include "OrvaneAI/Cloud/SecretStore.hpp"
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/RunningApplication.hpp"
#include "OrvaneCore/Application/Brand.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"
#include "OrvaneStorage/Uninstall/UserQuarantineHandler.hpp"
#include "Platform/ChildProcess.hpp"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;
using Uninstaller::QuarantineChoice;

// sudo asks for the password on the terminal; any status but 0 means the root step failed.
void runAsRootThroughSudo(const Uninstaller::RootCommand& command) {
    platform::LaunchOptions options;
    options.standardInput = platform::Redirection::inherit();
    options.standardOutput = platform::Redirection::inherit();
    options.standardError = platform::Redirection::inherit();
    // sudo receives the shell and its arguments as separate words, so spaces or quotes in an
    // argument are not split or interpreted on the way.
    std::vector<std::string> arguments{"/bin/sh"};
    const auto shell = command.shellArguments();
    arguments.insert(arguments.end(), shell.begin(), shell.end());
    platform::ChildProcess sudo("/usr/bin/sudo", arguments, options);
    sudo.wait();
    if (sudo.termination() != platform::Termination::exited(0)) {
        throw std::runtime_error("the administrator step was cancelled");
    }
}

JSONValue strings(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    for (const auto& text : texts) {
        array.emplace_back(text);
    }
    return JSONValue(std::move(array));
}

// The set of keys is the same in every report: without a trashed application or a kept quarantine
// the key stays and holds an empty JSONValue.
JSONValue reportDocument(const Uninstaller::Report& report) {
    JSONValue::Object failed;
    for (const auto& [path, reason] : report.failed) {
        failed.emplace(PathText::encoded(path), JSONValue(reason));
    }
    return JSONValue::object({
        {"cancelled", report.cancelled},
        {"restored", report.restored},
        {"deleted", report.deleted},
        {"not_restored", PathText::json(report.notRestored)},
        {"removed", PathText::json(report.removed)},
        {"failed", JSONValue(std::move(failed))},
        {"trashed_app", report.trashedApp ? PathText::json(*report.trashedApp) : JSONValue()},
        {"kept_quarantine",
         report.keptQuarantine ? PathText::json(*report.keptQuarantine) : JSONValue()},
    });
}

} // namespace

int agentUninstall(const Arguments& rest) {
    const bool restore = hasFlag(rest, "--restore-quarantine");
    // Equal answers mean that both flags were given or neither; both cases are refused, since the
    // choice has no default.
    if (restore == hasFlag(rest, "--delete-quarantine")) {
        printJSON(JSONValue::object(
            {{"error", "choose what happens to quarantined items"},
             {"usage", "uninstall --restore-quarantine|--delete-quarantine [--confirm]"}}));
        return 64;
    }
    const auto choice = restore ? QuarantineChoice::restore : QuarantineChoice::delete_;
    const bool confirmed = hasFlag(rest, "--confirm");
    // Removing the data folder under the running application would leave it writing into
    // unlinked databases.
    if (confirmed && desktopApplicationRuns(AppPaths::defaultPaths())) {
        printJSON(JSONValue::object({{"error", "Kestrin is running"},
                                     {"hint", "quit the app first; it holds the database"}}));
        return 75;
    }
    const AgentContext context = AgentContext::makeWithoutIndex();
    context.settleQuarantine();

    // The link is resolved to the real file, so a start through a symbolic link still finds the
    // program's own folder. Three steps up reach the bundle: "/opt/K.app/Contents/MacOS/kestrin"
    // gives "/opt/K.app". Without that extension `bundle` stays empty.
    const fs::path executable = fs::canonical("/proc/self/exe");
    const fs::path bundleCandidate = executable.parent_path().parent_path().parent_path();
    std::optional<std::string> bundle;
    if (bundleCandidate.extension() == ".app") {
        bundle = bundleCandidate.string();
    }
    Uninstaller::Targets targets(
        context.paths.root.string(), context.home, std::string(Brand::bundleID), bundle,
        Uninstaller::acceptedHelper((executable.parent_path() / "kestrin-syshelper").string(),
                                    ::getuid()));
    targets.programFolder = executable.parent_path().string();
    const auto userItems = Uninstaller::quarantinedItemCount(*context.executor);
    // A KESTRIN_SYSTEM_ROOT that is not absolute throws here, before the plan exists and so before
    // any of it is performed.
    const auto systemItems = std::ssize(
        SystemData::manifest(SystemRoot::fromEnvironment().path(), SystemData::quarantineRoot()));
    auto plan = Uninstaller::plan(targets, choice, userItems, systemItems);

    if (!confirmed) {
        printJSON(JSONValue::object({{"plan", strings(plan.steps)},
                                     {"administrator_prompt", plan.rootCommand.has_value()},
                                     {"hint", "add --confirm to do it"}}));
        return 0;
    }
    const auto executor = context.executor;
    // Filled in only for a confirmed run, and before perform receives the plan.
    plan.unaccountedUserItems = Uninstaller::unaccountedEntries(*executor);
    const Uninstaller::Effects effects(
        runAsRootThroughSudo,
        [executor](QuarantineChoice chosen) {
            return Uninstaller::handleUserQuarantine(*executor, chosen);
        },
        [] { return SecretStore(SecretStore::cloudService).deleteAll(); });
    const auto report = Uninstaller::perform(plan, effects);
    printJSON(reportDocument(report));
    // Paths listed under "failed" do not change the status; a script has to read the report for
    // them.
    return report.cancelled ? 1 : 0;
}

} // namespace orvane::cli
