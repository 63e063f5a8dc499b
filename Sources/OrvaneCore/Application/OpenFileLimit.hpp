#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The process's open-file limit, lifted at start so that scans and archives with many
// open folders do not run out of descriptors.
namespace orvane::OpenFileLimit {

// Soft and hard values of the limit; "unlimited" is the largest value.
struct Limits {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;

    friend bool operator==(const Limits&, const Limits&) = default;
};

inline constexpr std::uint64_t unlimited = UINT64_MAX;

// The two system calls behind raise, injectable so that tests need not change the test
// process's own limit.
struct SystemCalls {
    std::function<std::optional<Limits>()> read;
    std::function<void(const Limits&)> write;

    static SystemCalls system();
};

// Sets the soft limit to the smaller of the hard limit and `to`. Never lowers the limit;
// never fails (a failed read or write leaves the limit as it was).
void raise(std::uint64_t to);
void raise(std::uint64_t to, const SystemCalls& calls);

} // namespace orvane::OpenFileLimit
