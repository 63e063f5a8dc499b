#include "Platform/PathJoin.hpp"

namespace orvane::platform {

std::string joinedPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (folder != "/") {
        path += '/';
    }
    path += name;
    return path;
}

bool isSameOrInside(std::string_view path, std::string_view folder) {
    if (path == folder || folder == "/") {
        return true;
    }
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

} // namespace orvane::platform
