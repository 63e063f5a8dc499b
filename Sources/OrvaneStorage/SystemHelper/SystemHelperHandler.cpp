/*
 * Answers the helper's requests: handle wraps respond, which picks the work by the command's name
 * and puts the result or a failure text into a Response. Listing goes through systemDataFor, which
 * scans and then filters for the requesting user. Moving goes through quarantinePaths, which also
 * stops a daemon before its file leaves and starts it again when the move is refused. Snapshot
 * requests delete nothing and are answered with a text.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "OrvaneStorage/Volumes/SnapshotOrigin.hpp"
#include "Platform/PlaceMap.hpp"

#include <exception>

namespace orvane::SystemHelperService {
namespace {

const std::string& daemonFolder() {
    // The trailing slash makes the prefix test in quarantinePaths match only paths below the
    // folder, not a sibling whose name merely begins the same way. The static is built once, on
    // first use.
    static const std::string folder =
        platform::PlaceMap::systemPlace("/Library/LaunchDaemons") + "/";
    return folder;
}

// "com.apple.TimeMachine.yyyy-MM-dd-HHmmss" with an optional ".local", the name a snapshot
// listing of the other system gives.
bool isTimeMachineName(std::string_view name) {
    constexpr std::string_view prefix = "com.apple.TimeMachine.";
    if (!name.starts_with(prefix)) {
        return false;
    }
    std::string_view rest = name.substr(prefix.size());
    if (rest.ends_with(".local")) {
        rest.remove_suffix(6);
    }
    // In the shape a dash stands for itself and a 0 for any digit. After the prefix and .local are
    // cut, 1111-22-33-445566 has the 17 characters and passes: only the form is tested, not
    // whether the date exists.
    constexpr std::string_view shape = "0000-00-00-000000";
    if (rest.size() != shape.size()) {
        return false;
    }
    for (std::size_t index = 0; index < shape.size(); ++index) {
        const bool digit = rest[index] >= '0' && rest[index] <= '9';
        if (shape[index] == '-' ? rest[index] != '-' : !digit) {
            return false;
        }
    }
    return true;
}

Response quarantineItems(const Request& request, const std::string& root, const Actions& actions) {
    // The tests run left to right, so stamp and paths are known to be present before they are
    // read. A list must hold from 1 to maximumPaths entries.
    if (!request.stamp || !SystemData::isValidStamp(*request.stamp) || !request.paths ||
        request.paths->empty() || request.paths->size() > maximumPaths) {
        return Response::failure(std::string(Text::quarantineArguments));
    }
    Response response = Response::success();
    // The response is a success even when single paths were refused; each result in moved says
    // what happened to its own path.
    response.moved = quarantinePaths(*request.paths, *request.stamp, root, actions);
    return response;
}

Response respond(const Request& request, const std::string& root, uid_t requester,
                 const Actions& actions) {
    if (request.cmd == "ping") {
        Response response = Response::success();
        response.version = protocolVersion;
        return response;
    }
    if (request.cmd == "scan") {
        Response response = Response::success();
        response.items = systemDataFor(root, requester);
        return response;
    }
    if (request.cmd == "quarantine") {
        return quarantineItems(request, root, actions);
    }
    if (request.cmd == "restore") {
        if (!request.stamp || !request.path) {
            return Response::failure(std::string(Text::restoreArguments));
        }
        // restore returns a failure or nothing, so an empty result is the success here.
        const auto failure =
            SystemData::restore(*request.stamp, *request.path, root, quarantineRoot());
        return failure ? Response::failure(failure->description()) : Response::success();
    }
    if (request.cmd == "purge") {
        if (!request.stamp || !request.path) {
            return Response::failure(std::string(Text::purgeArguments));
        }
        const auto outcome =
            SystemData::purge(*request.stamp, *request.path, root, quarantineRoot());
        // purge yields either a failure or the bytes it freed, so once the failure is ruled out
        // the number can be taken.
        if (const auto* failure = std::get_if<SystemData::RestoreFailure>(&outcome)) {
            return Response::failure(failure->description());
        }
        Response response = Response::success();
        response.emptiedBytes = std::get<std::int64_t>(outcome);
        return response;
    }
    if (request.cmd == "empty-quarantine") {
        const auto freed = SystemData::emptyQuarantine(root, quarantineRoot());
        // This tests whether there is a result, not its size: 0 bytes freed is still a success.
        if (!freed) {
            return Response::failure(std::string(Text::emptyFailed));
        }
        Response response = Response::success();
        response.emptiedBytes = *freed;
        return response;
    }
    if (request.cmd == "delete-snapshot") {
        // Deleting it behind its tool's back would leave that tool's records pointing at
        // nothing, so the answer says which tool deletes it.
        const auto answer = request.name ? snapshotDeletion(*request.name) : std::nullopt;
        return Response::failure(answer.value_or(std::string(Text::snapshotName)));
    }
    // The driveHealth action may be unset, so it is tested before the call; unset and without a
    // report give the same failure.
    if (request.cmd == "drive-health") {
        // No argument: the helper finds the drive itself, so a caller names no device.
        auto report = actions.driveHealth ? actions.driveHealth() : std::nullopt;
        if (!report) {
            return Response::failure(std::string(Text::driveHealthUnreadable));
        }
        Response response = Response::success();
        response.driveHealth = std::move(report);
        return response;
    }
    return Response::failure(std::string(Text::unknownCommand));
}

} // namespace

std::vector<SystemData::Item> systemDataFor(const std::string& root, uid_t requester) {
    constexpr std::int64_t minimumBytes = 1'048'576;
    constexpr std::int64_t entryBudget = 3'000'000;
    // One moment serves both the scan and the hold test, so the two measure time from the same
    // point.
    const Date now = Date::now();
    std::vector<SystemData::Item> items;
    for (auto& seen : SystemData::asSeenBy(SystemData::scan(root, minimumBytes, now, entryBudget),
                                           root, requester, now, std::nullopt)) {
        // Only the item travels on. The reason for a hold is lost here, but its removable flag is
        // already false.
        items.push_back(std::move(seen.item));
    }
    return items;
}

std::vector<MoveResult> quarantinePaths(const std::vector<std::string>& paths,
                                        const std::string& stamp, const std::string& root,
                                        const Actions& actions) {
    // Read once for the whole batch, so the check before stopping a daemon and the move itself
    // judge by the same package data.
    const auto packages = platform::InstalledPackageFiles::read(root);
    std::vector<MoveResult> moved;
    moved.reserve(paths.size());
    for (const std::string& path : paths) {
        bool stopped = false;
        // A daemon is stopped only when its path passes validation, so a request bound to be
        // refused does not interrupt a service. The stop comes before the move because the service
        // manager finds the unit by name while its file is still in place.
        if (path.starts_with(daemonFolder()) &&
            std::holds_alternative<SystemData::Area>(
                SystemData::validateRemoval(path, root, packages))) {
            actions.stopDaemon(path);
            stopped = true;
        }
        auto outcome =
            SystemData::quarantine(path, root, stamp, quarantineRoot(), Date::now(), packages);
        if (auto* destination = std::get_if<std::string>(&outcome)) {
            moved.push_back(MoveResult{.path = path, .movedTo = std::move(*destination)});
        } else {
            // The move can still fail after validation passed. The file then stays, so the daemon
            // stopped above is started again; one that was never stopped is left as it was.
            if (stopped) {
                actions.startDaemon(path);
            }
            moved.push_back(MoveResult{
                .path = path, .refused = std::get<SystemData::Refusal>(outcome).description()});
        }
    }
    return moved;
}

Response handle(const Request& request, const std::string& root, uid_t requester,
                const Actions& actions) {
    try {
        return respond(request, root, requester, actions);
    } catch (const std::exception&) {
        // An exception becomes a failure without a text, so the caller still gets a response.
        return Response{.ok = false};
    }
}

std::optional<std::string> snapshotDeletion(std::string_view name) {
    // A recognised origin wins, and its removal text completes the sentence. Only then is the Time
    // Machine form tried; any other name gives nothing, which respond turns into its own failure.
    if (const auto origin = SnapshotOrigin::fromName(name)) {
        return "this snapshot was " + origin->removal();
    }
    if (isTimeMachineName(name)) {
        return std::string(Text::snapshotFailed);
    }
    return std::nullopt;
}

} // namespace orvane::SystemHelperService
