/*
 * Wraps realpath, which allocates the result itself when given a null buffer; that buffer is
 * copied into a string and then freed.
 */
#include "Platform/ResolvedPath.hpp"

#include <cstdlib>
#include <memory>

namespace orvane::platform {

std::optional<std::string> resolvedPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

} // namespace orvane::platform
