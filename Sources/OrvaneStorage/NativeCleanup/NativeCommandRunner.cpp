/*
 * Clears developer tools' caches through the tools' own commands and estimates beforehand what
 * that would free. Estimates, previews and the real run start their tools through one launcher, so
 * replacing it at construction redirects them together. An estimate either parses what the tool
 * reports or finds a folder and measures it on disk, and a failure on the way gives no figure
 * instead of an error. The real run keeps a fixed order: check the authorization, write the
 * started entry, read the free space, launch, read the free space again, write the closing entry.
 */
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandOutput.hpp"
#include "OrvaneStorage/StorageError.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/Tools/ToolOutput.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace orvane {
namespace {

constexpr double launchTimeout = 600;
constexpr std::int64_t folderBudget = 2'000'000;
constexpr std::size_t previewCharacters = 8000;
constexpr std::size_t resultCharacters = 4000;
constexpr const char* auditAction = "native-command";

// How a cache folder is found: a query of the tool, else a fixed place, then a sub-folder.
struct FolderLookup {
    // Passed to the command's own executable; the output counts only when the exit status is 0.
    std::vector<std::string> query;
    // Relative to the home folder, as the other platform names it.
    std::optional<std::string> fallback;
    // Joined to whichever folder was found, the tool's answer or the fallback.
    std::optional<std::string> subfolder;
    ToolReclaim::Kind kind;
};

// Gives nothing for a command whose effect is not judged by the size of one folder, and
// folderEstimate then gives no estimate either.
std::optional<FolderLookup> folderLookup(NativeCommandID id) {
    using Kind = ToolReclaim::Kind;
    switch (id) {
    case NativeCommandID::npmCacheClean:
        // npm writes a debug log into its cache folder on every run unless told to keep none;
        // a question asked at every refresh would fill it.
        return FolderLookup{
            {"config", "get", "cache", "--logs-max=0"}, ".npm", "_cacache", Kind::cache};
    case NativeCommandID::pnpmStorePrune:
        // With no fallback, a failed query leaves this command without an estimate. The kind marks
        // the figure as an upper bound, because the whole store is measured.
        return FolderLookup{{"store", "path"}, std::nullopt, std::nullopt, Kind::store};
    case NativeCommandID::yarnCacheClean:
        return FolderLookup{{"cache", "dir"}, std::nullopt, std::nullopt, Kind::cache};
    case NativeCommandID::pipCachePurge:
        // The leading "-m pip" has a Python interpreter run pip as a module, so no separate pip
        // executable is looked up.
        return FolderLookup{
            {"-m", "pip", "cache", "dir"}, "Library/Caches/pip", std::nullopt, Kind::cache};
    case NativeCommandID::uvCacheClean:
        return FolderLookup{{"cache", "dir"}, ".cache/uv", std::nullopt, Kind::cache};
    default:
        return std::nullopt;
    }
}

using platform::SystemFiles::exists;

// The budget is a new local on each call, so measuring several simulator devices gives each one
// the full allowance instead of letting the first use it up for the rest.
std::int64_t measuredBytes(const std::string& path) {
    std::int64_t budget = folderBudget;
    return SystemData::measure(path, budget).bytes;
}

// A path below the home folder as the other platform names it, in its place here.
std::string placeInHome(std::string_view home, const std::string& relative) {
    // One path goes in and the first place that comes back is taken, so this relies on the map
    // returning at least one entry.
    const platform::PlaceMap map = platform::PlaceMap::forHome(home);
    return map.folders({PathUtil::join(map.home(), relative)}).front();
}

} // namespace

NativeCommandRunner::NativeCommandRunner(std::shared_ptr<AuditLog> audit, std::string volumePath,
                                         std::optional<Launcher> launcher)
    : NativeCommandRunner(std::move(audit), std::move(volumePath), std::move(launcher),
                          Surroundings{}) {}

NativeCommandRunner::NativeCommandRunner(std::shared_ptr<AuditLog> audit, std::string volumePath,
                                         std::optional<Launcher> launcher,
                                         Surroundings surroundings)
    : audit_(std::move(audit)), volumePath_(std::move(volumePath)),
      surroundings_(std::move(surroundings)) {
    // A given launcher replaces the default for all launches, but isAvailable still looks the tool
    // up through surroundings_.tools.
    if (launcher) {
        launcher_ = std::move(*launcher);
    } else {
        // The tool runner is captured by value and not through this, so the stored function stays
        // valid when the runner object is copied or moved.
        launcher_ = [tools = surroundings_.tools](
                        const std::string& executable,
                        const std::vector<std::string>& arguments) -> std::optional<Launch> {
            auto output = tools.run(executable, arguments, launchTimeout);
            if (!output) {
                return std::nullopt;
            }
            return Launch{output->status, output->stdout + output->stderr};
        };
    }
}

