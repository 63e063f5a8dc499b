#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/ModelCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/TuningCommands.hpp"
#include "OrvaneCLI/UsageText.hpp"
#include "OrvaneCore/Application/OpenFileLimit.hpp"
#include "Platform/HeapRelease.hpp"

#include <exception>
#include <functional>
#include <string_view>

namespace {

using orvane::cli::Arguments;

struct Command {
    std::string_view word;
    std::function<int(const Arguments& rest)> run;
};

// Matched in this order, exactly; anything else prints the usage text.
const Command commands[] = {
    {"capabilities", [](const Arguments&) { return orvane::cli::capabilitiesCommand(); }},
    {"charge", [](const Arguments&) { return orvane::cli::chargeCommand(); }},
    {"snapshot", orvane::cli::snapshotCommand},
    {"overhead", orvane::cli::overheadCommand},
    {"rawgen", orvane::cli::rawgen},
    {"model-download", orvane::cli::modelDownload},
    {"export-evidence", orvane::cli::exportEvidence},
    {"cleanup-preview", orvane::cli::cleanupPreview},
    {"model-install", orvane::cli::modelInstall},
    {"selftest", orvane::cli::selftest},
    {"status", [](const Arguments&) { return orvane::cli::agentStatus(); }},
    {"scan", orvane::cli::agentScan},
    {"cleanup", orvane::cli::agentCleanup},
    {"quarantine", orvane::cli::agentQuarantine},
    {"cpu-limit", orvane::cli::agentCPULimit},
    {"system-data", [](const Arguments&) { return orvane::cli::agentSystemData(); }},
    {"history", orvane::cli::agentHistory},
    {"remove", orvane::cli::agentRemove},
    {"archive", orvane::cli::agentArchive},
    {"uninstall", orvane::cli::agentUninstall},
};

[[noreturn]] void end(int status) {
    if (status == 0) {
        orvane::cli::endSuccessfully();
    }
    orvane::cli::endWithStatus(status);
}

} // namespace

int main(int argc, char** argv) {
    orvane::platform::mapLargeBlocksAlone();
    orvane::OpenFileLimit::raise(8192);
    const Arguments args(argv + std::min(argc, 1), argv + argc);
    const std::string command = args.empty() ? "help" : args.front();
    const Arguments rest(args.begin() + std::min<std::ptrdiff_t>(1, std::ssize(args)), args.end());

    for (const auto& row : commands) {
        if (row.word != command) {
            continue;
        }
        try {
            end(row.run(rest));
        } catch (const std::exception& error) {
            orvane::cli::printJSON(orvane::JSONValue::object({{"error", error.what()}}));
            orvane::cli::endWithStatus(1);
        }
    }
    orvane::cli::printText(orvane::cli::usageText);
    orvane::cli::printText("\n");
    end(0);
}
