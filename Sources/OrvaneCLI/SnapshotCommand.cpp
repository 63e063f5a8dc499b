#include "OrvaneCLI/EnginePair.hpp"
#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/SnapshotText.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

namespace orvane::cli {

namespace {

// About 31 years: far enough to mean "until stopped", near enough that the deadline stays
// within the monotonic clock's range of nanoseconds.
constexpr double longestWaitSeconds = 1e9;

// The first operand as seconds: a missing operand, one that is no decimal number and one that
// is no finite number take `fallback`; a negative one means no wait at all.
double secondsOperand(const Arguments& rest, double fallback) {
    const auto number = rest.empty() ? std::nullopt : decimalNumber(rest.front());
    if (!number || !std::isfinite(*number)) {
        return fallback;
    }
    // Adding zero makes "-0" the 0 that the overhead line shows.
    return std::clamp(*number, 0.0, longestWaitSeconds) + 0.0;
}

void waitOnMonotonicClock(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    std::this_thread::sleep_until(deadline);
}

// The engine's latest sample after it has run `seconds` from its start.
SystemSnapshot sampleAfter(double seconds, const MetricsEngineConfiguration& configuration) {
    const auto pair = makeEngine(configuration);
    pair.engine->start();
    waitOnMonotonicClock(seconds);
    SystemSnapshot snapshot = pair.engine->latest();
    pair.engine->stop();
    return snapshot;
}

// Errors of the in-memory stores are no result: their description goes to standard error.
template <typename Print>
int printingSample(double seconds, const MetricsEngineConfiguration& configuration, Print print) {
    std::optional<SystemSnapshot> snapshot;
    try {
        snapshot = sampleAfter(seconds, configuration);
    } catch (const std::exception& error) {
        printProgress(error.what());
        return 1;
    }
    print(*snapshot);
    return 0;
}

} // namespace

int snapshotCommand(const Arguments& rest) {
    return printingSample(secondsOperand(rest, 6), shortRunConfiguration(),
                          [](const SystemSnapshot& snapshot) {
                              for (const auto& line : snapshotLines(snapshot)) {
                                  printText(line + "\n");
                              }
                          });
}

int overheadCommand(const Arguments& rest) {
    const double seconds = secondsOperand(rest, 60);
    // The engine's own cost is measured at its everyday intervals.
    return printingSample(seconds, MetricsEngineConfiguration{},
                          [seconds](const SystemSnapshot& snapshot) {
                              printText(overheadLine(seconds, snapshot.overhead) + "\n");
                          });
}

} // namespace orvane::cli
