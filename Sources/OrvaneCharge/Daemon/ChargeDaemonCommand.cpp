/*
 * Maps the argument list to one of four runs: the self-test, the probe, the release, or, with no
 * arguments, the daemon loop. The self-test returns before the charge controls are opened; the
 * other runs share one ChargeDaemon built from the controller, the built-in limit and an
 * environment of paths, clock, log and process id. The loop and the release demand root, while the
 * probe does not. Results go to the output stream, log lines and failures to the error stream.
 */
#include "OrvaneCharge/Daemon/ChargeDaemonCommand.hpp"

#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"
#include "OrvaneCharge/Daemon/ChargeDaemonLoop.hpp"
#include "OrvaneCharge/Daemon/ChargeDaemonSelfTest.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyChargeController.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyChargeLimit.hpp"
#include "OrvaneCore/Time/LocalTimeText.hpp"

#include <ctime>
#include <fmt/format.h>
#include <unistd.h>

namespace orvane {
namespace {

// "%Y-%m-%d %H:%M:%S", a blank, the message; flushed at once.
void logLine(std::FILE* stream, const std::string& message) {
    const std::string stamp = localTimeText(Date::now(), "%Y-%m-%d %H:%M:%S");
    std::fprintf(stream, "%s %s\n", stamp.c_str(), message.c_str());
    std::fflush(stream);
}

int refuse(std::FILE* errors, const char* message, int status) {
    std::fprintf(errors, "%s\n", message);
    return status;
}

} // namespace

int runChargeDaemonCommand(const std::vector<std::string>& arguments,
                           const std::filesystem::path& root, std::FILE* output,
                           std::FILE* errors) {
    const std::string verb = arguments.empty() ? "" : arguments.front();
    if (verb == "selftest") {
        const auto result = ChargeDaemonSelfTest::run();
        std::fprintf(output, "selftest: %d passed, %d failed\n", result.passed, result.failed);
        return result.failed == 0 ? 0 : 1;
    }
    const auto controller = PowerSupplyChargeController::open(root);
    if (!controller) {
        return refuse(errors, "cannot open the battery's charge controls", 1);
    }
    // The opener captures its own copy of `root`, so it does not depend on the caller's reference.
    NativeChargeLimit native([root] { return PowerSupplyChargeLimit::open(root); });
    // Declared after the controller and `native` because the daemon keeps a reference to `native`;
    // locals are destroyed in reverse order, so the daemon goes first.
    ChargeDaemon daemon(
        ChargeDaemon::Environment{
            .paths = ChargeDaemonPaths::under(root),
            .now = [] { return static_cast<std::int64_t>(std::time(nullptr)); },
            .log = [errors](const std::string& message) { logLine(errors, message); },
            .pid = ::getpid(),
        },
        *controller, native);
    const bool isRoot = ::geteuid() == 0;

    // Tests the list, not `verb`: a single empty argument also gives an empty verb, but must end
    // at the usage line with status 2 instead of starting the daemon.
    if (arguments.empty()) {
        if (!isRoot) {
            return refuse(errors, "must run as root", 1);
        }
        // The loop must exist before the sleep notifier connects: its constructor blocks the stop
        // signals, and only threads started afterwards inherit that mask.
        ChargeDaemonLoop loop(daemon);
        logLine(errors, fmt::format("kestrin-charged {} started, battery {}%",
                                    ChargeDaemon::protocolVersion, daemon.battery_percent()));
        const auto sleep = platform::SystemSleepNotifier::connect("kestrin-charged");
        return loop.run(sleep.get());
    }
    if (verb == "probe") {
        const bool json = arguments.size() > 1 && arguments[1] == "--json";
        const std::string text = json ? daemon.probeJSON() : daemon.probeText();
        std::fputs(text.c_str(), output);
        std::fflush(output);
        return 0;
    }
    if (verb == "release") {
        if (!isRoot) {
            return refuse(errors, "must run as root", 1);
        }
        std::string message;
        const int status = daemon.release_all(message);
        if (status != 0) {
            std::fprintf(errors, "%s\n", message.c_str());
        }
        return status;
    }
    return refuse(errors, "usage: kestrin-charged [probe [--json] | release | selftest]", 2);
}

} // namespace orvane
