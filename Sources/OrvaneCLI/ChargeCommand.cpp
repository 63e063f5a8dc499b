#include "OrvaneCLI/EnginePair.hpp"
#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCharge/ChargeStateText.hpp"

#include <sys/stat.h>

namespace orvane::cli {

namespace {

// Why the probe gave nothing: the daemon beside the tool is missing, is not one this tool
// may run, or ran and did not answer.
std::string whyNoProbe(const ChargeControlPaths& paths) {
    struct stat status {};
    if (::lstat(paths.bundledDaemon.c_str(), &status) != 0) {
        return "probe unavailable (kestrin-charged not found next to this tool)\n";
    }
    if (!ChargeControlManager::isTrustedProgram(paths.bundledDaemon)) {
        return "probe unavailable (kestrin-charged next to this tool is not run: it must be an "
               "executable file of root or of this user that nobody else can change)\n";
    }
    return "probe unavailable (kestrin-charged next to this tool refused or failed the probe)\n";
}

} // namespace

int chargeCommand() {
    const ChargeControlManager manager = chargeManager();
    printText("state: " + describe(manager.state()) + "\n");
    if (const auto probe = manager.probe()) {
        printJSON(JSONValue::from(*probe));
    } else {
        printText(whyNoProbe(manager.paths()));
    }
    return 0;
}

} // namespace orvane::cli
