#pragma once

#include "Platform/SystemCalls.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane::platform {

// The folders one inotify instance watches, by watch descriptor and by path. inotify has
// no recursive watch, so a tree is one watch per folder, added top-down: a folder's watch
// exists before its entries are listed, so a subfolder created or removed meanwhile is
// reported by its parent's watch rather than lost. A tree stops at mount points, as a scan
// does: the folder where another volume is mounted is reported by its parent's watch, and
// nothing inside it is watched.
class InotifyWatchTable {
public:
    // inotify_add_watch's contract: a descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int inotifyFD, const char* path, std::uint32_t mask)>;

    // A folder that could not be watched, with the error number.
    struct Refusal {
        std::string path;
        int error = 0;
    };

    // `calls` lists the folders; tests replace single calls.
    InotifyWatchTable(int inotifyFD, AddWatch addWatch,
                      std::shared_ptr<const SystemCalls> calls = SystemCalls::shared());

    // Watches `folder` and every folder below it, without following symbolic links.
    // Returns the folders that refused a watch; their subtrees are not entered. A folder
    // below `folder` that vanished during the walk is left out silently (its parent's
    // watch reports the removal); `folder` itself missing is a refusal when
    // `missingIsRefusal`.
    std::vector<Refusal> addTree(const std::string& folder, bool missingIsRefusal);
    // Stops watching `folder` and everything below it.
    void removeTree(const std::string& folder);
    // After IN_IGNORED: the kernel has dropped the watch.
    void forget(int watch);

    std::optional<std::string> pathOf(int watch) const;
    std::size_t size() const { return paths_.size(); }
    bool watches(const std::string& folder) const { return watches_.contains(folder); }

private:
    // Adds one watch; the error number on failure, 0 on success.
    int add(const std::string& folder);
    void drop(int watch, const std::string& folder);
    std::vector<std::string> subfolders(const std::string& folder) const;

    int fd_;
    AddWatch addWatch_;
    std::shared_ptr<const SystemCalls> calls_;
    std::unordered_map<int, std::string> paths_;
    // Ordered, so that a folder and everything below it are one range.
    std::map<std::string, int> watches_;
};

// The mask every folder is watched with.
std::uint32_t inotifyFolderMask();

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string childPath(const std::string& folder, const std::string& name);

} // namespace orvane::platform
