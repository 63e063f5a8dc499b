/*
 * Turns successive readings of cumulative process counters into rates and assigns each process to
 * an application. A sample reads the listing with its counters, then the executable and control
 * group facts of identities it has no facts for, then refreshes the application index, and last
 * joins it all under the state lock and stores the new baselines. The three mutexes are taken one
 * after another, never nested, so no file is read while the state lock is held. The static
 * functions keep nothing between calls: they read one process afresh or regroup samples already
 * taken.
 */
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"
#include "OrvaneMetrics/Snapshots/AppUsage.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "Platform/ProcessReader.hpp"
#include "Platform/ProcessTable.hpp"

#include <algorithm>
#include <unistd.h>
#include <unordered_set>

namespace orvane {
namespace {

// Below this the counters' granularity (a clock tick) swamps the rate.
constexpr double minimumRateInterval = 0.05;
// Parents looked at when a process borrows its application's name.
constexpr int parentWalkLimit = 8;

using PathUtil::lastComponent;

std::string withoutExtension(std::string name) {
    const auto dot = name.rfind('.');
    // Only the last dot counts, and a leading one is no extension: "Editor.app" becomes "Editor",
    // while ".app" stays whole instead of turning into an empty name.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// What is kept of a process for as long as its identity is cached. bundlePath and bundleName are
// set together or both absent; bundleID can be absent even then, because a bundle folder supplies
// none.
struct StaticInfo {
    std::optional<std::string> path;
    bool inSystemUnit = false;
    std::optional<std::string> sessionUnit;
    std::optional<std::string> bundlePath;
    std::optional<std::string> bundleID;
    std::optional<std::string> bundleName;
};

struct FolderAppFacts {
    std::optional<std::string> id;
    std::string name;
};

// The counters a later sample subtracts from its own. An absent figure here makes the next rate of
// that figure absent, not 0.
struct Previous {
    std::uint64_t cpuNanos = 0;
    std::optional<std::uint64_t> diskRead;
    std::optional<std::uint64_t> diskWritten;
    std::optional<std::uint64_t> energy;
    std::optional<std::uint64_t> wakeups;
    std::optional<NetworkBytes> net;
};

// The facts of an application bundle. This system keeps no bundle property lists, so the
// name is the bundle folder's and there is no identifier.
FolderAppFacts folderAppFacts(const std::string& bundlePath) {
    return FolderAppFacts{std::nullopt, withoutExtension(lastComponent(bundlePath))};
}

ProcessCounters countersOf(const platform::ProcessRecord& record) {
    ProcessCounters counters;
    counters.cpuNanos = record.cpuNanos;
    counters.footprint = record.residentBytes;
    counters.diskRead = record.storageReadBytes;
    counters.diskWritten = record.storageWrittenBytes;
    counters.wakeups = record.wakeups;
    // energyNanojoules is left as it was built, absent, which is what makes the power step of a
    // sample do nothing.
    return counters;
}

KernelProcess kernelProcess(const platform::ProcessRecord& record) {
    // The id is paired with the start time, so a process that reuses an id gets neither the cached
    // facts nor the baselines of the one before it.
    return KernelProcess{ProcessIdentity{record.pid, record.startTime}, record.parentPID,
                         record.effectiveUID, repairedUTF8(record.command), record.isStopped()};
}

// (current - baseline) / dt under the rate rule; absent when either is missing, the
// interval is too short, or the counter went backwards.
std::optional<double> rate(std::optional<std::uint64_t> current,
                           std::optional<std::uint64_t> baseline, bool hasPrevious, double dt) {
    // The comparison has to come before the subtraction, since an unsigned difference below zero
    // would wrap to a huge number. Going from 1000 to 4000 in 2 seconds gives 1500 per second; an
    // interval of exactly 0.05 seconds still gives nothing.
    if (!hasPrevious || dt <= minimumRateInterval || !current || !baseline ||
        *current < *baseline) {
        return std::nullopt;
    }
    return static_cast<double>(*current - *baseline) / dt;
}

} // namespace

namespace {

// What the system records of a new process besides its counters.
struct Recorded {
    // The path as it was read. staticInfoFor repairs a copy for display but passes this one to the
    // application lookup.
    std::optional<std::string> executable;
    bool inSystemUnit = false;
    std::optional<std::string> sessionUnit;
    // Its flatpak, systemd-scope and snap ids.
    std::vector<std::string> applicationIDs;
};

} // namespace

struct ProcessSampler::State {
    State(bool includeOtherUsersViaPS, ApplicationsSource applicationsSource)
        : readApplications(std::move(applicationsSource)), usePS(includeOtherUsersViaPS),
          myUID(static_cast<std::uint32_t>(::getuid())) {
        try {
            reader.emplace();
        } catch (const std::exception&) {
            // No process table to read: every sample is empty.
        }
    }

