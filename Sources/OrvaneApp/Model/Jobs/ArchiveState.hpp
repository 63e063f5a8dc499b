#pragma once

#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "OrvaneStorage/Safety/OpenFilesHolder.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The archive job's observable state, held in `JobsModel::archiveJob`: the running job, the
// result of the last request or job, and the processes that kept items from being archived.
// Written on the GUI thread only.
struct ArchiveState {
    bool working = false;
    // The last path component of the item being archived now.
    std::optional<std::string> current;
    std::optional<ZrkArchive::Phase> phase;
    // Bytes done and to do in the current phase of the current item.
    std::int64_t done = 0;
    std::int64_t total = 0;
    // The current item's position in the job's admitted list, and that list's length.
    int index = 0;
    int count = 0;
    // Admitted paths not yet finished.
    std::set<std::string> busy;
    std::shared_ptr<CompressionStop> stop;
    bool stopping = false;
    std::optional<std::string> message;
    // At most `maxDetails` problems, in the order they arose, then what the job put back of
    // interrupted runs.
    std::vector<std::string> details;
    // How much of what `message` tells was done.
    OutcomeKind outcome = OutcomeKind::done;
    // Where the request `message` answers was made: only that screen (or window) tells it.
    ActionArea askedIn = ActionArea::disk;
    std::optional<std::string> lastArchive;
    // By item path: the processes that held files in it open when it was last tried.
    std::map<std::string, std::vector<OpenFiles::Holder>> blockers;
    // By item path and process id: each blocker's identity (id and start time) as read when the
    // blockers were recorded, so that a quit request never reaches a process that reused an id.
    std::map<std::string, std::map<std::int32_t, ProcessIdentity>> blockerIdentities;
    // Item paths whose holders were asked to quit and are being waited for.
    std::set<std::string> quitting;
    // Item paths whose holders did not quit when asked.
    std::set<std::string> forceNeeded;

    static constexpr std::size_t maxDetails = 10;
};

} // namespace orvane
