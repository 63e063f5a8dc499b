#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/SystemHealth/CodeSignature.hpp"
#include "Platform/CommandSearch.hpp"
#include "Platform/DesktopEntry.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/UnitFile.hpp"

#include <algorithm>
#include <set>
#include <sstream>

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* systemctl = "/bin/systemctl";
// Unit files and desktop entries are small; a larger file in a folder others may write
// is not one.
constexpr std::size_t fileLimit = 1024 * 1024;

// The program and its arguments of an ExecStart= line, without the prefixes that only
// change how the manager runs it ("-", "@", "+", "!", ":").
std::vector<std::string> execStartWords(std::string line) {
    while (!line.empty() &&
           std::string_view("-@+!:").find(line.front()) != std::string_view::npos) {
        line.erase(0, 1);
    }
    return platform::UnitFile::words(line);
}

// The second dot-separated part of a reverse-DNS name ("com.example.agent" gives
// "example"), or the outermost application bundle of the program.
std::optional<std::string> ownerGuess(const std::optional<std::string>& program,
                                      const std::string& name) {
    if (program) {
        if (auto bundle = ProcessSampler::outermostBundle(*program)) {
            auto folder = fs::path(*bundle).filename().string();
            return folder.substr(0, folder.size() - 4);
        }
    }
    std::vector<std::string> parts;
    std::stringstream stream(name);
    std::string part;
    while (std::getline(stream, part, '.')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    if (parts.size() >= 2) {
        return parts[1];
    }
    return std::nullopt;
}

bool isAutostartFolder(const fs::path& folder) {
    return folder.filename() == "autostart";
}

// The desktop entries of the user's own autostart folder, by file name.
std::set<std::string> userAutostartNames(const std::string& home, const fs::path& root) {
    std::set<std::string> names;
    for (const auto& folder : StartupItems::folders(StartupScope::userAgent, home, root)) {
        if (!isAutostartFolder(folder)) {
            continue;
        }
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            std::error_code notFile;
            // Read as the inventory reads the folder: a link is no entry of the user's.
            if (name.ends_with(".desktop") && fs::is_regular_file(entry.symlink_status(notFile))) {
                names.insert(name);
            }
        }
    }
    return names;
}

} // namespace

std::vector<fs::path> StartupItems::folders(StartupScope domain, const std::string& home,
                                            const fs::path& root) {
    std::vector<fs::path> result;
    for (const auto& place :
         platform::PlaceMap::forHome(home).linuxPlaces(directory(domain, home))) {
        result.push_back(root / fs::path(place).relative_path());
    }
    return result;
}

std::map<std::string, bool> StartupItems::parseDisabled(std::string_view output) {
    std::map<std::string, bool> states;
    std::stringstream lines{std::string(output)};
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream words(line);
        std::string unit;
        std::string state;
        if (!(words >> unit >> state)) {
            continue;
        }
        if (state == "enabled" || state == "enabled-runtime") {
            states[unit] = false;
        } else if (state == "disabled" || state == "masked" || state == "masked-runtime") {
            states[unit] = true;
        }
    }
    return states;
}

std::optional<StartupItem> StartupItems::parse(std::string_view text, const std::string& path,
                                               StartupScope domain) {
    const std::string name = fs::path(path).filename().string();
    StartupItem item;
    item.plistPath = path;
    item.domain = domain;
    item.signingStatus = "not checked";
    const bool desktop = name.ends_with(".desktop");
    if (desktop) {
        // Read as the session's autostart reads it: an entry it cannot load does not start.
        const auto entry = platform::parseDesktopEntry(text);
        if (!entry) {
            return std::nullopt;
        }
        item.label = name.substr(0, name.size() - 8);
        if (!entry->name.empty()) {
            item.displayName = entry->name;
        }
        if (entry->exec) {
            item.arguments = platform::execArguments(*entry->exec);
        }
        item.runAtLoad = true;
        if (entry->hidden || entry->autostartEnabled == false) {
            item.disabledOverride = true;
        }
    } else if (name.ends_with(".service") || name.ends_with(".timer")) {
        const auto file = platform::UnitFile::parse(text);
        item.label = name;
        if (auto description = file.value("Unit", "Description");
            description && !description->empty()) {
            item.displayName = std::move(description);
        }
        if (auto exec = file.value("Service", "ExecStart")) {
            item.arguments = execStartWords(*exec);
        }
        item.runAtLoad = !file.values("Install", "WantedBy").empty() ||
                         !file.values("Install", "RequiredBy").empty();
        const auto restart = file.value("Service", "Restart").value_or("no");
        item.keepAlive = restart != "no" && !restart.empty();
        item.hasSchedule = file.hasGroup("Timer");
    } else {
        return std::nullopt;
    }
    if (!item.arguments.empty()) {
        item.program = item.arguments.front();
    }
    // A unit's label keeps its type suffix, which is no part of the name.
    const auto dot = item.label.rfind('.');
    item.ownerGuess = ownerGuess(
        item.program, desktop || dot == std::string::npos ? item.label : item.label.substr(0, dot));
    return item;
}

