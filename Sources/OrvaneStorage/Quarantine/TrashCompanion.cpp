/*
 * Finds the trash records that belong to a trash's `files` folder or to one item in it, and builds
 * a second target so both can be moved together. `recordsBeside` decides from the path's shape and
 * then checks the disk with `lstat`; `of` turns the path it finds into an `ActionTarget`. Nothing
 * here moves or changes a file.
 */
#include "OrvaneStorage/Quarantine/TrashCompanion.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <sys/stat.h>

namespace orvane::TrashCompanion {

namespace {

bool isTrashFolder(const std::string& folder) {
    const std::string name = PathUtil::lastComponent(folder);
    if (name == "Trash" || name.starts_with(".Trash-")) {
        return true;
    }
    // A volume's shared ".Trash" holds one folder per user, named by the user's id.
    const std::string parent = PathUtil::lastComponent(PathUtil::parent(folder).value_or("/"));
    // The digits alone are not enough: "/mnt/.Trash/1000" is a trash folder, while
    // "/mnt/backup/1000" is not.
    return parent == ".Trash" && !name.empty() &&
           name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::optional<std::string> recordsBeside(const std::string& path) {
    const auto trashOf = [](const std::string& files) -> std::optional<std::string> {
        if (PathUtil::lastComponent(files) != "files") {
            return std::nullopt;
        }
        auto trash = PathUtil::parent(files);
        return trash && isTrashFolder(*trash) ? trash : std::nullopt;
    };
    struct stat status {};
    // An item that is itself named "files" still reaches the second case: for "Trash/files/files"
    // the parent's name is "files", which is no trash folder, so this test fails.
    if (const auto trash = trashOf(path)) {
        const std::string info = PathUtil::join(*trash, "info");
        if (::lstat(info.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return std::nullopt;
        }
        return info;
    }
    const auto files = PathUtil::parent(path);
    const auto trash = files ? trashOf(*files) : std::nullopt;
    if (!trash) {
        return std::nullopt;
    }
    // "Trash/files/a.txt" leads to "Trash/info/a.txt.trashinfo". Something deeper, such as
    // "Trash/files/dir/a.txt", was already turned down, because its parent is "dir".
    const std::string record = PathUtil::join(PathUtil::join(*trash, "info"),
                                              PathUtil::lastComponent(path) + ".trashinfo");
    if (::lstat(record.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return record;
}

std::optional<ActionTarget> of(const ActionTarget& files) {
    const std::optional<std::string> info = recordsBeside(files.path);
    struct stat status {};
    if (!info || ::lstat(info->c_str(), &status) != 0) {
        return std::nullopt;
    }
    const std::int64_t size = SystemData::sizeOnDisk(*info);
    // The confirmation and approval flags are copied from `files`, so the records never count as
    // more confirmed than what they describe. The "#info" suffix keeps the two ids apart.
    return ActionTarget{
        .id = files.id + "#info",
        .path = *info,
        .identity = FileIdentity::of(status),
        .individuallyConfirmed = files.individuallyConfirmed,
        .externalRiskHint = std::nullopt,
        .modelApproved = files.modelApproved,
        .allocatedSize = size,
        .estimatedReclaimable = size,
    };
}

} // namespace orvane::TrashCompanion
