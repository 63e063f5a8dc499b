// kestrin-syshelper <verb> [arguments]: the few changes in system-owned areas that the
// user's own processes may not make, as a one-shot command or as the root service ("serve").

#include "OrvaneCore/Application/OpenFileLimit.hpp"
#include "OrvaneSysHelper/SysHelperCommand.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    orvane::OpenFileLimit::raise(8192);
    // Tests run the helper on a folder of their own; installed, it is started without this.
    const char* root = std::getenv("KESTRIN_SYSHELPER_ROOT");
    const std::string systemRoot = root != nullptr ? root : "";
    if (!systemRoot.empty() && systemRoot.front() != '/') {
        // A relative root would act on the working folder as root.
        std::fputs("KESTRIN_SYSHELPER_ROOT must be an absolute path\n", stderr);
        return 64;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return orvane::runSysHelperCommand(arguments, systemRoot, stdout, stderr);
}
