#include "OrvaneCore/Application/OpenFileLimit.hpp"

#include <algorithm>
#include <sys/resource.h>

namespace orvane::OpenFileLimit {

static_assert(RLIM_INFINITY == unlimited, "unlimited must map to the platform's value");

SystemCalls SystemCalls::system() {
    return {
        []() -> std::optional<Limits> {
            rlimit limit{};
            if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
                return std::nullopt;
            }
            return Limits{limit.rlim_cur, limit.rlim_max};
        },
        [](const Limits& limits) {
            rlimit limit{};
            limit.rlim_cur = limits.soft;
            limit.rlim_max = limits.hard;
            // A refused write leaves the old limit in place, which is all the caller needs.
            (void)setrlimit(RLIMIT_NOFILE, &limit);
        },
    };
}

void raise(std::uint64_t to) {
    raise(to, SystemCalls::system());
}

void raise(std::uint64_t to, const SystemCalls& calls) {
    try {
        auto current = calls.read();
        if (!current || current->soft >= to) {
            return;
        }
        calls.write(Limits{std::min(current->hard, to), current->hard});
    } catch (...) {
        // Start-up goes on with whatever limit the process already has.
    }
}

} // namespace orvane::OpenFileLimit
