/*
 * Joins, compares and rebases absolute paths purely as text, treating "/" apart because it already
 * ends in a slash.
 */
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
    // The slash test keeps "/a/bc" out of "/a/b": index 4 holds 'c'.
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

std::string rebasedPath(std::string_view path, std::string_view from, std::string_view to) {
    const std::string_view rest = from == "/" ? path.substr(1) : path.substr(from.size());
    if (rest.empty()) {
        return std::string(to);
    }
    // Moving "/a/b" from "/a" to "/" gives "/b", without a doubled slash.
    return joinedPath(to, rest.front() == '/' ? rest.substr(1) : rest);
}

} // namespace orvane::platform
