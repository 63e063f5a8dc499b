/*
 * Builds the list of start-up jobs from systemd unit files and desktop autostart entries.
 * inventory first asks the user's and the system's service manager for their unit states, then
 * walks the folders of each requested domain and hands the text of each small regular file to
 * parse. parse works out the job from that text and its file name alone. inventory then adds what
 * the text cannot tell: the manager's enabled or disabled state and whether the program is there.
 * Files that cannot be read or parsed are skipped, so one bad file does not end the listing.
 */
#include "OrvaneMetrics/SystemHealth/LaunchItems.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/SystemHealth/UnitFileReader.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* systemctl = "/bin/systemctl";
// Unit files and desktop entries are small; a larger file in a folder others may write
// is not one.
constexpr std::size_t fileLimit = 1024 * 1024;

// The file, opened without following a link and only when it is a regular file of at most
// fileLimit bytes.
std::optional<std::string> readSmallFile(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. O_NOFOLLOW makes
    // it fail when the last part of the path is a symbolic link, so linked units are left out of
    // the inventory.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> text;
    // The checks use the open descriptor rather than the path, so the file that was checked is the
    // one that is read, even if the name is replaced meanwhile. The size is bounded before the
    // buffer is allocated.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= fileLimit) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        ssize_t got = ::read(descriptor, bytes.data(), bytes.size());
        if (got >= 0) {
            // A file that shrank after fstat gives fewer bytes than planned; the resize drops the
            // zero bytes left at the end.
            bytes.resize(static_cast<std::size_t>(got));
            text = std::move(bytes);
        }
    }
    ::close(descriptor);
    return text;
}

bool isTrue(const std::optional<std::string>& value) {
    return value && (*value == "true" || *value == "yes" || *value == "1" || *value == "on");
}

// The program and its arguments of an ExecStart= or Exec= line. ExecStart prefixes ("-",
// "@", "+", "!", ":") and desktop field codes ("%u") are not part of the command.
std::vector<std::string> commandWords(std::string line, bool desktop) {
    if (!desktop) {
        // Prefixes can be combined, hence the loop: "-+/usr/bin/tool" becomes "/usr/bin/tool".
        while (!line.empty() &&
               std::string_view("-@+!:").find(line.front()) != std::string_view::npos) {
            line.erase(0, 1);
        }
    }
    auto words = UnitFileReader::words(line);
    if (desktop) {
        // Only a word that is a field code by itself goes: "tool %u --quiet" gives "tool" and
        // "--quiet", while "--file=%f" stays as it is.
        std::erase_if(words,
                      [](const std::string& word) { return word.size() == 2 && word[0] == '%'; });
    }
    return words;
}

