// kestrin-charged [probe [--json] | release | selftest]: holds the battery at the limit the
// user chose, or answers one of its verbs.

#include "OrvaneCharge/Daemon/ChargeDaemonCommand.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Tests run the daemon on a folder of their own; installed, it is started without this.
    const char* root = std::getenv("KESTRIN_CHARGE_ROOT");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return orvane::runChargeDaemonCommand(arguments, root != nullptr && *root != '\0' ? root : "/",
                                          stdout, stderr);
}
