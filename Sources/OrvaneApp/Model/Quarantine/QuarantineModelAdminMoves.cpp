// Moves of system items into the system quarantine and deletions of local snapshots, both
// through the system helper, for the removals of the Clean up and Disk screens.

#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace orvane {

namespace {

// A path of this form stands for a local snapshot named by the rest of it.
constexpr std::string_view snapshotPrefix = "/.snapshot/";

// Any std::exception from parsing or decoding ends as nullopt, so a malformed reply from the
// helper cannot throw out of the reply handler in sendMoveChunk.
template <typename T> std::optional<T> decoded(const std::string& bytes) {
    try {
        return JSONValue::parse(bytes).decode<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// What one move reports: its lines in order, and a problem for each path it did not move.
struct QuarantineModel::AdminMove {
    std::vector<std::string> lines;
    // Keyed by the path as the caller passed it, so a snapshot's key carries the snapshot prefix
    // again, although the run stores only its bare name.
    std::map<std::string, std::string> problems;
};

// The row problems are emitted before the lines are handed on, and they are emitted even when the
// map is empty.
void QuarantineModel::adminQuarantine(const std::vector<std::string>& paths,
                                      std::function<void(std::vector<std::string>)> then) {
    adminQuarantineDetailed(paths, [this, then = std::move(then)](AdminMove move) {
        Q_EMIT rowProblemsFound(move.problems);
        then(std::move(move.lines));
    });
}

// One move to the system quarantine while it runs: the regular paths, sent in requests of
// at most 500 (the helper's own limit) one after another under one stamp, then the snapshots,
// one at a time.
struct QuarantineModel::AdminMoveRun {
    std::vector<std::string> paths;
    std::vector<std::string> snapshots;
    std::string stamp;
    std::string target;
    // Index of the first path not yet sent. Once it reaches paths.size(), the regular part is
    // over.
    std::size_t next = 0;
    std::vector<SystemHelperService::MoveResult> rows;
    // Set by any chunk that got a reply, even one whose rows could not be read. It decides whether
    // endMove reports a moved count and closes the audit entry.
    bool anyAnswered = false;
    std::vector<std::string> failures;
    AdminMove move;
    std::function<void(AdminMove)> then;
};

// Splits the paths, so that "/.snapshot/abc" goes into the snapshots as "abc" and anything else
// into the regular paths. The run is shared with each pending callback, which keeps it alive until
// the last one has finished. With the helper unavailable, askSysHelper answers at once, so the
// callback can run before this method returns.
void QuarantineModel::adminQuarantineDetailed(const std::vector<std::string>& paths,
                                              std::function<void(AdminMove)> then) {
    auto run = std::make_shared<AdminMoveRun>();
    run->then = std::move(then);
    for (const auto& path : paths) {
        if (std::string_view(path).starts_with(snapshotPrefix)) {
            run->snapshots.push_back(path.substr(snapshotPrefix.size()));
        } else {
            run->paths.push_back(path);
        }
    }
    // With snapshots alone there is nothing to move, so the started entry, the stamp and endMove
    // are all skipped.
    if (run->paths.empty()) {
        deleteSnapshots(run, 0);
        return;
    }
    run->target = SystemHelperText::moveTarget(run->paths);
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "system-quarantine",
                               .target = run->target,
                               .outcome = AuditOutcome::started,
                               .detail = SystemHelperText::moveStarted(run->paths.size())});
    } catch (const std::exception&) {
        // Nothing is moved and no snapshot deleted.
        run->then(AdminMove{{SystemHelperText::auditUnavailableForMove}, {}});
        return;
    }
    run->stamp = SystemHelperText::stamp(clock_.now());
    sendMoveChunk(run);
}