    // Guards the reader, whose buffer serves one read at a time.
    std::mutex readMutex;
    std::optional<platform::ProcessReader> reader;

    // Guards the installed applications and when they were read; the index itself is never
    // changed, only replaced.
    std::mutex applicationsMutex;
    ApplicationsSource readApplications;
    std::shared_ptr<const platform::DesktopApplicationIndex> applications;
    std::optional<Date> applicationsReadAt;

    // The installed applications, read again once they are older than their lifetime.
    std::shared_ptr<const platform::DesktopApplicationIndex> applicationsAt(Date now) {
        std::lock_guard guard(applicationsMutex);
        // A negative age means the clock was set back. It counts as stale too, or the index would
        // be kept until the clock had caught up with the old time.
        const bool stale = !applicationsReadAt ||
                           now.secondsSince(*applicationsReadAt) >= applicationsLifetime ||
                           now.secondsSince(*applicationsReadAt) < 0;
        if (stale && readApplications) {
            try {
                applications =
                    std::make_shared<const platform::DesktopApplicationIndex>(readApplications());
            } catch (const std::exception&) {
                // Unreadable entry folders name no application; the old index stays.
            }
            // Set after a failed read as well, so unreadable folders are tried again after the
            // lifetime and not at every sample.
            applicationsReadAt = now;
        }
        // Null when there is no source or no read has succeeded yet; staticInfoFor then leaves the
        // desktop lookup out.
        return applications;
    }

    // Guards the two caches, the baselines and their time, which are declared below it.
    std::mutex lock;
    std::unordered_map<ProcessIdentity, StaticInfo> staticInfo;
    // Keyed by bundle path, so the processes of one bundle share a single entry.
    std::unordered_map<std::string, FolderAppFacts> bundleCache;
    std::unordered_map<ProcessIdentity, Previous> previous;
    std::optional<Date> previousTime;
    const bool usePS;
    const std::uint32_t myUID;

