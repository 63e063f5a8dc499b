#include "Platform/DescriptorBudget.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/resource.h>

namespace orvane::platform {

std::size_t descriptorsAvailable(const SystemCalls& calls, std::size_t fallback) {
    struct rlimit limit {};
    if (calls.getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return fallback;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return fallback;
    }
    std::error_code error;
    std::size_t open = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++open;
    }
    if (error) {
        return fallback;
    }
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

bool meansNoDescriptors(int errorNumber) {
    return errorNumber == EMFILE || errorNumber == ENFILE;
}

} // namespace orvane::platform
