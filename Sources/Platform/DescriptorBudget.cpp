/*
 * Measures and prepares this process's descriptor table: one function counts what the soft limit
 * still allows, another enlarges the table ahead of use, and the last sorts out errors that mean
 * exhaustion.
 */
#include "Platform/DescriptorBudget.hpp"

#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <limits>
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
    // The iterator's own descriptor on the folder is listed too, so the count is one higher than
    // before the call.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++open;
    }
    if (error) {
        return fallback;
    }
    // The limit can be lowered below what is already open; the subtraction would then wrap, so the
    // answer is 0.
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

void makeRoomForDescriptors(std::size_t count) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    const FileDescriptor probe(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!probe) {
        return;
    }
    // The lowest free number is where the open descriptors end, near enough.
    const auto lowestFree = static_cast<std::uint64_t>(probe.get());
    // With 40 as the lowest free number and a count of 1000 the target is 1040; a soft limit of
    // 1024 brings it down to 1023, as F_DUPFD_CLOEXEC refuses a number at or above the limit.
    std::uint64_t highest =
        std::min<std::uint64_t>(lowestFree + count, std::numeric_limits<int>::max());
    if (limit.rlim_cur != RLIM_INFINITY) {
        highest = std::min<std::uint64_t>(highest, limit.rlim_cur - 1);
    }
    if (highest <= lowestFree) {
        return;
    }
    // A copy numbered `highest` or above needs a table that reaches it.
    const FileDescriptor far(::fcntl(probe.get(), F_DUPFD_CLOEXEC, static_cast<int>(highest)));
}

bool meansNoDescriptors(int errorNumber) {
    return errorNumber == EMFILE || errorNumber == ENFILE;
}

} // namespace orvane::platform
