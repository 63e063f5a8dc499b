#include "OrvaneSysHelper/SysHelperCommand.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/StopSignals.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace orvane {
namespace {

namespace Helper = SystemHelperService;

enum Status : int {
    success = 0,
    failure = 1,
    usage = 64,
    toolMissing = 70,
    notRoot = 77,
};

constexpr std::string_view usageLine =
    "kestrin-syshelper: scan | quarantine <stamp> <path>... | restore <stamp> <path> | "
    "restore-all | purge <stamp> <path> | delete-snapshot <name> | empty-quarantine | "
    "clean-package-downloads | drive-health";
constexpr std::string_view needsAdministrator = "needs administrator rights";

// The health of the drive behind "/", which the helper finds itself; smartctl runs as the
// helper's root user, who may open the disk.
Helper::DriveHealth startupDriveHealth(const std::string& root) {
    return [root]() -> std::optional<JSONValue> {
        return toJSON(StorageHealth::check("/", root.empty() ? "/" : root));
    };
}

Helper::Actions helperActions(const std::string& root) {
    auto actions = Helper::Actions::under(root);
    actions.driveHealth = startupDriveHealth(root);
    return actions;
}

// One verb's run: its arguments after the verb and where it writes.
class Run {
public:
    Run(std::vector<std::string> arguments, std::string root, uid_t requester, std::FILE* output,
        std::FILE* errors)
        : arguments_(std::move(arguments)), root_(std::move(root)), requester_(requester),
          output_(output), errors_(errors) {}

    int scan() {
        emit(JSONValue::from(Helper::systemDataFor(root_, requester_)));
        return success;
    }

    int serve() {
        if (!isRoot()) {
            return fail("serve needs to run as root (it is started by systemd)", notRoot);
        }
        // The service manager stops the helper with SIGTERM; it then ends with 0 and takes its
        // socket with it, after the request under way. 71 when the socket cannot be set up.
        const platform::FileDescriptor stopSignals = platform::blockStopSignals();
        return Helper::serve(
            root_ + Helper::socketPath(), root_, Helper::Authorize(&Helper::isAdministrator),
            [] { return false; }, helperActions(root_), Helper::connectionTimeout,
            stopSignals ? stopSignals.get() : -1);
    }

    int quarantine() {
        if (!isRoot()) {
            return fail("quarantine needs administrator rights", notRoot);
        }
        if (arguments_.size() < 2) {
            return fail("usage: quarantine <stamp> <path>...", usage);
        }
        if (!SystemData::isValidStamp(arguments_[0])) {
            return fail("bad stamp", usage);
        }
        const std::vector<std::string> paths(arguments_.begin() + 1, arguments_.end());
        const auto results =
            Helper::quarantinePaths(paths, arguments_[0], root_, Helper::Actions::under(root_));
        emit(JSONValue::from(results));
        // A script must not take a run that moved nothing for one that freed space.
        const bool movedAny = std::any_of(results.begin(), results.end(), [](const auto& result) {
            return result.movedTo.has_value();
        });
        return movedAny ? success : failure;
    }

    int deleteSnapshot() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        const auto answer =
            arguments_.size() == 1 ? Helper::snapshotDeletion(arguments_[0]) : std::nullopt;
        if (!answer) {
            return fail(Helper::Text::snapshotName, usage);
        }
        // The tool that made the snapshot deletes it; nothing was deleted here.
        return fail(*answer, failure);
    }