// Sends one chunk and calls itself from the reply, so no two chunks are under way together. With a
// limit of 500, 1200 paths go out as 0–499, 500–999 and 1000–1199; the fourth call finds next at
// 1200 and ends the move.
void QuarantineModel::sendMoveChunk(std::shared_ptr<AdminMoveRun> run) {
    if (run->next >= run->paths.size()) {
        endMove(run);
        return;
    }
    const std::size_t from = run->next;
    const std::size_t to = std::min(run->paths.size(), from + SystemHelperService::maximumPaths);
    // Advanced before the request goes out. The callback therefore captures from and to, since
    // next no longer tells where this chunk began.
    run->next = to;
    std::vector<std::string> arguments{"quarantine", run->stamp};
    arguments.insert(arguments.end(), run->paths.begin() + static_cast<std::ptrdiff_t>(from),
                     run->paths.begin() + static_cast<std::ptrdiff_t>(to));
    runSysHelper(std::move(arguments), true, [this, run, from, to](HelperOutcome outcome) {
        if (const auto* failure = std::get_if<HelperFailure>(&outcome)) {
            run->failures.push_back(failure->message);
            // A failed request gives no answer for single paths, so its message is set against the
            // whole chunk. The chunks after it are still sent.
            for (std::size_t index = from; index < to; ++index) {
                run->move.problems[run->paths[index]] = failure->message;
            }
        } else {
            run->anyAnswered = true;
            // An unreadable reply counts as one without rows.
            if (const auto rows = decoded<std::vector<SystemHelperService::MoveResult>>(
                    std::get<HelperReply>(outcome).bytes)) {
                run->rows.insert(run->rows.end(), rows->begin(), rows->end());
            }
        }
        sendMoveChunk(run);
    });
}

// Turns the collected rows and failures into lines: first the moved count, then the refusals, then
// the request failures. The snapshots start only after this, so their lines come last.
void QuarantineModel::endMove(const std::shared_ptr<AdminMoveRun>& run) {
    AdminMove& move = run->move;
    std::set<std::string> answered;
    std::size_t movedCount = 0;
    std::vector<std::string> refusals;
    for (const auto& row : run->rows) {
        answered.insert(row.path);
        movedCount += row.movedTo ? 1 : 0;
        if (row.refused) {
            refusals.push_back(SystemHelperText::refusedLine(row.path, *row.refused));
            move.problems[row.path] = *row.refused;
        }
    }
    if (run->anyAnswered) {
        move.lines.push_back(SystemHelperText::moved(movedCount, SystemData::quarantineRoot()));
        move.lines.insert(move.lines.end(), refusals.begin(), refusals.end());
    }
    for (const auto& failure : run->failures) {
        // Chunks often fail for the same reason: three failures with one message give a single
        // line.
        if (std::find(move.lines.begin(), move.lines.end(), failure) == move.lines.end()) {
            move.lines.push_back(failure);
        }
    }
    if (run->anyAnswered) {
        for (const auto& path : run->paths) {
            struct stat status {};
            // Catches paths the helper passed over in silence: no row, no problem yet, and still
            // on disk. A path that is already gone is not reported. lstat looks at the link
            // itself, so a symbolic link with a missing target still counts as present.
            if (!answered.contains(path) && !move.problems.contains(path) &&
                ::lstat((helper_.places.systemRoot + path).c_str(), &status) == 0) {
                move.problems[path] = SystemHelperText::notMovedByHelper;
            }
        }
        // One moved path is enough for succeeded: 3 moved of 10 is recorded as succeeded, with
        // both numbers in the detail, while 0 of 10 is recorded as refused.
        audit_->record({.actor = AuditActor::user,
                        .action = "system-quarantine",
                        .target = run->target,
                        .outcome = movedCount > 0 ? AuditOutcome::succeeded : AuditOutcome::refused,
                        .detail = SystemHelperText::moveClosed(movedCount, run->paths.size())});
    }
    deleteSnapshots(run, 0);
}

// Deletes the snapshot at next and goes on to the following one from the reply, whether or not it
// failed. Past the end, the finished move is moved out to the caller, so run->move must not be
// used afterwards.
void QuarantineModel::deleteSnapshots(std::shared_ptr<AdminMoveRun> run, std::size_t next) {
    if (next >= run->snapshots.size()) {
        run->then(std::move(run->move));
        return;
    }
    const std::string name = run->snapshots[next];
    runSysHelper({"delete-snapshot", name}, true, [this, run, next, name](HelperOutcome outcome) {
        if (const auto* failure = std::get_if<HelperFailure>(&outcome)) {
            run->move.lines.push_back(SystemHelperText::snapshotFailed(name, failure->message));
            run->move.problems[std::string(snapshotPrefix) + name] = failure->message;
        } else {
            run->move.lines.push_back(SystemHelperText::snapshotDeleted(name));
            audit_->record({.actor = AuditActor::user,
                            .action = "snapshot-delete",
                            .target = name,
                            .outcome = AuditOutcome::succeeded});
        }
        deleteSnapshots(run, next + 1);
    });
}

} // namespace orvane