    // The static facts of one process, read once per identity. Requires `lock`.
    const StaticInfo& staticInfoFor(const KernelProcess& process, const Recorded& recorded,
                                    const platform::DesktopApplicationIndex* applications) {
        auto found = staticInfo.find(process.identity);
        // Facts already held win over `recorded`, which a sample leaves empty for identities it
        // found in the cache.
        if (found != staticInfo.end()) {
            return found->second;
        }
        StaticInfo info;
        info.inSystemUnit = recorded.inSystemUnit;
        info.sessionUnit = recorded.sessionUnit;
        if (recorded.executable) {
            info.path = repairedUTF8(*recorded.executable);
            // A helper in a nested bundle is counted towards the outermost one, so it shares the
            // name of the application that contains it.
            if (auto bundle = outermostBundle(*info.path)) {
                auto cached = bundleCache.find(*bundle);
                if (cached == bundleCache.end()) {
                    cached = bundleCache.emplace(*bundle, folderAppFacts(*bundle)).first;
                }
                info.bundlePath = *bundle;
                info.bundleID = cached->second.id;
                info.bundleName = cached->second.name;
            }
        }
        // A bundle takes precedence over a desktop entry. The outcome is stored with the identity,
        // so a later refresh of the index does not rename a process while its facts are kept.
        if (!info.bundlePath && applications != nullptr) {
            if (const auto* application = applications->find(
                    recorded.applicationIDs, recorded.executable.value_or(std::string()))) {
                info.bundlePath = repairedUTF8(application->entryPath);
                info.bundleID = repairedUTF8(application->id);
                info.bundleName = repairedUTF8(application->name);
            }
        }
        // References to elements of an unordered_map survive later insertions and rehashing. The
        // sample relies on this when it keeps addresses of these facts while adding more.
        return staticInfo.emplace(process.identity, std::move(info)).first->second;
    }
};

ProcessSampler::ProcessSampler(bool includeOtherUsersViaPS, ApplicationsSource applications)
    : state_(std::make_unique<State>(includeOtherUsersViaPS, std::move(applications))) {}

// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
ProcessSampler::~ProcessSampler() = default;

// A call too soon after the previous one returns absent rates but still replaces the baselines, so
// the next interval is counted from that call.
std::vector<ProcessSample> ProcessSampler::sample(Date now,
                                                  const std::optional<NetworkBytesByPID>& network) {
    struct Listed {
        KernelProcess process;
        ProcessCounters counters;
        bool known = false; // static facts already taken for this identity
    };
    std::vector<Listed> listed;
    {
        // One read of stat, status and io per process gives the listing and its counters
        // together.
        std::lock_guard readLock(state_->readMutex);
        // Returns before the baselines and their time are touched.
        if (!state_->reader) {
            return {};
        }
        auto& reader = *state_->reader;
        auto pids = reader.processIDs();
        listed.reserve(pids.size());
        for (pid_t pid : pids) {
            // A process that has ended since the ids were listed gives no record and is left out.
            if (auto record = reader.read(pid, platform::ProcessReader::Detail::withCounters)) {
                listed.push_back(Listed{kernelProcess(*record), countersOf(*record)});
            }
        }
    }
    // Executable paths and application records only for identities not seen before: a
    // readlink and two small reads per new process.
    std::vector<Recorded> recorded(listed.size());
    {
        // `recorded` runs parallel to `listed`: the same index means the same process, and the
        // entry of a known identity stays empty. The lock is held just for the cache lookups.
        std::unique_lock lock(state_->lock);
        for (auto& entry : listed) {
            entry.known = state_->staticInfo.contains(entry.process.identity);
        }
    }
    {
        std::lock_guard readLock(state_->readMutex);
        for (std::size_t index = 0; index < listed.size(); ++index) {
            if (!listed[index].known) {
                const auto pid = listed[index].process.identity.pid;
                auto& facts = recorded[index];
                facts.executable = state_->reader->executablePath(pid);
                // One text answers for the system unit, the session unit and part of the
                // application ids. When it is absent the process counts as outside any system
                // unit, has no session unit, and its ids are sought in an empty text.
                const auto groups = state_->reader->controlGroups(pid);
                facts.inSystemUnit = groups && platform::isSystemControlGroup(*groups);
                facts.sessionUnit = groups ? platform::desktopSessionUnit(*groups) : std::nullopt;
                facts.applicationIDs = platform::ProcessTable::applicationIDsOf(
                    state_->reader->flatpakInfo(pid).value_or(std::string()),
                    groups.value_or(std::string()));
            }
        }
    }

    // The local shared pointer keeps this index alive to the end of the sample, even if a
    // concurrent call replaces it meanwhile.
    const auto applications = state_->applicationsAt(now);
    std::lock_guard lock(state_->lock);
    // The first sample gets 0, which is below the minimum interval, so none of its rates are set.
    const double dt = state_->previousTime ? now.secondsSince(*state_->previousTime) : 0;
    // Holds addresses of elements in `listed` and `staticInfo`. `listed` must not grow, and no
    // cached facts may be erased, until the loop that builds the samples is done.
    std::unordered_map<std::int32_t, std::pair<const KernelProcess*, const StaticInfo*>> byPID;
    byPID.reserve(listed.size());
    // This needs a pass of its own: a parent can be listed after its child, so the map must be
    // complete before any walk up the parents begins.
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const auto& info =
            state_->staticInfoFor(listed[index].process, recorded[index], applications.get());
        byPID[listed[index].process.identity.pid] = {&listed[index].process, &info};
    }

