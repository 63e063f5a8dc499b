#include "Platform/ProgramApplicationMap.hpp"

#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>

namespace orvane::platform {

namespace {

// A folder many programs share ("/usr/bin", "/opt", "/usr/lib/x86_64-linux-gnu", a home
// folder) says nothing about which application a program in it belongs to.
bool isSharedProgramFolder(const std::filesystem::path& folder) {
    static constexpr std::string_view sharedNames[] = {
        "bin", "sbin", "games", "lib", "lib32", "lib64", "libexec", "share", "local", "opt"};
    std::vector<std::string> parts;
    for (const auto& part : folder.relative_path()) {
        parts.push_back(part.string());
    }
    if (parts.size() < 2 || (parts.size() == 2 && (parts[0] == "home" || parts[0] == "var"))) {
        return true;
    }
    const std::string& last = parts.back();
    return std::find(std::begin(sharedNames), std::end(sharedNames), last) !=
               std::end(sharedNames) ||
           last.find("-linux-") != std::string::npos;
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

ProgramApplicationMap ProgramApplicationMap::of(const std::vector<Program>& programs) {
    std::map<std::string, std::set<std::string>> entries;
    std::set<std::string> folders;
    for (const Program& program : programs) {
        if (!program.path.starts_with('/')) {
            continue;
        }
        // A running program shows its real path (/usr/bin/firefox is often a link).
        const std::string id = asciiLowercased(program.applicationID);
        entries[program.path].insert(id);
        if (program.path.ends_with('/')) {
            folders.insert(program.path);
            continue;
        }
        std::error_code error;
        const auto real = std::filesystem::canonical(program.path, error);
        if (error) {
            continue;
        }
        entries[real.string()].insert(id);
        // A launcher script often starts the real program beside it (Chrome's
        // /opt/google/chrome/google-chrome starts "chrome") or in the package's own folder of
        // /usr/lib (Thunderbird).
        if (const auto folder = real.parent_path(); !isSharedProgramFolder(folder)) {
            entries[folder.string() + "/"].insert(id);
            folders.insert(folder.string() + "/");
        }
        for (const auto& name : {std::filesystem::path(program.path).filename(), real.filename()}) {
            if (const auto own = std::filesystem::path("/usr/lib") / name;
                !name.empty() && isDirectory(own)) {
                entries[own.string() + "/"].insert(id);
            }
        }
    }
    // A folder that holds the programs of several applications (~/Applications with its
    // AppImages) is shared after all.
    for (const std::string& folder : folders) {
        if (entries[folder].size() > 1) {
            entries.erase(folder);
        }
    }
    return ProgramApplicationMap(std::move(entries));
}

std::set<std::string> ProgramApplicationMap::applicationsOf(std::string_view executable) const {
    std::set<std::string> ids;
    const std::string path(executable);
    if (const auto found = entries_.find(path); found != entries_.end()) {
        ids.insert(found->second.begin(), found->second.end());
    }
    for (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        if (const auto found = entries_.find(path.substr(0, slash + 1)); found != entries_.end()) {
            ids.insert(found->second.begin(), found->second.end());
        }
    }
    return ids;
}

} // namespace orvane::platform
