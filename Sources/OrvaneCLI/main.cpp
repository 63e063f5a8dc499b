#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/DatabaseTrouble.hpp"
#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/ModelCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/TuningCommands.hpp"
#include "OrvaneCLI/UsageText.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Application/OpenFileLimit.hpp"
#include "Platform/HeapRelease.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using orvane::cli::Arguments;

struct Command {
    std::string_view word;
    std::function<int(const Arguments& rest)> run;
    // The options this command understands; any other word beginning with "--" is a typing
    // error. Development commands read fixed positions and ignore further words.
    std::vector<std::string_view> options = {};
    bool ignoresOtherWords = false;
};

// Matched in this order, exactly; "help" or no word prints the usage text, anything else is
// a typing error.
const Command commands[] = {
    {"capabilities", [](const Arguments&) { return orvane::cli::capabilitiesCommand(); }, {}, true},
    {"charge", [](const Arguments&) { return orvane::cli::chargeCommand(); }, {}, true},
    {"snapshot", orvane::cli::snapshotCommand, {}, true},
    {"overhead", orvane::cli::overheadCommand, {}, true},
    {"rawgen", orvane::cli::rawgen, {}, true},
    {"model-download", orvane::cli::modelDownload, {}, true},
    {"export-evidence", orvane::cli::exportEvidence, {}, true},
    {"cleanup-preview", orvane::cli::cleanupPreview, {}, true},
    {"model-install", orvane::cli::modelInstall, {}, true},
    {"selftest", orvane::cli::selftest, {}, true},
    {"status", [](const Arguments&) { return orvane::cli::agentStatus(); }},
    {"scan", orvane::cli::agentScan},
    {"cleanup",
     orvane::cli::agentCleanup,
     {"--model", "--model-version", "--recommended", "--offered", "--all", "--limit",
      "--no-duplicates", "--ids", "--confirm"}},
    {"quarantine", orvane::cli::agentQuarantine, {"--confirm", "--to"}},
    {"cpu-limit", orvane::cli::agentCPULimit},
    {"system-data", [](const Arguments&) { return orvane::cli::agentSystemData(); }},
    {"history", orvane::cli::agentHistory},
    {"remove", orvane::cli::agentRemove, {"--confirm", "--delete-permanently"}},
    {"archive", orvane::cli::agentArchive, {"--confirm", "--replace", "--keep"}},
    {"uninstall",
     orvane::cli::agentUninstall,
     {"--restore-quarantine", "--delete-quarantine", "--confirm"}},
};

[[noreturn]] void end(int status) {
    if (status == 0) {
        orvane::cli::endSuccessfully();
    }
    orvane::cli::endWithStatus(status);
}

// The first word of `rest` that begins with "--" and that `row` does not understand.
std::optional<std::string> unknownOption(const Command& row, const Arguments& rest) {
    if (row.ignoresOtherWords) {
        return std::nullopt;
    }
    for (const auto& word : rest) {
        if (word.starts_with("--") &&
            std::find(row.options.begin(), row.options.end(), word) == row.options.end()) {
            return word;
        }
    }
    return std::nullopt;
}

// A typing error: one line on standard error, status 2, so that a script notices.
[[noreturn]] void refuse(const std::string& line) {
    orvane::cli::printProgress("kestrin: " + line + " (kestrin help lists what it understands)");
    orvane::cli::endWithStatus(2);
}

} // namespace

int main(int argc, char** argv) {
    orvane::platform::mapLargeBlocksAlone();
    // A scan's helper threads would otherwise each keep a pool of freed pages, and a rescan
    // find them scattered anew: the process then grew with every scan. Four pools hold
    // about as little as two, without the threads of a scan queueing for them.
    orvane::platform::limitHeapPools(4);
    orvane::OpenFileLimit::raise(8192);
    const Arguments args(argv + std::min(argc, 1), argv + argc);
    const std::string command = args.empty() ? "help" : args.front();
    const Arguments rest(args.begin() + std::min<std::ptrdiff_t>(1, std::ssize(args)), args.end());

    if (command == "help" || command == "--help") {
        orvane::cli::printText(orvane::cli::usageText);
        orvane::cli::printText("\n");
        end(0);
    }
    for (const auto& row : commands) {
        if (row.word != command) {
            continue;
        }
        if (const auto option = unknownOption(row, rest)) {
            refuse("unknown option " + *option + " for " + command);
        }
        try {
            end(row.run(rest));
        } catch (const orvane::DatabaseError& error) {
            orvane::cli::printJSON(orvane::JSONValue::object(
                {{"error", orvane::cli::dataFolderTroubleSentence(
                               error, orvane::AppPaths::defaultPaths().root)}}));
            orvane::cli::endWithStatus(1);
        } catch (const std::exception& error) {
            orvane::cli::printJSON(orvane::JSONValue::object({{"error", error.what()}}));
            orvane::cli::endWithStatus(1);
        }
    }
    refuse("unknown command " + command);
}
