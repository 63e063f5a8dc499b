#include "OrvaneCLI/ChargeStateText.hpp"
#include "OrvaneCLI/EnginePair.hpp"
#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/Output.hpp"

namespace orvane::cli {

int chargeCommand() {
    const ChargeControlManager manager = chargeManager();
    printText("state: " + describe(manager.state()) + "\n");
    if (const auto probe = manager.probe()) {
        printJSON(JSONValue::from(*probe));
    } else {
        printText("probe unavailable (kestrin-charged not found next to this tool)\n");
    }
    return 0;
}

} // namespace orvane::cli