bool NativeCommandRunner::isAvailable(NativeCommandID id) const {
    const std::optional<std::string> path =
        surroundings_.tools.locate(NativeCommand::of(id).executable);
    if (!path) {
        return false;
    }
    // A shim can be found although the tools behind it are absent, so its path proves nothing and
    // the developer tools' own check decides.
    if (surroundings_.developerTools.isShim(*path)) {
        return surroundings_.developerTools.installed();
    }
    return true;
}

bool NativeCommandRunner::developerToolsInstalled() {
    // A static method has no surroundings_ to consult, so a replaced developerTools changes the
    // answer of isAvailable but not this one.
    return DeveloperTools::standard().installed();
}

std::optional<ToolReclaim> NativeCommandRunner::reclaimable(NativeCommandID id,
                                                            std::string_view home) const {
    const NativeCommand& command = NativeCommand::of(id);
    // Folds a failed start and a non-zero exit into nothing, so the output of a failed tool is not
    // parsed as if it were a figure.
    const auto launch = [&](const std::vector<std::string>& arguments) -> std::optional<Launch> {
        auto result = launcher_(command.executable, arguments);
        if (!result || result->status != 0) {
            return std::nullopt;
        }
        return result;
    };
    switch (id) {
    case NativeCommandID::brewCleanup: {
        const auto result = launch({"cleanup", "--prune=all", "--dry-run"});
        const auto bytes =
            result ? NativeCommandOutput::homebrewDryRunBytes(result->output) : std::nullopt;
        // Output without a readable figure gives nothing, which a caller can tell apart from a
        // known 0 bytes.
        return bytes ? std::optional(ToolReclaim{*bytes, ToolReclaim::Kind::frees}) : std::nullopt;
    }
    case NativeCommandID::simctlDeleteUnavailable:
        return simulatorEstimate(home);
    case NativeCommandID::dockerBuilderPrune: {
        // The template prints one line per type, with a real tab between the type's name and its
        // reclaimable figure for buildCacheBytes to split on.
        const auto result = launch({"system", "df", "--format", "{{.Type}}\t{{.Reclaimable}}"});
        const auto bytes =
            result ? NativeCommandOutput::buildCacheBytes(result->output) : std::nullopt;
        return bytes ? std::optional(ToolReclaim{*bytes, ToolReclaim::Kind::frees}) : std::nullopt;
    }
    case NativeCommandID::dockerImagePruneDangling:
        return std::nullopt;
    default:
        // An id that folderLookup does not know ends up as no estimate, so a new command needs an
        // entry there or a case here.
        return folderEstimate(id, home);
    }
}

std::optional<ToolReclaim> NativeCommandRunner::folderEstimate(NativeCommandID id,
                                                               std::string_view home) const {
    const std::optional<FolderLookup> lookup = folderLookup(id);
    if (!lookup) {
        return std::nullopt;
    }
    std::optional<std::string> folder;
    // A failed query does not end the estimate here, unlike in simulatorEstimate: the fallback
    // below may still name the folder.
    if (const auto result = launcher_(NativeCommand::of(id).executable, lookup->query);
        result && result->status == 0) {
        folder = NativeCommandOutput::cacheFolder(result->output);
    }
    // This also covers a query that succeeded but whose output held no usable folder.
    if (!folder && lookup->fallback) {
        folder = placeInHome(home, *lookup->fallback);
    }
    if (!folder) {
        return std::nullopt;
    }
    // For npm, an answer of "/home/u/.npm" becomes "/home/u/.npm/_cacache", so only that part of
    // the folder is measured.
    if (lookup->subfolder) {
        folder = PathUtil::join(*folder, *lookup->subfolder);
    }
    // A folder that does not exist counts as 0 bytes and not as unknown, since there is nothing in
    // it to clear.
    return ToolReclaim{exists(*folder) ? measuredBytes(*folder) : 0, lookup->kind};
}

