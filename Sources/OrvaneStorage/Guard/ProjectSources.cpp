/*
 * Climbs from a path toward the home to the nearest project folder and builds the guard's sentence
 * from a hit. The classification is tested first, so a path with a specific rule costs no climb.
 */
#include "OrvaneStorage/Guard/ProjectSources.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"

namespace orvane::ProjectSources {

std::optional<std::string> enclosing(std::string_view path, std::string_view home) {
    if (path == home || !PathUtil::isSameOrInside(path, home)) {
        return std::nullopt;
    }
    std::string folder(path);
    // The nearest project wins, so a package nested in a larger project is returned itself. The
    // home is never tested, and at most 40 folders are.
    for (int budget = 40; budget > 0 && folder.size() > home.size() + 1; --budget) {
        if (ProjectActivity::isProject(folder)) {
            return folder;
        }
        folder = PathUtil::parent(folder).value_or("/");
    }
    return std::nullopt;
}

std::optional<std::string> guardFor(std::string_view path, std::string_view home,
                                    const Classification& classification) {
    if (CleanupGuard::specificRule(classification) || !enclosing(path, home)) {
        return std::nullopt;
    }
    return std::string("Your own data (your project's sources): only its build output comes "
                       "back by itself, so it is offered for your decision, never pre-selected.");
}

} // namespace orvane::ProjectSources
