// What the Applications screen shows beside each application and leftover item: sizes on
// disk, the age of leftovers, last-used dates, an application's data elsewhere and its
// plain-language description.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"
#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "OrvaneStorage/Inventory/AppDescriber.hpp"
#include "OrvaneStorage/Inventory/InstallationSize.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sys/stat.h>
#include <utility>

namespace orvane {

namespace {

// Whole days since the leftover at `path` last changed (0 for a time ahead of `now`); none
// when it cannot be examined. A symbolic link is examined itself, not what it leads to.
std::optional<std::int64_t> ageInDays(const std::string& path, Date now) {
    // lstat() examines the link itself, so a leftover that is a dangling link still gets an age.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const double modified = static_cast<double>(status.st_mtim.tv_sec) +
                            static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    // Only full days count: 2.9 days give 2. A time ahead of `now` makes the difference negative,
    // so -3.2 days become -3, which the lower bound below raises to 0.
    const double days =
        std::trunc((now.secondsSince1970 - modified) / StorageLimits::secondsPerDay);
    return std::max<std::int64_t>(static_cast<std::int64_t>(days), 0);
}

} // namespace

// The run is a chain in which each background step starts the next one from its apply step: sizes
// from the index, then `measurePathSizes` group by group, then `refreshAppDataDates`. Every apply
// step compares its ticket with the current run before it writes a field, so a superseded run
// leaves no values behind after the newer one began.
void AppsModel::refreshPathSizes() {
    if (!index_ || !graph_) {
        return;
    }
    // The whole chain works on this one graph. The shared pointer keeps it alive and unchanged
    // even if `loadGraph` puts a new graph into the field meanwhile.
    auto graph = graph_;
    std::vector<std::string> paths;
    for (const auto& app : graph->apps) {
        // The entry of an installed program is only its launcher: its size is measured from
        // what installed it, never taken from the index. An entry of unknown origin has no
        // known size at all.
        if (!app.installation && !app.path.ends_with(".desktop")) {
            paths.push_back(app.path);
        }
    }
    for (const auto& orphan : graph->orphans) {
        paths.push_back(orphan.path);
    }
    // Taken only after the early return above, so a call without an index or a graph does not
    // supersede a run in progress.
    const auto run = pathSizeRuns_.begin();
    runThenApply(
        this,
        [index = index_, paths] {
            PathSizes sizes;
            for (const auto& path : paths) {
                // A lookup that throws costs only its own path the size. Like a path the index
                // does not know, it is then measured on disk in the next step.
                try {
                    if (const auto row = index->item(path)) {
                        sizes[path] = row->allocatedSize;
                    }
                } catch (const std::exception&) {
                }
            }
            return sizes;
        },
        [this, run, graph, paths](PathSizes sizes) {
            if (!pathSizeRuns_.isCurrent(run)) {
                return;
            }
            // Installed programs come first, then whatever the index could not answer. With an
            // installed program A, an application B and a leftover C, of which the index knows
            // only B, the list is A, C. The search keeps a path that is both an installed program
            // and a leftover from being measured twice.
            std::vector<std::string> unsized;
            for (const auto& app : graph->apps) {
                if (app.installation) {
                    unsized.push_back(app.path);
                }
            }
            for (const auto& path : paths) {
                if (!sizes.contains(path) &&
                    std::find(unsized.begin(), unsized.end(), path) == unsized.end()) {
                    unsized.push_back(path);
                }
            }
            // This replaces the whole map, so paths that left the graph disappear. Installed
            // programs have no size from here until their group is measured.
            setPathSizes(std::move(sizes));
            measurePathSizes(run, graph, std::move(unsized), 0);
        },
        warnOfFailedWork, pool_);
}

// Measures the paths from `from` up to `to`, and its apply step calls it again with `to` as the
// new start. With groups of 4 and 10 paths, the ranges are 0 to 4, 4 to 8 and 8 to 10.
void AppsModel::measurePathSizes(RefreshGeneration::Ticket run,
                                 std::shared_ptr<const OwnershipGraph> graph,
                                 std::vector<std::string> unsized, std::size_t from) {
    // Also reached at once when the index knew every size; the dates follow either way.
    if (from >= unsized.size()) {
        refreshAppDataDates(run, std::move(graph));
        return;
    }
    // One group at a time, so the screen shows sizes group by group.
    const std::size_t to = std::min(unsized.size(), from + StorageLimits::measuringGroupSize);
    // The group is a copy, because the whole list moves into the apply step, which needs it for
    // the next group.
    std::vector<std::string> group(unsized.begin() + static_cast<std::ptrdiff_t>(from),
                                   unsized.begin() + static_cast<std::ptrdiff_t>(to));
    runThenApply(
        this,
        [group = std::move(group), graph] {
            // The pointers lead into the graph, so they hold only as long as the work's own
            // captured `graph` does.
            std::map<std::string, const AppInstallation*> installations;
            for (const auto& app : graph->apps) {
                if (app.installation) {
                    installations.emplace(app.path, &*app.installation);
                }
            }
            // Only the group's own packages' file lists: every package's paths together
            // are tens of megabytes, asked here for a handful of them.
            std::vector<std::string> packageNames;
            for (const auto& path : group) {
                const auto installation = installations.find(path);
                if (installation != installations.end() &&
                    installation->second->kind == AppInstallKind::package) {
                    packageNames.push_back(installation->second->name);
                }
            }
            // A group without packages reads no package records at all and passes an empty list
            // on.
            const auto packages =
                packageNames.empty()
                    ? platform::InstalledPackageFiles()
                    : platform::InstalledPackageFiles::readPackages("", packageNames);
            PathSizes measured;
            for (const auto& path : group) {
                const auto installation = installations.find(path);
                measured[path] = installation == installations.end()
                                     ? SystemData::sizeOnDisk(path)
                                     : installedSize(*installation->second, packages);
            }
            return measured;
        },
        [this, run, graph, unsized = std::move(unsized), to](PathSizes measured) mutable {
            if (!pathSizeRuns_.isCurrent(run)) {
                return;
            }
            // Adds to the map instead of replacing it, so the index's sizes and those of earlier
            // groups stay visible.
            mutatePathSizes([&measured](PathSizes& sizes) {
                for (auto& [path, size] : measured) {
                    sizes[path] = size;
                }
            });
            measurePathSizes(run, std::move(graph), std::move(unsized), to);
        },
        warnOfFailedWork, pool_);
}

void AppsModel::refreshAppDataDates(RefreshGeneration::Ticket run,
                                    std::shared_ptr<const OwnershipGraph> graph) {
    // The clock is read once, here on the calling thread, so all leftovers are aged against the
    // same moment.
    runThenApply(
        this,
        [graph, now = clock_.now()] {
            LeftoverAges ages;
            for (const auto& orphan : graph->orphans) {
                // A leftover that cannot be examined gets no entry, which keeps it apart from one
                // that changed today and has age 0.
                if (const auto age = ageInDays(orphan.path, now)) {
                    ages[orphan.path] = *age;
                }
            }
            return ages;
        },
        [this, run, graph](LeftoverAges ages) {
            if (!pathSizeRuns_.isCurrent(run)) {
                return;
            }
            setLeftoverAges(std::move(ages));
            // The last-used dates are looked up only after the ages are published, so the ages do
            // not wait for them.
            runThenApply(
                this, [graph] { return applicationLastUsed(graph->apps); },
                [this, run](LastUsedDates lastUsed) {
                    // Checked again, since a newer run may have started while the dates were being
                    // read.
                    if (pathSizeRuns_.isCurrent(run)) {
                        setAppLastUsed(std::move(lastUsed));
                    }
                },
                warnOfFailedWork, pool_);
        },
        warnOfFailedWork, pool_);
}

void AppsModel::appDependencies(const std::string& bundleID,
                                std::function<void(std::optional<AppDependencies>)> done) {
    // Without the service or a graph, `done` runs before this call returns; otherwise it runs
    // later. Callers must cope with both.
    if (!service_ || !graph_) {
        done(std::nullopt);
        return;
    }
    // The work holds its own references to the service and the graph, so a rebuild meanwhile does
    // not pull the graph from under it.
    runThenApply(
        this,
        [service = service_, graph = graph_, bundleID] {
            return service->appDependencies(bundleID, *graph);
        },
        [done](AppDependencies dependencies) { done(std::move(dependencies)); },
        [done](const std::string& message) {
            // A failure is answered too, so the caller is not left waiting for `done`.
            warnOfFailedWork(message);
            done(std::nullopt);
        },
        pool_);
}

std::optional<AppDescription> AppsModel::describe(const InstalledApp& app) const {
    if (!graph_) {
        return std::nullopt;
    }
    // Both sides are lowercased before they are compared, so "Org.Example.App" matches a process
    // that reports "org.example.app".
    const std::string bundleID = lowercased(app.bundleID);
    const auto& processes = snapshot_().processes;
    // Either a matching path or a matching identifier is enough; a process that has neither of the
    // two never matches.
    const bool running = std::any_of(processes.begin(), processes.end(), [&](const auto& process) {
        return (process.bundlePath && *process.bundlePath == app.path) ||
               (process.bundleID && lowercased(*process.bundleID) == bundleID);
    });
    const auto& lastUsed = appLastUsed_;
    // The describer gets this lookup as well as the application's own date, so it can ask about
    // other paths. A missing entry means that no date is known; the map is filled only by the last
    // step of `refreshPathSizes`.
    const auto lastUsedOf = [&lastUsed](const std::string& bundlePath) -> std::optional<Date> {
        if (const auto found = lastUsed.find(bundlePath); found != lastUsed.end()) {
            return found->second;
        }
        return std::nullopt;
    };
    return AppDescriber::describe(app, *graph_, lastUsedOf(app.path), running, clock_.now(),
                                  std::nullopt, lastUsedOf, platform::PlaceMap::forHome(home_));
}

} // namespace orvane
