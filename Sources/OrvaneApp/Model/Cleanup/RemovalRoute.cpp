/*
 * Chooses how a path is removed by asking in a fixed order: does it exist, is it in the home
 * folder, who owns it, and what does the policy say. The first question that settles it decides.
 */
#include "OrvaneApp/Model/Cleanup/RemovalRoute.hpp"

#include <unistd.h>

namespace orvane {

RemovalRoute removalRoute(const std::string& path, const std::string& home,
                          const SafetyPolicy& policy, struct stat& status) {
    // lstat looks at a symbolic link itself, so a link whose target is missing still counts as
    // present.
    if (::lstat(path.c_str(), &status) != 0) {
        return RemovalRoute::gone;
    }
    // The closing slash keeps a neighbour out: with the home "/home/a", the path "/home/ab/x" is
    // not inside.
    const std::string homePrefix = home.ends_with('/') ? home : home + "/";
    if (path.starts_with(homePrefix)) {
        return RemovalRoute::executor;
    }
    if (status.st_uid != ::getuid()) {
        return RemovalRoute::administrator;
    }
    // Other refusals still go to the executor; an administrator is asked for only when the place
    // itself is the obstacle.
    const auto refusal = policy.pathRefusal(path);
    return refusal && refusal->code == RefusalCode::outsideAllowedRoots
               ? RemovalRoute::administrator
               : RemovalRoute::executor;
}

} // namespace orvane
