/*
 * Collects the paths that a user's systemd units name as environment files. It first lists the
 * units and drop-ins of two folders, then cuts that list to a limit, and only then opens files and
 * scans their lines for the directive. Each value is trimmed, expanded and normalised before it
 * enters the set, so two units naming one file give one entry. Whatever cannot be read or resolved
 * is passed over without an error.
 */
#include "OrvaneStorage/Rules/UnitEnvironmentFiles.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/SystemFiles.hpp"

#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvane::UnitEnvironmentFiles {

namespace {

constexpr std::size_t unitFileBytes = 65536;
constexpr std::size_t unitFilesRead = 1000;
constexpr std::string_view directive = "EnvironmentFile=";

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The value with the specifiers of a user's unit filled in; none when it holds another.
std::optional<std::string> expanded(std::string_view value, const std::string& home) {
    std::string path;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            path += value[at];
            continue;
        }
        // Steps onto the letter after the percent sign. For home /home/ann, "%h/a.env" gives
        // /home/ann/a.env and "100%%" gives 100%, while a lone "%" at the end or "%i" gives
        // nothing.
        if (++at == value.size()) {
            return std::nullopt;
        }
        switch (value[at]) {
        case '%':
            path += '%';
            break;
        case 'h':
            path += home;
            break;
        case 'E':
            path += home + "/.config";
            break;
        case 'S':
            path += home + "/.local/state";
            break;
        case 'C':
            path += home + "/.cache";
            break;
        default:
            return std::nullopt;
        }
    }
    return path;
}

// The files a unit's text names.
void addNamed(std::string_view text, const std::string& home, std::set<std::string>& named) {
    for (const std::string_view raw : platform::SystemFiles::lines(text)) {
        std::string_view line = raw;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.starts_with(directive)) {
            continue;
        }
        std::string_view value = line.substr(directive.size());
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
            value.remove_suffix(1);
        }
        // In systemd a leading minus allows the file to be missing; it is no part of the path.
        if (value.starts_with('-')) {
            value.remove_prefix(1);
        }
        // Tested before expansion, so only characters written in the unit count, not those in the
        // home's own path.
        if (value.find_first_of("*?[") != std::string_view::npos) {
            continue;
        }
        if (const auto path = expanded(value, home)) {
            if (auto normal = PathUtil::normalize(*path)) {
                named.insert(std::move(*normal));
            }
        }
    }
}

} // namespace

std::set<std::string> of(const std::string& home) {
    std::set<std::string> named;
    std::vector<std::string> units;
    for (const char* folder : {"/.config/systemd/user", "/.local/share/systemd/user"}) {
        const std::string unitFolder = home + folder;
        for (const std::string& name : platform::SystemFiles::entries(unitFolder)) {
            const std::string path = unitFolder + "/" + name;
            if (name.ends_with(".d") && isFolder(path)) {
                for (const std::string& dropIn : platform::SystemFiles::entries(path)) {
                    if (dropIn.ends_with(".conf")) {
                        units.push_back(path + "/" + dropIn);
                    }
                }
            } else {
                // Takes in every other entry, folders such as default.target.wants included;
                // regularOnly keeps those from being read below.
                units.push_back(path);
            }
        }
    }
    // Cuts from the end, so units under .config, listed first, are kept before those under
    // .local/share: of 1200, the first 1000 stay.
    if (units.size() > unitFilesRead) {
        units.resize(unitFilesRead);
    }
    for (const std::string& unit : units) {
        // A unit linked in from elsewhere is read where it lies.
        if (const auto text = platform::SystemFiles::read(
                unit, platform::SystemFiles::ReadRules{
                          .cap = unitFileBytes, .wholeOrNothing = true, .regularOnly = true})) {
            addNamed(*text, home, named);
        }
    }
    return named;
}

} // namespace orvane::UnitEnvironmentFiles
