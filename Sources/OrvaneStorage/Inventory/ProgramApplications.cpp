/*
 * Translates a program name into the names of the applications it belongs to, in two stages: it
 * first gathers lower-cased application ids, then walks the applications to turn those ids into
 * names. The joined form and the form with an owner's name build on that lookup and differ in what
 * they return when it finds nothing.
 */
#include "OrvaneStorage/Inventory/ProgramApplications.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace orvane {

namespace {

using PathUtil::lastComponent;

// stat follows links, so a link to a regular file counts, while a dangling link or a folder does
// not.
bool isFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

std::vector<std::string> applicationNamesOfProgram(const std::vector<InstalledApp>& apps,
                                                   std::string_view programName) {
    const std::string name(programName);
    const std::string lower = lowercased(name);
    // The name is appended to folder paths below, so one with a slash could reach a file outside
    // the folder itself or its bin folder. An empty name would match nothing useful.
    if (lower.empty() || name.find('/') != std::string::npos) {
        return {};
    }
    std::set<std::string> ids;
    for (const auto& app : apps) {
        if (lowercased(app.bundleID) == lower) {
            ids.insert(lower);
        }
    }
    for (const auto& [path, owners] : SystemProcessActivity::programIDs(apps)) {
        // A program's own path, or a folder of one application's programs ("…/"), in it or in
        // its bin folder (an IDE's folder of the user's own).
        const bool matches = path.ends_with('/')
                                 ? isFile(path + name) || isFile(path + "bin/" + name)
                                 : lowercased(lastComponent(path)) == lower;
        if (matches) {
            // One program may have several owners, and all of them are taken.
            ids.insert(owners.begin(), owners.end());
        }
    }
    std::vector<std::string> names;
    for (const auto& app : apps) {
        // Walking the applications rather than the ids keeps the caller's order. Two entries that
        // share a name give it once.
        if (ids.contains(lowercased(app.bundleID)) &&
            std::find(names.begin(), names.end(), app.name) == names.end()) {
            names.push_back(app.name);
        }
    }
    return names;
}

std::string applicationNameOfProgram(const std::vector<InstalledApp>& apps,
                                     std::string_view programName) {
    const auto names = applicationNamesOfProgram(apps, programName);
    if (names.empty()) {
        return std::string(programName);
    }
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined;
}

std::string applicationNameOfProgram(const std::vector<InstalledApp>& apps,
                                     std::string_view programName,
                                     const std::optional<std::string>& ownerName) {
    // The owner's name is only a fallback: an installed application found for the program takes
    // precedence over it.
    if (ownerName && applicationNamesOfProgram(apps, programName).empty()) {
        return *ownerName;
    }
    return applicationNameOfProgram(apps, programName);
}

} // namespace orvane
