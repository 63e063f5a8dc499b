/*
 * Chooses the removal note for a folder by a chain of tests in which the first match decides: the
 * name alone where it is telling, then a project check for general names, then the signs of a
 * Python environment. The existence test is passed in, so the choice itself need not touch the
 * disk.
 */
#include "OrvaneStorage/Projects/ReinstallCost.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace orvane::ReinstallCost {

namespace {

// "build" and "dist" are not listed because many unrelated folders bear those names; they need a
// project around them.
constexpr std::array<std::string_view, 7> buildFolderNames{
    ".build", "target", "Pods", ".next", ".nuxt", ".gradle", "DerivedData"};

const char* const rebuiltNote =
    "Rebuilt by the next build: nothing is lost, it only takes build time.";

} // namespace

bool fileExistsOnDisk(const std::string& path) {
    // A link whose target is gone counts as absent.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::optional<Rule> rule(std::string_view path, const FileExists& fileExists) {
    const std::string name = PathUtil::lastComponent(path);
    const std::string parent = PathUtil::parent(path).value_or(std::string(path));
    if (name == "node_modules") {
        return Rule{veryOldDays, "Reinstall needed: npm install (or yarn, pnpm) brings it back "
                                 "from the project's lock file; needs the network and a few "
                                 "minutes."};
    }
    if (std::find(buildFolderNames.begin(), buildFolderNames.end(), name) !=
        buildFolderNames.end()) {
        return Rule{veryOldDays, rebuiltNote};
    }
    // Outside a project such a folder falls through to the Python test and usually gets no rule.
    if ((name == "build" || name == "dist") && ProjectActivity::isProject(parent, fileExists)) {
        return Rule{veryOldDays, rebuiltNote};
    }
    // The marker file identifies an environment under any folder name.
    const bool pythonEnvironment =
        name == ".venv" || name == "venv" || fileExists(PathUtil::join(path, "pyvenv.cfg"));
    if (!pythonEnvironment) {
        return std::nullopt;
    }
    // Manifests are looked for beside the environment, not inside it, and one is enough.
    const bool rebuildable =
        std::any_of(pythonManifests.begin(), pythonManifests.end(), [&](std::string_view manifest) {
            return fileExists(PathUtil::join(parent, manifest));
        });
    if (rebuildable) {
        return Rule{veryOldDays, "Recreating it from the project's requirements; package "
                                 "versions can differ unless they are pinned."};
    }
    // Without a day limit no age of the project can make this folder pre-selected.
    return Rule{std::nullopt, "The exact packages may be lost: the project has no requirements "
                              "file to rebuild this environment from."};
}

} // namespace orvane::ReinstallCost
