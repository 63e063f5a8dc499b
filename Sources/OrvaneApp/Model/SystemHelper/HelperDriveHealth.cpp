/*
 * Builds the callable that asks the helper's socket for the drive's health; nothing is sent until
 * it is called, so it owns its copy of the path.
 */
#include "OrvaneApp/Model/SystemHelper/HelperDriveHealth.hpp"

#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <utility>

namespace orvane {

StorageHealth::AskHelper helperDriveHealth(std::string socketPath, bool requireRootServer) {
    return [socketPath = std::move(socketPath),
            requireRootServer]() -> std::optional<StorageHealth::HelperReply> {
        auto answer = SystemHelperService::askDriveHealth(socketPath, requireRootServer);
        // No answer is kept apart from an answer that refused this user.
        if (!answer) {
            return std::nullopt;
        }
        return StorageHealth::HelperReply{std::move(answer->report), answer->refusedThisUser};
    };
}

StorageHealth::AskHelper helperDriveHealth() {
    return helperDriveHealth(SystemHelperService::socketPath());
}

} // namespace orvane
