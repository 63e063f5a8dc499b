#include "OrvaneCLI/AbandonedWorkText.hpp"
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneStorage/Archive/ScannedLeftovers.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace orvane::cli {

int agentScan(const Arguments& rest) {
    // From the command's start, opening the data folder included: what its user waits for.
    const auto started = std::chrono::steady_clock::now();
    const AgentContext context = AgentContext::makeForScan();
    const ScanKind kind = hasFlag(rest, "quick") ? ScanKind::quick : ScanKind::fullHome;
    printProgress("scanning (" + std::string(rawValue(kind)) + "); this only reads…");

    const StorageScanner scanner(context.index, ScanBackend::bulk);
    constexpr std::int64_t minIndexedFileSize = 1'048'576;
    const ScanSummary summary =
        scanner.scan(kind, context.home, minIndexedFileSize, {}, std::stop_token());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    printJSON(JSONValue::object({
        {"kind", rawValue(kind)},
        {"items", summary.itemsScanned},
        {"bytes", summary.allocatedBytes},
        {"seconds", std::round(elapsed.count() * 10) / 10},
        {"unreadable_directories", summary.deniedDirectories},
    }));
    // The rows are committed: the answer is true now, while the index's other indexes are
    // still being built, which the process waits for before it ends. A failed write is told
    // at the end, as for every command.
    std::fflush(stdout);
    // An item an interrupted archive left hidden where the walk went is the user's: back under
    // its name (or named), whether or not a note of the run led here.
    printAbandonedWork(ZrkArchive::clearScannedLeftovers(scanner, minIndexedFileSize));
    return 0;
}

} // namespace orvane::cli