    std::vector<ProcessSample> samples;
    samples.reserve(listed.size());
    // Built anew at each sample, so processes that are no longer listed drop out when it replaces
    // the old baselines.
    std::unordered_map<ProcessIdentity, Previous> baselines;
    baselines.reserve(listed.size());
    for (const auto& entry : listed) {
        const auto& process = entry.process;
        const auto& info = *byPID.at(process.identity.pid).second;
        ProcessSample sample;
        sample.identity = process.identity;
        sample.parentPID = process.parentPID;
        sample.uid = process.uid;
        // A process whose executable path is absent, such as a kernel thread, goes by its command
        // name.
        sample.name = info.path ? lastComponent(*info.path) : process.command;
        sample.executablePath = info.path;
        sample.bundlePath = info.bundlePath;

        // The application: the process's own bundle, else the nearest parent with one,
        // else its executable's or command's name.
        std::optional<std::string> appBundleID;
        if (info.bundleName) {
            sample.appName = *info.bundleName;
            appBundleID = info.bundleID;
        } else {
            std::optional<std::pair<std::string, std::optional<std::string>>> fromParent;
            std::int32_t parent = process.parentPID;
            // Stops below id 2, because 0 means no parent and process 1 adopts orphans of
            // unrelated applications. The step limit also ends a walk whose parent ids form a
            // loop, which readings taken at different moments could produce. If 300 has parent 200
            // without an application, and 200 has parent 100 named "Editor", then 300 becomes
            // "Editor" in the second step.
            for (int examined = 0; parent >= 2 && examined < parentWalkLimit; ++examined) {
                auto found = byPID.find(parent);
                if (found == byPID.end()) {
                    break;
                }
                const auto& [parentProcess, parentInfo] = found->second;
                if (parentInfo->bundleName) {
                    fromParent.emplace(*parentInfo->bundleName, parentInfo->bundleID);
                    break;
                }
                parent = parentProcess->parentPID;
            }
            if (fromParent) {
                sample.appName = fromParent->first;
                appBundleID = fromParent->second;
            } else {
                sample.appName = info.path ? lastComponent(*info.path) : process.command;
            }
        }
        // A borrowed name brings its identifier along, whereas bundlePath above remains the
        // process's own and may be absent beside them.
        sample.bundleID = info.bundleID ? info.bundleID : appBundleID;
        sample.isOwnedByCurrentUser = process.uid == state_->myUID;
        sample.inSystemUnit = info.inSystemUnit;
        sample.sessionUnit = info.sessionUnit;
        sample.intervalSeconds = dt;

        auto previousEntry = state_->previous.find(process.identity);
        // A process seen for the first time has no baseline, so its rates are absent, even though
        // its counters may already be large.
        const bool hasPrevious = previousEntry != state_->previous.end();
        const Previous* prev = hasPrevious ? &previousEntry->second : nullptr;

        const auto& counters = entry.counters;
        sample.provenance = Provenance::publicAPI;
        sample.cpuTimeSeconds = static_cast<double>(counters.cpuNanos) / 1e9;
        sample.memoryBytes = counters.footprint;
        sample.memoryIsRSS = false;
        if (auto cpu = rate(counters.cpuNanos, prev ? std::optional(prev->cpuNanos) : std::nullopt,
                            hasPrevious, dt)) {
            // The rate is in processor nanoseconds per second, and one fully used processor is
            // 100. Using 3e9 nanoseconds in 2 seconds is 1.5e9 per second and gives 150, so a
            // process with several busy threads can exceed 100.
            sample.cpuPercent = *cpu / 1e9 * 100;
        }
        sample.diskReadBytesPerSec =
            rate(counters.diskRead, prev ? prev->diskRead : std::nullopt, hasPrevious, dt);
        sample.diskWriteBytesPerSec =
            rate(counters.diskWritten, prev ? prev->diskWritten : std::nullopt, hasPrevious, dt);
        sample.wakeupsPerSec =
            rate(counters.wakeups, prev ? prev->wakeups : std::nullopt, hasPrevious, dt);
        if (counters.energyNanojoules && *counters.energyNanojoules != 0) {
            if (auto power = rate(counters.energyNanojoules, prev ? prev->energy : std::nullopt,
                                  hasPrevious, dt)) {
                // Nanojoules per second are nanowatts, and a million of them make a milliwatt: 5e9
                // nanojoules in 2 seconds give 2500.
                sample.powerMilliwatts = *power / 1e6;
            }
        }
        Previous baseline{counters.cpuNanos,         counters.diskRead, counters.diskWritten,
                          counters.energyNanojoules, counters.wakeups,  std::nullopt};

        const NetworkBytes* bytes = nullptr;
        if (network) {
            // Found by process id alone, as the map carries no start times. A process that took
            // over an id still gets no rate from the old figures, because its identity has no
            // baseline.
            if (auto found = network->find(process.identity.pid); found != network->end()) {
                bytes = &found->second;
            }
        }
        if (bytes) {
            // These stay absent at the first network reading of a process, and so do both network
            // rates, even when its other counters have a baseline.
            std::optional<std::uint64_t> previousRx;
            std::optional<std::uint64_t> previousTx;
            if (prev && prev->net) {
                previousRx = prev->net->rx;
                previousTx = prev->net->tx;
            }
            sample.networkRxBytesPerSec = rate(bytes->rx, previousRx, hasPrevious, dt);
            sample.networkTxBytesPerSec = rate(bytes->tx, previousTx, hasPrevious, dt);
            baseline.net = *bytes;
        } else {
            baseline.net = prev ? prev->net : std::nullopt;
        }
        baselines[process.identity] = baseline;
        samples.push_back(std::move(sample));
    }

