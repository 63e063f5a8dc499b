/*
 * Builds an index of the paths that running processes hold and answers questions from it. `read`
 * records open files, programs and working folders as composed paths that point to a process by
 * its index, then sorts them. `holding` relies on that order for binary searches, and returns
 * copies of the processes it finds. `namesOf` is a separate last step that turns those processes
 * into names for display.
 */
#include "OrvaneStorage/Safety/ItemHolders.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/ProcessTable.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace orvane {

ItemHolders ItemHolders::read(const OpenFiles::ProcessFacts& facts,
                              const WorkingFolder& workingFolder) {
    ItemHolders holders;
    // Maps a process id to its place in `processes_`. Entries refer to a process by index because
    // the vector grows during the read, which would invalidate pointers.
    std::map<pid_t, std::size_t> indexOf;
    const auto processAt = [&](pid_t pid) {
        // The current size is the index a new process is about to get. For a known id `emplace`
        // changes nothing and returns the earlier index, so each process is described once.
        const auto [found, added] = indexOf.emplace(pid, holders.processes_.size());
        if (added) {
            Process process;
            process.pid = pid;
            process.executable = facts.executablePath(pid);
            process.name = facts.shortName(pid).value_or(
                process.executable ? PathUtil::lastComponent(*process.executable)
                                   : "process " + std::to_string(pid));
            holders.processes_.push_back(std::move(process));
        }
        return found->second;
    };
    OpenFiles::forEachOpenPath(facts, [&](pid_t pid, const std::string& path) {
        holders.held_.push_back(
            Held{CanonicalText::composed(path), processAt(pid), Hold::openFile});
    });
    for (const pid_t pid : facts.processIDs()) {
        // The walk over open paths leaves out Kestrin's processes by itself; this loop goes over
        // the ids directly and has to repeat the test.
        if (pid <= 0 || OpenFiles::isKestrins(pid, facts)) {
            continue;
        }
        const std::size_t index = processAt(pid);
        if (const auto& executable = holders.processes_[index].executable) {
            holders.held_.push_back(
                Held{CanonicalText::composed(*executable), index, Hold::program});
        }
        // "/" is every process's folder before it chooses one; it holds nothing.
        if (const auto folder = workingFolder ? workingFolder(pid) : std::nullopt;
            folder && folder->size() > 1) {
            holders.held_.push_back(
                Held{CanonicalText::composed(*folder), index, Hold::workingFolder});
        }
    }
    // Both the order and the comparison by bytes must match the searches in `holding`; an entry
    // added after this sort would break them.
    std::sort(holders.held_.begin(), holders.held_.end(),
              [](const Held& a, const Held& b) { return a.path < b.path; });
    return holders;
}

ItemHolders ItemHolders::system() {
    // The callback shares ownership of the table, so every working folder lookup of this pass uses
    // the same one.
    const auto table = std::make_shared<platform::ProcessTable>();
    return read(OpenFiles::ProcessFacts::system(),
                [table](pid_t pid) { return table->workingDirectory(pid); });
}

std::vector<ItemHolders::Process> ItemHolders::holding(std::string_view path,
                                                       bool workingFolders) const {
    std::string item = CanonicalText::composed(path);
    // Makes "/srv/data/" and "/srv/data" the same question, while "/" keeps its only character.
    while (item.size() > 1 && item.ends_with('/')) {
        item.pop_back();
    }
    // A set of indexes, so that a process found through several paths is returned once.
    std::set<std::size_t> found;
    const auto take = [&](auto from, auto to) {
        for (auto held = from; held != to; ++held) {
            if (workingFolders || held->how != Hold::workingFolder) {
                found.insert(held->process);
            }
        }
    };
    const auto byPath = [](const Held& held, const std::string& text) { return held.path < text; };
    // The item itself, then everything below it: the paths from "<item>/" up to "<item>0",
    // '0' being the character after '/'.
    const std::string below = item == "/" ? "/" : item + "/";
    std::string after = below;
    after.back() = '0';
    if (item != "/") {
        const auto first = std::lower_bound(held_.begin(), held_.end(), item, byPath);
        take(first, std::lower_bound(first, held_.end(), below, byPath));
    }
    // For "/srv/data" this range runs from "/srv/data/" up to "/srv/data0": "/srv/data/x" lies in
    // it and "/srv/database" lies past it. For "/" it runs from "/" up to "0", which takes in all
    // absolute paths.
    const auto first = std::lower_bound(held_.begin(), held_.end(), below, byPath);
    take(first, std::lower_bound(first, held_.end(), after, byPath));

    std::vector<Process> result;
    for (const std::size_t index : found) {
        result.push_back(processes_[index]);
    }
    // The set is ordered by index, which is the order of reading, not by process id.
    std::sort(result.begin(), result.end(),
              [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return result;
}

std::vector<std::string> ItemHolders::namesOf(const std::vector<Process>& processes,
                                              const std::vector<InstalledApp>& apps) {
    std::set<std::string> names;
    // Returns before the application map is built, since that step reads the file system.
    if (processes.empty()) {
        return {};
    }
    const platform::ProgramApplicationMap programs(SystemProcessActivity::programIDs(apps));
    std::map<std::string, std::string> appNames;
    for (const InstalledApp& app : apps) {
        if (!app.name.empty()) {
            // Where several apps share an id apart from case, the first one with a name keeps it.
            // Apps without a name stay out, so they cannot displace a process's own name.
            appNames.emplace(platform::asciiLowercased(app.bundleID), app.name);
        }
    }
    for (const Process& process : processes) {
        const std::set<std::string> ids = process.executable
                                              ? programs.applicationsOf(*process.executable)
                                              : std::set<std::string>{};
        // A program can belong to several applications, and the name of each that has one is
        // added. The process's own name is the fallback when none of them gave a name.
        bool named = false;
        for (const std::string& id : ids) {
            if (const auto name = appNames.find(id); name != appNames.end()) {
                names.insert(name->second);
                named = true;
            }
        }
        if (!named) {
            names.insert(process.name);
        }
    }
    return {names.begin(), names.end()};
}

} // namespace orvane
