#pragma once

#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneStorage/Compression/CompressionDecline.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The observable state of the compression job and of its undo, held in
// `JobsModel::compressionJob`; one of the two runs at a time. Written on the GUI thread only.
struct CompressState {
    // A compression or an undo job runs.
    bool working = false;
    // The last path component of the item being worked on now.
    std::optional<std::string> current;
    // Compression: the current item's position (items finished before it). Undo: paths done.
    int done = 0;
    int total = 0;
    std::int64_t savedSoFar = 0;
    // Files of the current item handled and to handle, as last reported.
    int filesDone = 0;
    int filesTotal = 0;
    std::shared_ptr<CompressionStop> stop;
    bool stopping = false;
    std::optional<std::string> message;
    std::vector<std::string> details;
    // How much of what `message` tells was done.
    OutcomeKind outcome = OutcomeKind::done;
    // Where the request `message` answers was made: only that screen tells it.
    ActionArea askedIn = ActionArea::disk;
    // Admitted paths not yet finished.
    std::set<std::string> busy;
    // The running job is an undo job.
    bool undoing = false;
    // Items this run of the application compressed completely; never emptied.
    std::set<std::string> compressedPaths;
    // The declined list as last read (at start and after each compression job), so that the
    // offers of every row come from memory; none until the first read ends.
    std::shared_ptr<const std::map<std::string, CompressionDecline>> declined;
};

} // namespace orvane