std::vector<StartupItem> StartupItems::inventory(const std::vector<StartupScope>& domains,
                                                 const std::string& home, bool checkSignatures,
                                                 std::uint32_t uid, const fs::path& root,
                                                 const PowerHistory::ToolRunner& run,
                                                 const SignatureCheck& signatures) {
    (void)uid; // the user's own manager is the one "--user" reaches
    auto states = [&](std::vector<std::string> arguments) {
        auto result = run(systemctl, arguments, 5);
        return result ? parseDisabled(result->output) : std::map<std::string, bool>{};
    };
    const auto userStates =
        states({"--user", "list-unit-files", "--no-legend", "--no-pager", "--plain"});
    const auto systemStates = states({"list-unit-files", "--no-legend", "--no-pager", "--plain"});

    const std::string searchPath = platform::commandSearchPath();
    const std::set<std::string> overridden = userAutostartNames(home, root);
    std::vector<StartupItem> items;
    // The items whose program is checked, by their place in `items`, with the program.
    std::vector<std::pair<std::size_t, std::string>> checked;
    for (StartupScope domain : domains) {
        for (const auto& folder : folders(domain, home, root)) {
            std::vector<std::string> names;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                names.push_back(entry.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            const bool systemAutostart =
                domain != StartupScope::userAgent && isAutostartFolder(folder);
            for (const auto& name : names) {
                // The session starts the user's entry of a name instead of the system's, so
                // the system's is no item of its own (the user's may switch it off).
                if (systemAutostart && overridden.contains(name)) {
                    continue;
                }
                auto text = platform::SystemFiles::read(
                    (folder / name).string(), platform::SystemFiles::placedFile(fileLimit));
                if (!text) {
                    continue;
                }
                auto item = parse(*text, (folder / name).string(), domain);
                if (!item) {
                    continue;
                }
                const bool daemon =
                    domain == StartupScope::globalDaemon || domain == StartupScope::systemDaemon;
                if (!name.ends_with(".desktop")) {
                    const auto& map = daemon ? systemStates : userStates;
                    auto found = map.find(item->label);
                    item->disabledOverride =
                        found == map.end() ? std::nullopt : std::optional(found->second);
                }
                if (item->program) {
                    // A bare command is run from the search path, as the session does.
                    const auto found = platform::programOfCommand(*item->program, searchPath, root);
                    std::error_code missing;
                    const bool exists =
                        found && fs::exists(root / fs::path(*found).relative_path(), missing);
                    if (found) {
                        item->program = *found;
                    }
                    item->programExists = exists;
                    if (checkSignatures && exists) {
                        // The bundle that holds the program is what is signed, if any.
                        const auto code = ProcessSampler::outermostBundle(*item->program)
                                              .value_or(*item->program);
                        checked.emplace_back(items.size(),
                                             (root / fs::path(code).relative_path()).string());
                    }
                }
                item->label = repairedUTF8(item->label);
                items.push_back(std::move(*item));
            }
        }
    }
    // One question for every checked program: what vouches for them is read once.
    std::vector<std::string> programs;
    for (const auto& [index, program] : checked) {
        programs.push_back(program);
    }
    std::vector<CodeSignature::Result> answers;
    if (signatures && !programs.empty()) {
        answers = signatures(root, programs);
    }
    for (std::size_t at = 0; at < checked.size(); ++at) {
        auto signature =
            at < answers.size() ? answers[at] : CodeSignature::inspect(checked[at].second);
        StartupItem& item = items[checked[at].first];
        item.teamID = std::move(signature.teamID);
        item.signingStatus = std::move(signature.status);
    }
    return items;
}

} // namespace orvane
