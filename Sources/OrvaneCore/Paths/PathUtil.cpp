/*
 * Works on paths purely as text and makes no file system call of its own. normalize is the gate:
 * it yields the form that the comparing and splitting functions expect, and most of them do not
 * check for it again. The containment test and the joining are delegated to the platform helpers.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"

#include "Platform/PathJoin.hpp"

#include <vector>

namespace orvane::PathUtil {

std::optional<std::string> normalize(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(path.size());
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash yields one last empty piece, which is
    // dropped. "/a//b/./" splits into "", "a", "", "b", ".", "" and gives "/a/b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view piece = path.substr(start, end - start);
        if (piece == "..") {
            return std::nullopt;
        }
        if (!piece.empty() && piece != ".") {
            result += '/';
            result += piece;
        }
        start = end + 1;
    }
    // Paths such as "/" and "/./" leave no piece to append, so the root is put back here.
    if (result.empty()) {
        result = "/";
    }
    return result;
}

std::vector<std::string> normalizeAll(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    result.reserve(paths.size());
    for (const std::string& path : paths) {
        if (auto normal = normalize(path)) {
            result.push_back(std::move(*normal));
        }
    }
    return result;
}

bool isSameOrInside(std::string_view path, std::string_view folder) {
    return platform::isSameOrInside(path, folder);
}

std::string join(std::string_view folder, std::string_view name) {
    return platform::joinedPath(folder, name);
}

std::optional<std::string> parent(std::string_view path) {
    if (path == "/") {
        return std::nullopt;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) {
        return std::string("/");
    }
    return std::string(path.substr(0, slash));
}

std::string lastComponent(std::string_view path) {
    // The size test keeps the slash of "/" itself; the empty name it then yields is turned into
    // "/" below.
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("/") : std::string(name);
}

std::optional<SubtreeRange> subtreeRange(std::string_view path) {
    if (path == "/") {
        return std::nullopt;
    }
    std::string text(path);
    return SubtreeRange{text + "/", text + "0"};
}

std::string abbreviate(std::string_view path, std::string_view home) {
    if (path == home) {
        return "~";
    }
    // The slash after the prefix is required: with home "/home/u", "/home/u/x" becomes "~/x" but
    // "/home/u2" stays whole. The size test comes first so that the index is in range.
    if (path.size() > home.size() && path.substr(0, home.size()) == home &&
        path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

} // namespace orvane::PathUtil
