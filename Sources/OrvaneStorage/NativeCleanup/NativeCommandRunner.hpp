#pragma once

#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/NativeCleanup/DeveloperTools.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandResult.hpp"
#include "OrvaneStorage/NativeCleanup/ToolReclaim.hpp"
#include "OrvaneStorage/Tools/ToolRunner.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Lets the developer tools clear their own caches: whether a command's tool is present, how
// much it would free, its own dry run, and a run after a fresh confirmation, audited and
// measured by the free space of one volume before and after.
//
// Holds only what it was given at construction, so its operations may run on several
// threads at once; each blocks while its tool runs (up to 600 seconds per launch with the
// default launcher).
class NativeCommandRunner {
public:
    struct Launch {
        std::int32_t status = 0;
        // Standard output immediately followed by standard error.
        std::string output;
    };
    // Runs an executable with arguments; nothing when it cannot be found or started. Must be
    // callable from any thread.
    using Launcher = std::function<std::optional<Launch>(
        const std::string& executable, const std::vector<std::string>& arguments)>;

    // What the runner looks at besides its launcher, replaceable for tests.
    struct Surroundings {
        ToolRunner tools = ToolRunner::standard();
        DeveloperTools developerTools = DeveloperTools::standard();
        SafeFS fileSystem = SafeFS();
        Clock clock = systemClock();
    };

    // Without a launcher, tools run through `surroundings.tools` with a time-out of 600
    // seconds and its default environment.
    NativeCommandRunner(std::shared_ptr<AuditLog> audit, std::string volumePath,
                        std::optional<Launcher> launcher = std::nullopt);
    NativeCommandRunner(std::shared_ptr<AuditLog> audit, std::string volumePath,
                        std::optional<Launcher> launcher, Surroundings surroundings);

    // Whether the command's tool is found (and, for a stand-in of the developer tools,
    // whether they are installed).
    bool isAvailable(NativeCommandID id) const;

    // Whether the developer tools are installed, at the standard locations; asked anew each
    // time.
    static bool developerToolsInstalled();

    // How much the command would free, without changing anything; nothing when no estimate
    // can be made. Folders are measured with a budget of 2,000,000 entries each.
    std::optional<ToolReclaim> reclaimable(NativeCommandID id, std::string_view home) const;

    // The last 8000 characters of the command's dry run, whatever its status; nothing
    // without a dry run or when the tool cannot be started.
    std::optional<std::string> preview(NativeCommandID id) const;

    // The confirmation scope: "native:" and the identifier's text.
    static std::string scope(NativeCommandID id);

    // Contract: runs the command only under an authorization for exactly its scope, at most
    // 300 seconds old and dated at most 5 seconds ahead; otherwise records a refused entry
    // and throws StorageError::refused. Records the started entry before anything runs and
    // passes on the audit log's error when that fails, starting nothing. A tool that cannot
    // be started gives a failed entry and StorageError::refused; a tool that runs gives a
    // result and a finished entry, whatever its status.
    NativeCommandResult run(NativeCommandID id, const UserAuthorization& authorization) const;

private:
    std::optional<ToolReclaim> folderEstimate(NativeCommandID id, std::string_view home) const;
    std::optional<ToolReclaim> simulatorEstimate(std::string_view home) const;

    std::shared_ptr<AuditLog> audit_;
    std::string volumePath_;
    Launcher launcher_;
    Surroundings surroundings_;
};

} // namespace orvane
