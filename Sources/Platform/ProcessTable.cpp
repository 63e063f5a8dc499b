/*
 * Answers questions about processes from a /proc folder: which ids exist, their program file,
 * working directory, owner, starting environment and the application ids they run under. The only
 * state is the root path, and each query opens its files anew, so a process may vanish between two
 * calls; an unreadable entry then gives nothing or an empty list. Application ids come from two
 * texts, the sandbox's info file and the control groups, which applicationIDs reads and
 * applicationIDsOf parses without touching the file system.
 */
#include "Platform/ProcessTable.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

constexpr std::string_view deletedMark = " (deleted)";

std::optional<int> processID(const char* name) {
    // strtol would also accept leading spaces, a sign or zeros; requiring a first digit of 1 to 9
    // leaves one spelling per id and skips names such as "self".
    if (*name < '1' || *name > '9') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value <= 0 || value > 0x7fffffff) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The small files of a process read for its application ids.
constexpr std::size_t recordBytes = 65536;

// The lines of a text, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// systemd writes a '-' inside a name part as "\x2d", since a plain '-' separates parts. Only this
// escape is undone; others stay as they are.
std::string unescapedUnitName(std::string_view name) {
    std::string result;
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (name.substr(at, 4) == "\\x2d") {
            result.push_back('-');
            // The loop's own increment skips the fourth character.
            at += 3;
        } else {
            result.push_back(name[at]);
        }
    }
    return result;
}

bool isRandomSuffix(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// The ids an "app-…" unit name stands for.
void addUnitIDs(std::string_view unit, std::vector<std::string>& ids) {
    // The caller must have checked the "app-" prefix. For
    // "app-launcher-org.example.Editor-4321.scope" the number is cut off, and the ids are
    // "launcher-org.example.Editor" and "org.example.Editor".
    std::string_view rest = unit.substr(4);
    if (rest.ends_with(".scope")) {
        rest.remove_suffix(6);
        const std::size_t dash = rest.rfind('-');
        if (dash != std::string_view::npos && isRandomSuffix(rest.substr(dash + 1))) {
            rest = rest.substr(0, dash);
        }
    } else if (rest.ends_with(".service")) {
        rest.remove_suffix(8);
        // Without an '@', find gives npos and substr keeps the whole name.
        rest = rest.substr(0, rest.find('@'));
    } else {
        return;
    }
    if (rest.empty()) {
        return;
    }
    ids.push_back(unescapedUnitName(rest));
    // The name alone does not tell whether its first part is a launcher, so the full name and the
    // part after the first dash are both given. The search runs on the escaped text, so an escaped
    // dash never splits a name.
    if (const std::size_t launcher = rest.find('-');
        launcher != std::string_view::npos && launcher + 1 < rest.size()) {
        ids.push_back(unescapedUnitName(rest.substr(launcher + 1)));
    }
}

} // namespace

ProcessTable::ProcessTable(std::string procRoot) : procRoot_(std::move(procRoot)) {}

std::vector<int> ProcessTable::processIDs() const {
    std::vector<int> result;
    const DirectoryStream directory(::opendir(procRoot_.c_str()));
    if (directory == nullptr) {
        return result;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        if (const auto pid = processID(entry->d_name)) {
            result.push_back(*pid);
        }
    }
    return result;
}

// readlink adds no terminator and cuts long targets silently, so the returned length sets the size
// and a completely filled buffer counts as failure.
std::optional<std::string> ProcessTable::link(int pid, const char* name) const {
    const std::string path = procRoot_ + "/" + std::to_string(pid) + "/" + name;
    // Paths may be as long as PATH_MAX; one byte more tells a cut-off text apart.
    std::string target(4097, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target.ends_with(deletedMark)) {
        target.resize(target.size() - deletedMark.size());
    }
    // Anything but an absolute path ("pipe:[…]", an anonymous file) names no file.
    if (target.empty() || target.front() != '/') {
        return std::nullopt;
    }
    return target;
}

