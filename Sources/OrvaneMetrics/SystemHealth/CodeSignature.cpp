/*
 * Decides by stat alone, following links: files and directories are "unsigned", while an empty
 * path or a socket, for example, is "unreadable".
 */
#include "OrvaneMetrics/SystemHealth/CodeSignature.hpp"

#include <sys/stat.h>

namespace orvane {

CodeSignature::Result CodeSignature::inspect(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        return {std::nullopt, "unreadable"};
    }
    return {std::nullopt, "unsigned"};
}

} // namespace orvane
