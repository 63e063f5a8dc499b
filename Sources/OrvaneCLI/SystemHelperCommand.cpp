#include "OrvaneCLI/SystemHelperCommand.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <filesystem>
#include <system_error>

namespace orvane::cli {

std::string sysHelperPath() {
    std::error_code error;
    // /proc/self/exe is the executable with every link already resolved.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string folder =
        error ? std::string("/") : PathUtil::parent(executable.string()).value_or("/");
    return PathUtil::join(folder, "kestrin-syshelper");
}

std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'') {
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    quoted += "'";
    return quoted;
}

} // namespace orvane::cli
