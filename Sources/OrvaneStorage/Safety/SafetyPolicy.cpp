#include "OrvaneStorage/Safety/SafetyPolicy.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "Platform/HomeFolder.hpp"
#include "Platform/HomeSpelling.hpp"

namespace orvane {

namespace {

Refusal refusal(RefusalCode code, const char* message) {
    return Refusal{code, message};
}

} // namespace

const std::vector<std::string>& SafetyPolicy::libraryFolderNames() {
    static const std::vector<std::string> names = {"Caches",           "Application Support",
                                                   "Containers",       "Group Containers",
                                                   "Preferences",      "Logs",
                                                   "Developer",        "Saved Application State",
                                                   "LaunchAgents",     "HTTPStorages",
                                                   "WebKit",           "Application Scripts",
                                                   "Mobile Documents", "CloudStorage",
                                                   "Keychains"};
    return names;
}

const std::vector<std::string>& SafetyPolicy::homeFolderNames() {
    static const std::vector<std::string> names = {
        "Documents", "Desktop",      "Downloads", "Pictures", "Movies", "Music",
        "Public",    "Applications", ".Trash",    ".config",  ".cache", ".local"};
    return names;
}

SafetyPolicy::SafetyPolicy(std::string home, std::optional<std::vector<std::string>> allowedRoots,
                           std::optional<std::string> ownData)
    : SafetyPolicy(home, std::move(allowedRoots), std::move(ownData),
                   platform::PlaceMap::forHome(home)) {}

SafetyPolicy::SafetyPolicy(std::string home, std::optional<std::vector<std::string>> allowedRoots,
                           std::optional<std::string> ownData, const platform::PlaceMap& places)
    : home_(std::move(home)), spelling_(home_) {
    if (allowedRoots) {
        allowedRoots_ = PathUtil::normalizeAll(*allowedRoots);
    } else {
        std::vector<std::string> roots{home_};
        if (platform::isRunningUsersHome(home_)) {
            for (std::string& area :
                 RuleEngine::systemDataPlaces(places, RuleEngine::userTempRoot())) {
                roots.push_back(std::move(area));
            }
        }
        allowedRoots_ = PathUtil::normalizeAll(roots);
    }
    if (ownData) {
        ownData_ = PathUtil::normalize(*ownData);
    }

    // Each macOS folder stands with its places here, so that neither spelling is removable.
    const auto add = [this, &places](const std::string& folder) {
        structural_.insert(CanonicalText::composed(folder));
        for (const std::string& place : places.linuxPlaces(folder)) {
            structural_.insert(CanonicalText::composed(place));
        }
    };
    add(home_);
    add(PathUtil::join(home_, "Library"));
    for (const std::string& name : libraryFolderNames()) {
        add(PathUtil::join(home_, "Library/" + name));
    }
    for (const std::string& name : homeFolderNames()) {
        add(PathUtil::join(home_, name));
    }
    for (const std::string& folder : platform::PlaceMap::linuxSystemFolders()) {
        add(folder);
    }
    for (const std::string& root : allowedRoots_) {
        add(root);
    }
    for (const std::string& place :
         places.linuxPlaces(PathUtil::join(home_, "Library/Keychains"))) {
        keyrings_.insert(CanonicalText::composed(place));
    }
}

bool SafetyPolicy::isSameOrInside(std::string_view path, std::string_view folder) {
    return CanonicalText::equal(path, folder) || isInside(path, folder);
}

bool SafetyPolicy::isInside(std::string_view path, std::string_view folder) {
    if (folder == "/") {
        return path != "/" && !path.empty() && path.front() == '/';
    }
    return CanonicalText::hasPrefix(path, std::string(folder) + "/");
}

bool SafetyPolicy::isFixedRefusal(const std::optional<Refusal>& refusal) {
    return refusal && (refusal->code == RefusalCode::invalidPath ||
                       refusal->code == RefusalCode::structuralDirectory ||
                       refusal->code == RefusalCode::ownData);
}

std::function<std::optional<std::string>(const std::string& path)>
SafetyPolicy::refusalMessages() const {
    return [policy = *this](const std::string& path) -> std::optional<std::string> {
        if (auto refusal = policy.pathRefusal(path)) {
            return std::move(refusal->message);
        }
        return std::nullopt;
    };
}

std::optional<Refusal> SafetyPolicy::pathRefusal(std::string_view given) const {
    const std::optional<std::string> normal = PathUtil::normalize(given);
    if (!normal || *normal != given) {
        return refusal(RefusalCode::invalidPath, "The path is not a normalised absolute path.");
    }
    // Typed through the link to the home, it is judged where it leads: the same folders are
    // refused under either spelling.
    const std::string path = spelling_.resolved(*normal);
    bool insideRoot = false;
    for (const std::string& root : allowedRoots_) {
        if (!CanonicalText::equal(root, path) && isInside(path, root)) {
            insideRoot = true;
            break;
        }
    }
    if (!insideRoot) {
        return refusal(RefusalCode::outsideAllowedRoots,
                       "Outside the folders Kestrin is allowed to change.");
    }
    if (const std::string composed = CanonicalText::composed(path);
        structural_.contains(composed)) {
        // Say what the folder is: the keyrings, one of the home's own, or the system's.
        if (keyrings_.contains(composed)) {
            return refusal(RefusalCode::structuralDirectory,
                           "This folder holds your keyrings (passwords and keys), not a "
                           "removable item.");
        }
        if (isSameOrInside(path, home_)) {
            return refusal(RefusalCode::structuralDirectory,
                           "This is a standard folder of the home directory, not a removable "
                           "item.");
        }
        return refusal(RefusalCode::structuralDirectory,
                       "This is a folder of the system itself, not a removable item: only the "
                       "items inside it can be removed.");
    }
    if (ownData_ && (isSameOrInside(path, *ownData_) || isInside(*ownData_, path))) {
        return refusal(RefusalCode::ownData,
                       "Kestrin's own data (including its quarantine) is not a cleanup target.");
    }
    return std::nullopt;
}

} // namespace orvane
