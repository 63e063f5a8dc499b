#pragma once

#include "OrvaneStorage/Safety/Refusal.hpp"
#include "Platform/HomeSpelling.hpp"
#include "Platform/PlaceMap.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Where the system may change anything at all, judged by the path alone: inside an allowed
// root, not a structural folder of the home folder (the macOS names and their places here,
// with this system's own folders beside them), not the product's own data. Paths are
// compared in composed form, so that a differently encoded spelling is refused too.
//
// A plain value; nothing changes after creation.
class SafetyPolicy {
public:
    // Library folders and home folders whose removal would break the home folder itself.
    static const std::vector<std::string>& libraryFolderNames();
    static const std::vector<std::string>& homeFolderNames();

    // `allowedRoots` absent: `home`, followed, when `home` is the running user's home folder,
    // by the system data areas here. A given list, even an empty one, is used as it is; roots
    // and `ownData` that do not normalise are dropped. `home` is kept as given.
    SafetyPolicy(std::string home, std::optional<std::vector<std::string>> allowedRoots,
                 std::optional<std::string> ownData);
    // The same with the place map of the caller (tests pass one for a home folder of theirs).
    SafetyPolicy(std::string home, std::optional<std::vector<std::string>> allowedRoots,
                 std::optional<std::string> ownData, const platform::PlaceMap& places);

    const std::string& home() const { return home_; }
    const std::vector<std::string>& allowedRoots() const { return allowedRoots_; }
    const std::optional<std::string>& ownData() const { return ownData_; }
    // How a path typed through a link to `home` is put in it.
    const platform::HomeSpelling& spelling() const { return spelling_; }

    // The first refusal the path alone earns, or none. A path below the running user's home
    // as named through a link to it is judged as the same path below the resolved home.
    std::optional<Refusal> pathRefusal(std::string_view path) const;

    // Whether `refusal` is one that no confirmation or privilege changes: not a normal form, a
    // standard folder, the tool's own data. What earns one is never offered for removal.
    static bool isFixedRefusal(const std::optional<Refusal>& refusal);

    // The message of `pathRefusal` as a function of the path, holding a copy of this policy:
    // the form the archive code takes as its location refusal (ZrkArchive::PathRefusal).
    std::function<std::optional<std::string>(const std::string& path)> refusalMessages() const;

    // The home folder, its Library and standard folders (with their places here), the
    // system's own folders, and every allowed root; each in composed form.
    const std::set<std::string>& structuralDirectories() const { return structural_; }

    // Whether `path` is `folder` or lies below it, in composed form.
    static bool isSameOrInside(std::string_view path, std::string_view folder);
    // Whether `path` lies strictly below `folder` ("/" holds every other path).
    static bool isInside(std::string_view path, std::string_view folder);

    friend bool operator==(const SafetyPolicy&, const SafetyPolicy&) = default;

private:
    std::string home_;
    // Paths typed through a link to the home, put in it.
    platform::HomeSpelling spelling_;
    std::vector<std::string> allowedRoots_;
    std::optional<std::string> ownData_;
    std::set<std::string> structural_;
    // Structural folders that are the keyrings' places here, which the refusal names.
    std::set<std::string> keyrings_;
};

} // namespace orvane
