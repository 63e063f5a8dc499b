#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/ProcessSampler/NetworkBytes.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessCounters.hpp"
#include "OrvaneMetrics/Snapshots/AppUsage.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "Platform/DesktopApplicationIndex.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

// Turns the process list into one sample per process: who it is, which application it
// belongs to, its processor time, memory, storage traffic and wake-ups, and their rates since
// the previous sample. Static facts (executable, enclosing application bundle or desktop
// application and its name) are read once per process identity and kept.
//
// A process's application is its bundle where its program lies in one, else the desktop
// application the system records it as (its flatpak, the systemd scope its launcher started
// it in, its snap) or whose program it runs; its `bundlePath` is then that application's
// desktop entry (which names its icon) and its `bundleID` the entry's id.
//
// Invariants: `previous` holds one baseline per process of the last sample and
// `previousTime` its time; both change only together, under the lock. Safe under
// concurrent calls.
class ProcessSampler {
public:
    // The `ps` figures of one process.
    struct PSEntry {
        std::uint64_t cpuNanos = 0;
        std::uint64_t rssBytes = 0;
        friend bool operator==(const PSEntry&, const PSEntry&) = default;
    };
    using PSMap = std::unordered_map<std::int32_t, PSEntry>;

    // `includeOtherUsersViaPS`: whether one run of "/bin/ps" per sample may fill in the
    // processes whose own counters cannot be read. Here every listed process is listed from
    // its own /proc files, which every user may read, so no such process exists and the
    // run is never needed; only storage figures of other users' processes stay absent
    // without privilege, and ps has none either.
    // The installed desktop applications, read when the sampler first needs them and again
    // every `applicationsLifetime`.
    using ApplicationsSource = std::function<platform::DesktopApplicationIndex()>;
    static constexpr double applicationsLifetime = 300;

    explicit ProcessSampler(
        bool includeOtherUsersViaPS,
        ApplicationsSource applications = &platform::DesktopApplicationIndex::readInstalled);
    ~ProcessSampler();

    ProcessSampler(const ProcessSampler&) = delete;
    ProcessSampler& operator=(const ProcessSampler&) = delete;

    // One sample per listed process, in the order of the listing. `network` holds the
    // cumulative network bytes by process id, when the caller has them.
    std::vector<ProcessSample>
    sample(Date now, const std::optional<NetworkBytesByPID>& network = std::nullopt);

    // One entry per application name, highest processor share first.
    static std::vector<AppUsage> aggregate(const std::vector<ProcessSample>& samples);
    // The counters of one process; absent when it cannot be read.
    static std::optional<ProcessCounters> counters(std::int32_t pid);
    // One process without rates; absent when there is no such process. Outside a bundle it
    // takes its application from the installed desktop entries, as a sample does.
    static std::optional<ProcessSample> describe(
        std::int32_t pid,
        const ApplicationsSource& applications = &platform::DesktopApplicationIndex::readInstalled);
    // The samples by parent process id, each list in input order.
    static std::map<std::int32_t, std::vector<ProcessSample>>
    childrenByParent(const std::vector<ProcessSample>& samples);
    // The outermost application bundle in `path`: the text before the first ".app/",
    // followed by ".app".
    static std::optional<std::string> outermostBundle(std::string_view path);
    // Whether the kernel gives this process an energy counter: never on this system.
    static bool selfEnergyIsPopulated();

    // The output of "/bin/ps -axo pid=,time=,rss=" by process id; malformed lines, and
    // figures beyond 64 bits, are skipped.
    static PSMap parsePS(std::string_view output);
    // A time of that output ("M:SS.ff", "H:MM:SS", "D-HH:MM:SS") in seconds.
    static std::optional<double> parsePSTime(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orvane