// The second dot-separated part of a reverse-DNS name ("com.example.agent" gives
// "example"), or the outermost application bundle of the program.
std::optional<std::string> ownerGuess(const std::optional<std::string>& program,
                                      const std::string& name) {
    // A bundle found in the program's path takes precedence; the name is split only without one.
    if (program) {
        if (auto bundle = ProcessSampler::outermostBundle(*program)) {
            auto folder = fs::path(*bundle).filename().string();
            // Cuts a four-character suffix, so "Tool.app" gives "Tool".
            return folder.substr(0, folder.size() - 4);
        }
    }
    std::vector<std::string> parts;
    std::stringstream stream(name);
    std::string part;
    // Empty parts are dropped before counting, so "com..example" still gives "example"; a name
    // with fewer than two parts gives no guess.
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

// Keeps a unit's type out of the owner guess: "backup.service" becomes "backup", which has one
// part and so no owner, instead of naming "service".
std::string withoutSuffix(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

std::vector<fs::path> LaunchItems::folders(LaunchDomain domain, const std::string& home,
                                           const fs::path& root) {
    std::vector<fs::path> result;
    for (const auto& place :
         platform::PlaceMap::forHome(home).linuxPlaces(directory(domain, home))) {
        // relative_path drops the leading slash. Joining an absolute path with "/" would discard
        // root and lead to the real file system.
        result.push_back(root / fs::path(place).relative_path());
    }
    return result;
}

// Maps a unit to true when it is disabled and to false when it is enabled: "ssh.service enabled
// enabled" gives false, the third column being ignored. Units in other states, such as "static",
// get no entry, which inventory reports as no override.
std::map<std::string, bool> LaunchItems::parseDisabled(std::string_view output) {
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

// The file name's suffix chooses the format. Text that does not parse, another suffix, or a
// desktop entry without its main group gives no item.
std::optional<LaunchItem> LaunchItems::parse(std::string_view text, const std::string& path,
                                             LaunchDomain domain) {
    auto file = UnitFileReader::parse(text);
    if (!file) {
        return std::nullopt;
    }
    const std::string name = fs::path(path).filename().string();
    LaunchItem item;
    item.plistPath = path;
    item.domain = domain;
    item.signingStatus = "not checked";
    if (name.ends_with(".desktop")) {
        if (!file->hasGroup("Desktop Entry")) {
            return std::nullopt;
        }
        item.label = name.substr(0, name.size() - 8);
        if (auto exec = file->value("Desktop Entry", "Exec")) {
            item.arguments = commandWords(*exec, true);
        }
        item.runAtLoad = true;
        // Either mark disables the entry. An absent key does not equal "false", so an entry
        // without the GNOME key is not disabled by it.
        if (isTrue(file->value("Desktop Entry", "Hidden")) ||
            file->value("Desktop Entry", "X-GNOME-Autostart-enabled") == "false") {
            item.disabledOverride = true;
        }
    } else if (name.ends_with(".service") || name.ends_with(".timer")) {
        // Units keep their suffix because inventory looks this label up among the names systemctl
        // prints.
        item.label = name;
        if (auto exec = file->value("Service", "ExecStart")) {
            item.arguments = commandWords(*exec, false);
        }
        item.runAtLoad = !file->values("Install", "WantedBy").empty() ||
                         !file->values("Install", "RequiredBy").empty();
        const auto restart = file->value("Service", "Restart").value_or("no");
        // A missing or empty Restart= counts as "no"; any other value, such as "on-failure", sets
        // keepAlive.
        item.keepAlive = restart != "no" && !restart.empty();
        item.hasSchedule = file->hasGroup("Timer");
    } else {
        return std::nullopt;
    }
    if (!item.arguments.empty()) {
        item.program = item.arguments.front();
    }
    item.ownerGuess = ownerGuess(item.program, withoutSuffix(item.label));
    return item;
}

std::vector<LaunchItem> LaunchItems::inventory(const std::vector<LaunchDomain>& domains,
                                               const std::string& home, bool checkSignatures,
                                               std::uint32_t uid, const fs::path& root,
                                               const PowerHistory::ToolRunner& run) {
    (void)uid; // the user's own manager is the one "--user" reaches
    // When the tool gives no result the map is empty, and units then show no override rather than
    // a wrong state.
    auto states = [&](std::vector<std::string> arguments) {
        auto result = run(systemctl, arguments, 5);
        return result ? parseDisabled(result->output) : std::map<std::string, bool>{};
    };
    const auto userStates =
        states({"--user", "list-unit-files", "--no-legend", "--no-pager", "--plain"});
    const auto systemStates = states({"list-unit-files", "--no-legend", "--no-pager", "--plain"});

    std::vector<LaunchItem> items;
    for (LaunchDomain domain : domains) {
        for (const auto& folder : folders(domain, home, root)) {
            std::vector<std::string> names;
            std::error_code error;
            // With the error code passed in, a folder that does not exist gives an empty range
            // instead of an exception.
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                names.push_back(entry.path().filename().string());
            }
            // Directory order is unspecified; sorting makes the result repeatable within each
            // folder.
            std::sort(names.begin(), names.end());
            for (const auto& name : names) {
                auto text = readSmallFile(folder / name);
                if (!text) {
                    continue;
                }
                auto item = parse(*text, (folder / name).string(), domain);
                if (!item) {
                    continue;
                }
                const bool daemon =
                    domain == LaunchDomain::globalDaemon || domain == LaunchDomain::systemDaemon;
                // Desktop entries already got their override in parse, and systemctl does not list
                // them under these labels.
                if (!name.ends_with(".desktop")) {
                    const auto& map = daemon ? systemStates : userStates;
                    auto found = map.find(item->label);
                    item->disabledOverride =
                        found == map.end() ? std::nullopt : std::optional(found->second);
                }
                if (item->program) {
                    std::error_code missing;
                    const bool exists =
                        fs::exists(root / fs::path(*item->program).relative_path(), missing);
                    item->programExists = exists;
                    if (checkSignatures && exists) {
                        // No code signatures on this system.
                        item->signingStatus = "unsigned";
                    }
                }
                // The label is repaired only after the state lookup, which needs the file name's
                // original bytes to match.
                item->label = repairedUTF8(item->label);
                items.push_back(std::move(*item));
            }
        }
    }
    return items;
}

} // namespace orvane