    // The next interval is measured from the time stored with these counters. Replacing one
    // without the other would scale the following rates by the wrong span.
    state_->previous = std::move(baselines);
    state_->previousTime = now;
    // Trimming waits until the cache is more than twice the size of the listing: with 200
    // processes it starts at 401 entries. It keeps the identities in the baselines just stored, so
    // it has to follow that assignment, and it comes last because byPID may point at erased facts
    // afterwards.
    if (state_->staticInfo.size() > 2 * listed.size()) {
        std::erase_if(state_->staticInfo,
                      [&](const auto& item) { return !state_->previous.contains(item.first); });
    }
    return samples;
}

std::vector<AppUsage> ProcessSampler::aggregate(const std::vector<ProcessSample>& samples) {
    std::vector<AppUsage> apps;
    std::unordered_map<std::string, std::size_t> indexByName;
    for (const auto& sample : samples) {
        // Offers the next free index; a name already known keeps its old one. Indices are stored
        // because `apps` may move its elements as it grows.
        auto [found, added] = indexByName.emplace(sample.appName, apps.size());
        if (added) {
            AppUsage app;
            app.name = sample.appName;
            apps.push_back(std::move(app));
        }
        auto& app = apps[found->second];
        // The first identifier in input order stands for the whole application, and later ones are
        // ignored.
        if (!app.bundleID && sample.bundleID) {
            app.bundleID = sample.bundleID;
        }
        app.processCount += 1;
        // An absent share adds nothing, so after a first sample the total is 0, not absent.
        app.cpuPercent += sample.cpuPercent.value_or(0);
        app.memoryBytes += sample.memoryBytes.value_or(0);
        // Unlike the sums around it, power stays absent until at least one process has a figure,
        // which keeps "unknown" apart from 0.
        if (sample.powerMilliwatts) {
            app.powerMilliwatts = app.powerMilliwatts.value_or(0) + *sample.powerMilliwatts;
        }
        app.diskBytesPerSec +=
            sample.diskReadBytesPerSec.value_or(0) + sample.diskWriteBytesPerSec.value_or(0);
    }
    // Stable, so applications with equal shares, such as all those of a first sample, keep the
    // order in which they first appeared.
    std::stable_sort(apps.begin(), apps.end(), [](const AppUsage& a, const AppUsage& b) {
        return a.cpuPercent > b.cpuPercent;
    });
    return apps;
}

// Opens a reader of its own, so it needs neither a sampler nor a lock. Failing to open it is
// reported like a missing process.
std::optional<ProcessCounters> ProcessSampler::counters(std::int32_t pid) {
    try {
        platform::ProcessReader reader;
        auto record = reader.read(pid, platform::ProcessReader::Detail::withCounters);
        if (!record) {
            return std::nullopt;
        }
        return countersOf(*record);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Makes several separate reads. If the process ends after the first one, the later fields fall
// back or stay absent, but a result is still returned. Parents are not asked for an application
// name, as they are in a sample.
std::optional<ProcessSample> ProcessSampler::describe(std::int32_t pid,
                                                      const ApplicationsSource& applications) {
    auto process = ProcessTable::lookup(pid);
    if (!process) {
        return std::nullopt;
    }
    ProcessSample sample;
    sample.identity = process->identity;
    sample.parentPID = process->parentPID;
    sample.uid = process->uid;
    if (auto path = ProcessTable::executablePath(pid)) {
        sample.executablePath = repairedUTF8(*path);
        sample.name = lastComponent(*sample.executablePath);
        sample.bundlePath = outermostBundle(*sample.executablePath);
    } else {
        sample.name = process->command;
    }
    // Without a property list to name it, the process goes by its own name, or by that of the
    // desktop entry it was started from.
    sample.appName = sample.name;
    // An empty source skips this step. The index is read anew here and not shared with a sampler,
    // so each such call pays for a full read of the entries.
    if (!sample.bundlePath && applications) {
        try {
            platform::ProcessReader reader;
            const auto groups = reader.controlGroups(pid);
            const auto ids = platform::ProcessTable::applicationIDsOf(
                reader.flatpakInfo(pid).value_or(std::string()), groups.value_or(std::string()));
            const platform::DesktopApplicationIndex index = applications();
            if (const auto* application =
                    index.find(ids, reader.executablePath(pid).value_or(std::string()))) {
                sample.bundlePath = repairedUTF8(application->entryPath);
                sample.bundleID = repairedUTF8(application->id);
                sample.appName = repairedUTF8(application->name);
            }
        } catch (const std::exception&) {
            // Unreadable: the process keeps its own name.
        }
    }
    if (auto counted = counters(pid)) {
        sample.cpuTimeSeconds = static_cast<double>(counted->cpuNanos) / 1e9;
        sample.memoryBytes = counted->footprint;
    }
    sample.memoryIsRSS = false;
    // A single reading spans no time, which is why the rates are left absent.
    sample.intervalSeconds = 0;
    sample.provenance = Provenance::publicAPI;
    sample.isOwnedByCurrentUser = process->uid == static_cast<std::uint32_t>(::getuid());
    return sample;
}

std::map<std::int32_t, std::vector<ProcessSample>>
ProcessSampler::childrenByParent(const std::vector<ProcessSample>& samples) {
    std::map<std::int32_t, std::vector<ProcessSample>> children;
    for (const auto& sample : samples) {
        // Copies the sample, so the result does not depend on the input afterwards. A parent that
        // has no sample itself still gets a list, while a process without children gets none.
        children[sample.parentPID].push_back(sample);
    }
    return children;
}

std::optional<std::string> ProcessSampler::outermostBundle(std::string_view path) {
    // The slash is part of the marker, so a path that merely ends in ".app" is no match.
    // "/opt/Editor.app/lib/Helper.app/run" gives "/opt/Editor.app".
    const auto marker = path.find(".app/");
    if (marker == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(path.substr(0, marker)) + ".app";
}

bool ProcessSampler::selfEnergyIsPopulated() {
    // Takes the same route as for other processes; countersOf sets no energy figure, so the answer
    // comes out false.
    auto own = counters(static_cast<std::int32_t>(::getpid()));
    return own && own->energyNanojoules && *own->energyNanojoules != 0;
}

} // namespace orvane
