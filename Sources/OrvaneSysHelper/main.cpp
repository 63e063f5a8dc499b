// kestrin-syshelper <verb> [arguments]: the few changes in system-owned areas that the
// user's own processes may not make, as a one-shot command or as the root service ("serve").

#include "OrvaneCore/Application/OpenFileLimit.hpp"
#include "OrvaneSysHelper/SysHelperCommand.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The user the run is for: the real user, or, when pkexec started the helper as root, the
// user pkexec names (it sets the variable itself from its caller's real user id, so only
// root's own runs can choose it).
uid_t requestingUser() {
    const uid_t real = ::getuid();
    const char* named = real == 0 ? std::getenv("PKEXEC_UID") : nullptr;
    if (named == nullptr || *named == '\0') {
        return real;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(named, &end, 10);
    if (errno != 0 || *end != '\0' || *named == '-' || value > 0xFFFF'FFFEul) {
        return real;
    }
    return static_cast<uid_t>(value);
}

} // namespace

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
    return orvane::runSysHelperCommand(arguments, systemRoot, requestingUser(), stdout, stderr);
}
