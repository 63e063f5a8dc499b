/*
 * Finds the processes that hold a path and describes them in words for a person. What it knows of
 * processes comes through the callbacks in `ProcessFacts`, which `ProcessFacts::system` connects
 * to the running system. One walk, `forEachOpenFile`, feeds the survey and both holder queries,
 * and leaves out Kestrin's own processes. The queries first gather process ids in sets, then
 * describe each process and merge equal descriptions into one entry with all their ids.
 */
#include "OrvaneStorage/Safety/OpenFiles.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "Platform/DesktopApplicationIndex.hpp"
#include "Platform/HomeFolder.hpp"
#include "Platform/ProcessDescriptorReader.hpp"
#include "Platform/ProcessTable.hpp"
#include "Platform/SystemProgramFolders.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <unistd.h>

namespace orvane::OpenFiles {

namespace {

// Executables under the system's program folders belong to the system; a process there is
// never asked to quit.
using platform::systemProgramFolders;
constexpr int ancestorLimit = 12;
// Counted in code points, with the ellipsis of a shortened argument included.
constexpr std::size_t shownArgumentLimit = 70;

using PathUtil::lastComponent;

// The closing slash keeps "/srv/data" from matching "/srv/database". A path that already ends in
// one, such as "/", is left as it is, since "//" would match nothing below the root.
std::string prefixFor(std::string_view path) {
    return path.ends_with('/') ? std::string(path) : std::string(path) + "/";
}

// `prefix` must be `prefixFor(path)`; callers pass it in so that it is built once for many
// candidates.
bool isSameOrBeneath(std::string_view candidate, std::string_view path, std::string_view prefix) {
    return CanonicalText::equal(candidate, path) || CanonicalText::hasPrefix(candidate, prefix);
}

// Code points, so that a cut never splits a character.
std::vector<std::string_view> codePoints(std::string_view text) {
    std::vector<std::string_view> points;
    for (std::size_t at = 0; at < text.size();) {
        // Bytes of the form 10xxxxxx continue the character before them. For "é", the bytes C3 A9,
        // the length grows to 2. At least one byte is taken each time, so the walk also ends on
        // malformed text.
        std::size_t length = 1;
        while (at + length < text.size() &&
               (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
            ++length;
        }
        points.push_back(text.substr(at, length));
        at += length;
    }
    return points;
}

std::optional<std::string> shownArgument(pid_t pid, const ProcessFacts& facts) {
    const auto arguments = facts.arguments(pid);
    // The first argument is by convention the program's own name, so fewer than two leave nothing
    // to show.
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    const auto found =
        std::find_if(arguments.begin() + 1, arguments.end(),
                     [](const std::string& argument) { return !argument.starts_with('-'); });
    if (found == arguments.end()) {
        return std::nullopt;
    }
    std::string shown = *found;
    // The slash in the test keeps "/home/ann" from matching "/home/anna". `substr` starts at that
    // slash, so "/home/ann/job.py" becomes "~/job.py".
    if (!facts.home.empty() && shown.starts_with(facts.home + "/")) {
        shown = "~" + shown.substr(facts.home.size());
    }
    const auto points = codePoints(shown);
    // The end is kept because in a path it tells the most. An argument of 80 code points becomes
    // the ellipsis and its last 69, 70 in all; one of exactly 70 stays whole.
    if (points.size() > shownArgumentLimit) {
        std::string cut = "…";
        for (auto point = points.end() - static_cast<std::ptrdiff_t>(shownArgumentLimit - 1);
             point != points.end(); ++point) {
            cut += *point;
        }
        shown = cut;
    }
    return shown;
}

// The application name of the nearest of up to twelve ancestors that is a process of an
// installed desktop application (a shell its launcher started counts as the application's, so
// a `sleep` under it is started from it).
std::optional<std::string> ancestorApplication(pid_t pid, const ProcessFacts& facts) {
    auto parent = facts.parentID(pid);
    // Ids below 2 end the climb, so process 1 is not asked for an application. The limit also ends
    // it if changing process data should ever form a loop.
    for (int examined = 0; examined < ancestorLimit && parent && *parent >= 2; ++examined) {
        if (facts.applicationName) {
            if (auto name = facts.applicationName(*parent)) {
                return name;
            }
        }
        parent = facts.parentID(*parent);
    }
    return std::nullopt;
}

// This process, or one of Kestrin's programs (named "kestrin…") from this program's folder.
bool isOwnProcess(pid_t pid, const ProcessFacts& facts) {
    if (pid == facts.ownID) {
        return true;
    }
    // An unknown folder must end the test here: `prefixFor` would turn the empty string into "/",
    // which any absolute path begins with.
    if (facts.ownFolder.empty()) {
        return false;
    }
    const auto executable = facts.executablePath(pid);
    // The search starts after the slash that follows the folder, so a further slash means a
    // subfolder. With the folder "/opt/k/bin", "/opt/k/bin/kestrin-x" counts and
    // "/opt/k/bin/sub/kestrin-x" does not.
    return executable && executable->starts_with(prefixFor(facts.ownFolder)) &&
           executable->find('/', facts.ownFolder.size() + 1) == std::string::npos &&
           lastComponent(*executable).starts_with("kestrin");
}

// Hands every held path to `consume`; the number of processes that could not be read.
template <typename Consumer>
std::size_t forEachOpenFile(const ProcessFacts& facts, Consumer&& consume) {
    std::size_t unread = 0;
    for (const pid_t pid : facts.processIDs()) {
        if (pid <= 0 || isOwnProcess(pid, facts)) {
            continue;
        }
        const auto held = facts.openPaths(pid);
        // No list means the process could not be read and is counted; an empty list means it was
        // read and holds nothing. Skipped processes are not counted.
        if (!held) {
            ++unread;
            continue;
        }
        for (const auto& path : *held) {
            if (!path.empty()) {
                consume(pid, path);
            }
        }
    }
    return unread;
}

} // namespace

ProcessFacts ProcessFacts::system() {
    // The callbacks share ownership of the reader, so it lives as long as any copy of these facts.
    const auto reader = std::make_shared<platform::ProcessDescriptorReader>();
    ProcessFacts facts;
    facts.processIDs = [reader] { return reader->processIDs(); };
    // A mapped file is held as an open one is: a shared mapping writes into it after its
    // descriptor is closed, without moving its times.
    facts.openPaths = [reader](pid_t pid) { return reader->heldPathsIfReadable(pid); };
    facts.executablePath = [reader](pid_t pid) { return reader->executablePath(pid); };
    facts.shortName = [reader](pid_t pid) { return reader->shortName(pid); };
    facts.parentID = [reader](pid_t pid) { return reader->parentID(pid); };
    facts.arguments = [reader](pid_t pid) { return reader->arguments(pid); };
    // The installed applications are read once, when the first holder is described.
    auto applications = std::make_shared<std::optional<platform::DesktopApplicationIndex>>();
    // The index sits behind a shared pointer so that copies of this callback share the one that
    // was read, rather than each reading its own.
    facts.applicationName = [reader, applications](pid_t pid) -> std::optional<std::string> {
        if (!*applications) {
            *applications = platform::DesktopApplicationIndex::readInstalled();
        }
        const auto* application = (*applications)
                                      ->find(platform::ProcessTable().applicationIDs(pid),
                                             reader->executablePath(pid).value_or(std::string()));
        return application ? std::optional(application->name) : std::nullopt;
    };
    facts.ownID = ::getpid();
    if (const auto own = reader->executablePath(facts.ownID)) {
        const auto slash = own->rfind('/');
        // A program directly in "/" has its slash at 0, and cutting there would give an empty
        // folder, which `isOwnProcess` takes as unknown.
        facts.ownFolder = slash == 0 ? "/" : own->substr(0, slash);
    }
    // Resolved, as the kernel names the working folders it is compared with.
    facts.home = platform::homeFolder();
    return facts;
}

void forEachOpenPath(const ProcessFacts& facts,
                     const std::function<void(pid_t, const std::string&)>& visit) {
    // The count of unread processes is dropped here; `survey` is the call that reports it.
    forEachOpenFile(facts, visit);
}

bool isKestrins(pid_t pid, const ProcessFacts& facts) {
    return isOwnProcess(pid, facts);
}

std::set<std::string> paths(const ProcessFacts& facts) {
    return survey(facts).paths;
}

Survey survey(const ProcessFacts& facts) {
    Survey result;
    result.unreadProcesses = forEachOpenFile(
        facts, [&result](pid_t, const std::string& path) { result.paths.insert(path); });
    return result;
}

bool anyInside(std::string_view path, const std::set<std::string>& open) {
    // The quick answer for an exact match. Otherwise all members are tested in turn, because an
    // equivalent spelling can sort far from the given one and a range search would miss it.
    if (open.contains(std::string(path))) {
        return true;
    }
    const std::string prefix = prefixFor(path);
    return std::any_of(open.begin(), open.end(), [&](const std::string& member) {
        return isSameOrBeneath(member, path, prefix);
    });
}

// Tries the descriptions in a fixed order and stops at the first that fits: Kestrin, a system
// program, a desktop application, a descendant of one, a background process. The first two are
// tried only when the executable's path is known, and they alone mark the holder as protected.
// Since they come first, a program in a system folder is protected even where it belongs to a
// desktop application.
Holder describe(pid_t pid, const ProcessFacts& facts) {
    const auto executable = facts.executablePath(pid);
    const auto shortName = facts.shortName(pid);
    Holder holder;
    holder.pids = {pid};
    if (executable) {
        const std::string name = shortName.value_or(lastComponent(*executable));
        // Matters to direct callers: the holder queries have already left this process out.
        if (pid == facts.ownID) {
            holder.text = "Kestrin";
            holder.name = name;
            holder.isProtected = true;
            return holder;
        }
        if (std::any_of(systemProgramFolders.begin(), systemProgramFolders.end(),
                        [&](std::string_view folder) { return executable->starts_with(folder); })) {
            holder.text = "the system (" + name + ")";
            holder.name = name;
            holder.isProtected = true;
            return holder;
        }
    }
    // A desktop application goes by its name, and its own processes are the ones asked to quit.
    if (const auto appName = facts.applicationName ? facts.applicationName(pid) : std::nullopt) {
        holder.text = *appName;
        holder.app = *appName;
        holder.name = *appName;
        return holder;
    }
    const std::string name = shortName.value_or("process " + std::to_string(pid));
    holder.name = name;
    if (const auto appName = ancestorApplication(pid, facts)) {
        holder.text = name + ", started from " + *appName;
        // `app` names the ancestor while `name` stays the process's own: a `sleep` under an
        // application called Terminal reads "sleep, started from Terminal".
        holder.app = appName;
        return holder;
    }
    const auto argument = shownArgument(pid, facts);
    // Gives for example "python3 ~/job.py, background process 4121"; without an argument to show,
    // the name is followed directly by the comma.
    holder.text =
        name + (argument ? " " + *argument : "") + ", background process " + std::to_string(pid);
    return holder;
}

// Adds `holder` to the list, or gives its ids to the entry that equals it, which keeps its place
// and its text.
void merge(const Holder& holder, std::vector<Holder>& list) {
    const auto same = std::find(list.begin(), list.end(), holder);
    if (same == list.end()) {
        list.push_back(holder);
        return;
    }
    std::vector<pid_t> pids = same->pids;
    pids.insert(pids.end(), holder.pids.begin(), holder.pids.end());
    // Sorting has to come first, as `unique` drops only neighbouring duplicates: 40 joined with 12
    // and 40 gives 12 and 40.
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    same->pids = std::move(pids);
}

std::vector<Holder> holders(const std::string& path, const ProcessFacts& facts) {
    const std::string prefix = prefixFor(path);
    // Collected before describing, so that a process with many files below the path is described
    // once, and in ascending order of id.
    std::set<pid_t> pids;
    forEachOpenFile(facts, [&](pid_t pid, const std::string& open) {
        if (isSameOrBeneath(open, path, prefix)) {
            pids.insert(pid);
        }
    });
    std::vector<Holder> result;
    for (const pid_t pid : pids) {
        merge(describe(pid, facts), result);
    }
    return result;
}

// Unlike `holders`, this matches a given path itself and not what lies below it. A path that no
// process holds has no entry in the result, so callers must not expect one for each path they
// gave.
std::map<std::string, std::vector<Holder>> holdersOfEach(const std::vector<std::string>& paths,
                                                         const ProcessFacts& facts) {
    // Given paths by their composed form, so that a decomposed spelling of one matches.
    std::map<std::string, std::vector<std::string>> wanted;
    for (const auto& path : paths) {
        // Two spellings of one path share this entry and each gets its own result; an exact repeat
        // is dropped.
        auto& same = wanted[CanonicalText::composed(path)];
        if (std::find(same.begin(), same.end(), path) == same.end()) {
            same.push_back(path);
        }
    }
    std::map<std::string, std::set<pid_t>> pidsByPath;
    forEachOpenFile(facts, [&](pid_t pid, const std::string& open) {
        const auto found = wanted.find(CanonicalText::composed(open));
        if (found != wanted.end()) {
            for (const auto& path : found->second) {
                pidsByPath[path].insert(pid);
            }
        }
    });
    // Keeps each description for the whole call, since a process may hold several of the paths and
    // describing it can mean reading its arguments and climbing its ancestors.
    std::map<pid_t, Holder> described;
    std::map<std::string, std::vector<Holder>> result;
    for (const auto& [path, pids] : pidsByPath) {
        auto& list = result[path];
        for (const pid_t pid : pids) {
            auto known = described.find(pid);
            if (known == described.end()) {
                known = described.emplace(pid, describe(pid, facts)).first;
            }
            // `merge` puts a copy in the list, so ids joined for one path do not reach the kept
            // description or another path's list.
            merge(known->second, list);
        }
    }
    return result;
}

} // namespace orvane::OpenFiles
