#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orvane {

// A trash folder of one user on a mounted volume, where the file manager keeps what that
// user discarded from the volume: "<top>/.Trash-<uid>", the user's own folder, or
// "<top>/.Trash/<uid>" inside a shared ".Trash" that has the sticky bit, so that nobody
// but its owner may replace a user's folder in it. Neither may be a symbolic link: through
// one, emptying a trash would delete wherever it leads. Each holds `files` (what was
// discarded) and `info` (where each came from). Nothing else on a volume is the user's to
// empty.
class VolumeTrash {
public:
    // The trash folders of `uid` on the volumes mounted now, each checked as it is now; the
    // kernel's own file systems, network shares, read-only volumes and a volume seen twice
    // (bound at two places) give none more.
    static std::vector<VolumeTrash> ofUser(uid_t uid);
    // The same over a mountinfo text.
    static std::vector<VolumeTrash> ofUser(uid_t uid, std::string_view mountinfo);

    // The checked trash folder of `uid` whose `files` or `info` folder is `path` or holds it,
    // at the top of a volume mounted now (no network share); none for any other path.
    static std::optional<VolumeTrash> holding(std::string_view path, uid_t uid);

    // By its shape alone, the `files` or `info` folder of a volume's trash of `uid` that is
    // `path` or holds it ("/media/stick/.Trash-1000/files"); none for any other path.
    static std::optional<std::string> contentsFolder(std::string_view path, uid_t uid);

    // Where the volume is mounted, and the trash folder on it.
    const std::string& mountPoint() const { return mountPoint_; }
    const std::string& folder() const { return folder_; }
    std::string files() const { return folder_ + "/files"; }
    std::string info() const { return folder_ + "/info"; }

    friend bool operator==(const VolumeTrash&, const VolumeTrash&) = default;

private:
    VolumeTrash(std::string mountPoint, std::string folder)
        : mountPoint_(std::move(mountPoint)), folder_(std::move(folder)) {}

    std::string mountPoint_;
    std::string folder_;
};

} // namespace orvane