std::optional<ToolReclaim> NativeCommandRunner::simulatorEstimate(std::string_view home) const {
    const NativeCommand& command = NativeCommand::of(NativeCommandID::simctlDeleteUnavailable);
    const auto result =
        launcher_(command.executable, {"simctl", "list", "devices", "unavailable", "-j"});
    if (!result || result->status != 0) {
        return std::nullopt;
    }
    const auto identifiers = NativeCommandOutput::simulatorDeviceIDs(result->output);
    // An unreadable list gives no estimate, while a readable list without devices passes on and
    // gives 0 bytes.
    if (!identifiers) {
        return std::nullopt;
    }
    const std::string devices = placeInHome(home, "Library/Developer/CoreSimulator/Devices");
    std::int64_t total = 0;
    for (const std::string& identifier : *identifiers) {
        // An identifier is one name inside the devices folder, never a way out of it.
        if (identifier.empty() || identifier == "." || identifier == ".." ||
            identifier.find('/') != std::string::npos) {
            continue;
        }
        // The sum stops at the limit of the type instead of overflowing, which would be undefined
        // for a signed integer.
        total = saturatingAdd(total, measuredBytes(PathUtil::join(devices, identifier)));
    }
    return ToolReclaim{total, ToolReclaim::Kind::frees};
}

std::optional<std::string> NativeCommandRunner::preview(NativeCommandID id) const {
    const NativeCommand& command = NativeCommand::of(id);
    if (!command.dryRunArguments) {
        return std::nullopt;
    }
    const auto result = launcher_(command.executable, *command.dryRunArguments);
    if (!result) {
        return std::nullopt;
    }
    return ToolOutput::lastCharacters(result->output, previewCharacters);
}

// The id is part of the text, so an authorization given for one command does not pass the check in
// run for another.
std::string NativeCommandRunner::scope(NativeCommandID id) {
    return "native:" + std::string(rawValue(id));
}

NativeCommandResult NativeCommandRunner::run(NativeCommandID id,
                                             const UserAuthorization& authorization) const {
    const NativeCommand& command = NativeCommand::of(id);
    const std::string target = command.commandLine();
    // This comes before anything else so that a refusal leaves a single refused entry, with no
    // started entry and no tool launched.
    if (!authorization.isValid(scope(id), UserAuthorization::maximumAge, surroundings_.clock())) {
        audit_->record({.actor = AuditActor::user,
                        .action = auditAction,
                        .target = target,
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing or expired authorization"});
        throw StorageError::refused(
            "This command was not confirmed (or the confirmation expired).");
    }
    // The throwing variant is needed here: if the entry cannot be written, control leaves before
    // the launcher is reached, so no command runs without a trace in the log.
    audit_->recordOrThrow({.actor = AuditActor::user,
                           .action = auditAction,
                           .target = target,
                           .outcome = AuditOutcome::started,
                           .detail = command.title,
                           .suggestedByAssistant = authorization.suggestedByAssistant()});
    // Read directly before the launch, and again directly after it, to keep unrelated changes on
    // the volume out of the difference as far as possible.
    const std::optional<std::int64_t> before = surroundings_.fileSystem.freeBytes(volumePath_);
    const std::optional<Launch> launched = launcher_(command.executable, command.arguments);
    // The started entry is already in the log, so a failed one has to close it before the throw.
    if (!launched) {
        audit_->record({.actor = AuditActor::user,
                        .action = auditAction,
                        .target = target,
                        .outcome = AuditOutcome::failed,
                        .detail = "Tool not found"});
        throw StorageError::refused(command.executable + " is not installed.");
    }
    const std::optional<std::int64_t> after = surroundings_.fileSystem.freeBytes(volumePath_);
    std::optional<RecoveredSpace> recovered;
    // If either reading is missing, the result carries no recovered space and the closing entry no
    // byte count.
    if (before && after) {
        // The command was expected to free whatever it freed: a loss is no gain.
        const std::int64_t gain = RecoveredSpace::measure(*before, *after, 0).measuredGain;
        // The first measurement only supplies the expected amount for this one: a gain of 30 is
        // passed back as 30, a gain of -10 as 0.
        recovered = RecoveredSpace::measure(*before, *after, std::max<std::int64_t>(gain, 0));
    }
    // A non-zero exit is logged as failed but does not throw, because the command did run and may
    // have freed something; the caller reads the status from the result.
    audit_->record(
        {.actor = AuditActor::user,
         .action = auditAction,
         .target = target,
         .outcome = launched->status == 0 ? AuditOutcome::succeeded : AuditOutcome::failed,
         .detail = "exit " + std::to_string(launched->status),
         .bytes = recovered ? std::optional(recovered->measuredGain) : std::nullopt,
         .suggestedByAssistant = authorization.suggestedByAssistant()});
    return NativeCommandResult{id, launched->status,
                               ToolOutput::lastCharacters(launched->output, resultCharacters),
                               recovered};
}

} // namespace orvane