std::optional<std::string> ProcessTable::executablePath(int pid) const {
    return link(pid, "exe");
}

std::optional<std::string> ProcessTable::workingDirectory(int pid) const {
    return link(pid, "cwd");
}

// The owner is that of the process's folder, so no file inside it has to be readable.
std::optional<uid_t> ProcessTable::owner(int pid) const {
    struct stat status {};
    if (::stat((procRoot_ + "/" + std::to_string(pid)).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_uid;
}

// The entries are NUL-separated and kept whole, as "NAME=value" text. Empty ones are dropped, and
// a last one without its NUL still counts. Nothing means unreadable, while an empty list means the
// file held no entries.
std::optional<std::vector<std::string>> ProcessTable::startEnvironment(int pid) const {
    const auto text = SystemFiles::read(procRoot_ + "/" + std::to_string(pid) + "/environ",
                                        SystemFiles::placedFile(recordBytes * 16));
    if (!text) {
        return std::nullopt;
    }
    std::vector<std::string> entries;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\0'), rest.size());
        if (end > 0) {
            entries.emplace_back(rest.substr(0, end));
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return entries;
}

} // namespace orvane::platform

namespace orvane::platform {

std::vector<std::string> ProcessTable::applicationIDs(int pid) const {
    const std::string folder = procRoot_ + "/" + std::to_string(pid);
    const auto info =
        SystemFiles::read(folder + "/root/.flatpak-info", SystemFiles::placedFile(recordBytes));
    const auto cgroup = SystemFiles::read(folder + "/cgroup", SystemFiles::placedFile(recordBytes));
    // A text that cannot be read counts as empty, so the other one can still supply ids.
    return applicationIDsOf(info.value_or(""), cgroup.value_or(""));
}

std::vector<std::string> ProcessTable::applicationIDsOf(std::string_view flatpakInfo,
                                                        std::string_view cgroup) {
    std::vector<std::string> ids;
    bool inApplication = false;
    for (const std::string_view line : linesOf(flatpakInfo)) {
        if (line.starts_with('[')) {
            // Each group header sets the flag anew, so a "name=" line in another group is not
            // taken for the application's id.
            inApplication = line == "[Application]";
        } else if (inApplication && line.starts_with("name=") && line.size() > 5) {
            ids.emplace_back(line.substr(5));
        }
    }
    // "<hierarchy>:<controllers>:<path>" a line; the unit is one of the path's components.
    for (const std::string_view line : linesOf(cgroup)) {
        const std::size_t first = line.find(':');
        // The test keeps npos + 1 from wrapping to 0 and restarting the search. In
        // "0::/user.slice/app-x.scope" the controllers are empty, and the path starts after the
        // second colon.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        std::string_view path = line.substr(second + 1);
        // Nested units each add their ids. The empty component before a leading '/' matches
        // neither prefix.
        while (!path.empty()) {
            const std::size_t slash = std::min(path.find('/'), path.size());
            const std::string_view component = path.substr(0, slash);
            if (component.starts_with("app-")) {
                addUnitIDs(component, ids);
            } else if (component.starts_with("snap.") && component.ends_with(".scope")) {
                // "snap.<snap>.<app>-<random>.scope": the snap's name is its id.
                const std::string_view rest = component.substr(5);
                // "snap.editor.main-12.scope" leaves "editor.main-12.scope" here, which gives
                // "editor".
                if (const std::size_t dot = rest.find('.');
                    dot != std::string_view::npos && dot > 0 && dot + 1 < rest.size()) {
                    ids.emplace_back(rest.substr(0, dot));
                }
            }
            path.remove_prefix(std::min(slash + 1, path.size()));
        }
    }
    // unique drops only neighbouring duplicates, so the sort must come first. The result is in
    // byte order and does not show which source gave an id.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace orvane::platform
