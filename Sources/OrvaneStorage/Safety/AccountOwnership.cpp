#include "OrvaneStorage/Safety/AccountOwnership.hpp"

#include <sys/stat.h>
#include <vector>

namespace orvane {

bool AccountOwnership::ownedByAnotherPerson(const std::string& path) const {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return false;
    }
    return status.st_uid != viewer_ && persons_.contains(status.st_uid);
}

bool AccountOwnership::isAnotherAccounts(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    if (ownedByAnotherPerson(std::string(path))) {
        return true;
    }
    // The folders on the way up that are not known yet, nearest first; what the first known
    // one says holds for all of them unless one of their own owners says otherwise.
    std::vector<std::string> unknown;
    bool held = false;
    for (std::size_t end = path.rfind('/'); end != std::string_view::npos && end > 0;
         end = path.rfind('/', end - 1)) {
        std::string folder(path.substr(0, end));
        if (const auto known = folders_.find(folder); known != folders_.end()) {
            held = known->second;
            break;
        }
        unknown.push_back(std::move(folder));
    }
    for (auto folder = unknown.rbegin(); folder != unknown.rend(); ++folder) {
        held = held || ownedByAnotherPerson(*folder);
        folders_.emplace(std::move(*folder), held);
    }
    return held;
}

} // namespace orvane