    int restore() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        if (arguments_.size() != 2) {
            return fail("usage: restore <stamp> <original path>", usage);
        }
        if (const auto refused = SystemData::restore(arguments_[0], arguments_[1], root_,
                                                     SystemData::quarantineRoot())) {
            return fail(refused->description(), failure);
        }
        emit(JSONValue::object({{"restored", JSONValue::from(true)}}));
        return success;
    }

    int restoreAll() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        std::int64_t restored = 0;
        std::vector<std::string> failed;
        for (const auto& entry : SystemData::manifest(root_, SystemData::quarantineRoot())) {
            const auto refused = SystemData::restore(entry.stamp, entry.original, root_,
                                                     SystemData::quarantineRoot());
            if (refused) {
                failed.push_back(entry.original + ": " + refused->description());
            } else {
                ++restored;
            }
        }
        emit(JSONValue::object(
            {{"failed", JSONValue::from(failed)}, {"restored", JSONValue::from(restored)}}));
        return failed.empty() ? success : failure;
    }

    int emptyQuarantine() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        const auto freed = SystemData::emptyQuarantine(root_, SystemData::quarantineRoot());
        if (!freed) {
            // What stayed is still listed; the caller must not take the quarantine for gone.
            return fail(Helper::Text::emptyFailed, failure);
        }
        emitFreed(*freed);
        return success;
    }

    int purge() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        if (arguments_.size() != 2) {
            return fail("usage: purge <stamp> <original path>", usage);
        }
        const auto outcome =
            SystemData::purge(arguments_[0], arguments_[1], root_, SystemData::quarantineRoot());
        if (const auto* refused = std::get_if<SystemData::RestoreFailure>(&outcome)) {
            return fail(refused->description(), failure);
        }
        emitFreed(std::get<std::int64_t>(outcome));
        return success;
    }

    // The package manager empties its own download folder; the helper adds only the fixed
    // command and the measurements before and after, so a caller can say what changed.
    int cleanPackageDownloads() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        if (!arguments_.empty()) {
            return fail("usage: clean-package-downloads", usage);
        }
        try {
            const auto cleaning = PackageDownloads::clean(root_);
            const auto files = [](const PackageDownloads::Files& measured) {
                return JSONValue::object({{"bytes", JSONValue::from(measured.bytes)},
                                          {"files", JSONValue::from(measured.count)}});
            };
            emit(JSONValue::object({{"after", files(cleaning.after)},
                                    {"before", files(cleaning.before)},
                                    {"status", JSONValue::from(std::int64_t{cleaning.status})}}));
            if (!cleaning.succeeded()) {
                return fail("apt-get clean failed: " + lastLine(cleaning.output), failure);
            }
            return success;
        } catch (const platform::LaunchError&) {
            return fail("could not run apt-get", toolMissing);
        }
    }

    // Takes no argument: the drive is the one behind "/", found by the helper.
    int driveHealth() {
        if (!isRoot()) {
            return fail(needsAdministrator, notRoot);
        }
        if (!arguments_.empty()) {
            return fail("usage: drive-health", usage);
        }
        const auto report = startupDriveHealth(root_)();
        if (!report) {
            return fail(Helper::Text::driveHealthUnreadable, failure);
        }
        emit(*report);
        return success;
    }

    int unknownVerb() { return fail(usageLine, usage); }

private:
    static bool isRoot() { return ::getuid() == 0; }

    // One compact document with sorted keys and unescaped slashes, and a newline.
    void emit(const JSONValue& document) {
        const std::string text = document.serialized() + "\n";
        std::fwrite(text.data(), 1, text.size(), output_);
        std::fflush(output_);
    }

    // The tool's last non-empty line, which says why it stopped.
    static std::string lastLine(std::string_view output) {
        const auto end = output.find_last_not_of(" \t\r\n");
        if (end == std::string_view::npos) {
            return "it gave no reason";
        }
        const std::string_view upToEnd = output.substr(0, end + 1);
        const auto newline = upToEnd.find_last_of('\n');
        return std::string(newline == std::string_view::npos ? upToEnd
                                                             : upToEnd.substr(newline + 1));
    }

    void emitFreed(std::int64_t bytes) {
        emit(JSONValue::object({{"emptied_bytes", JSONValue::from(bytes)}}));
    }

    int fail(std::string_view sentence, int status) {
        std::fprintf(errors_, "%.*s\n", static_cast<int>(sentence.size()), sentence.data());
        std::fflush(errors_);
        return status;
    }

    std::vector<std::string> arguments_;
    std::string root_;
    uid_t requester_;
    std::FILE* output_;
    std::FILE* errors_;
};

} // namespace

int runSysHelperCommand(const std::vector<std::string>& arguments, const std::string& root,
                        uid_t requester, std::FILE* output, std::FILE* errors) {
    const std::string verb = arguments.empty() ? std::string() : arguments.front();
    Run run(arguments.empty() ? std::vector<std::string>()
                              : std::vector<std::string>(arguments.begin() + 1, arguments.end()),
            root, requester, output, errors);
    // Matched exactly, in this order.
    constexpr std::pair<std::string_view, int (Run::*)()> verbs[] = {
        {"scan", &Run::scan},
        {"serve", &Run::serve},
        {"quarantine", &Run::quarantine},
        {"delete-snapshot", &Run::deleteSnapshot},
        {"restore", &Run::restore},
        {"restore-all", &Run::restoreAll},
        {"empty-quarantine", &Run::emptyQuarantine},
        {"purge", &Run::purge},
        {PackageDownloads::helperVerb, &Run::cleanPackageDownloads},
        {"drive-health", &Run::driveHealth},
    };
    for (const auto& [name, action] : verbs) {
        if (verb != name) {
            continue;
        }
        try {
            // As root, a move another run was killed in the middle of is listed first.
            if (::getuid() == 0 && verb != "serve") {
                SystemData::recoverInterrupted(root, SystemData::quarantineRoot());
            }
            return (run.*action)();
        } catch (const std::exception& error) {
            // Out of memory or descriptors: said, never an abort without a word.
            std::fprintf(errors, "kestrin-syshelper: %s\n", error.what());
            return failure;
        }
    }
    return run.unknownVerb();
}

} // namespace orvane
