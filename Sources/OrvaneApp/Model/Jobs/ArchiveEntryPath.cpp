/*
 * Checks a path component by component, without touching the file system, and demands that the
 * first one equals the root.
 */
#include "OrvaneApp/Model/Jobs/ArchiveEntryPath.hpp"

namespace orvane::ArchiveEntryPath {

namespace {

bool isPlainComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace

bool isSafe(std::string_view path, std::string_view root) {
    if (!isPlainComponent(root)) {
        return false;
    }
    bool first = true;
    while (true) {
        const auto slash = path.find('/');
        const auto component = path.substr(0, slash);
        // With root "Docs", "Docs/../x" fails at "..", while "/Docs" and "Docs/" each fail at an
        // empty component.
        if (!isPlainComponent(component) || (first && component != root)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        path.remove_prefix(slash + 1);
        first = false;
    }
}

} // namespace orvane::ArchiveEntryPath
