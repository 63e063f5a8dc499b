#pragma once

#include "OrvaneStorage/Safety/OpenFilesHolder.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Which files running processes hold open, read from every process's descriptor table and
// memory maps in one pass over the processes, and who those processes are, one line each for
// the user. Nothing here fails: what cannot be read (a process that ended, another user's
// process) contributes nothing, `survey` counts the processes that could not be read, and a
// missing name, path or argument falls back as `describe` says. No state is kept between
// calls.
namespace orvane::OpenFiles {

// The facts read of the running processes; `system()` reads them from /proc. Tests give
// their own.
struct ProcessFacts {
    std::function<std::vector<pid_t>()> processIDs;
    // The files the process holds: its open descriptors and the files it has mapped; none
    // when they could not be read (another user's program still running).
    std::function<std::optional<std::vector<std::string>>(pid_t)> openPaths;
    std::function<std::optional<std::string>(pid_t)> executablePath;
    std::function<std::optional<std::string>(pid_t)> shortName;
    std::function<std::optional<pid_t>(pid_t)> parentID;
    std::function<std::vector<std::string>(pid_t)> arguments;
    // The name of the installed desktop application the process belongs to (its flatpak,
    // systemd scope, snap or program); none, or an empty function, names none.
    std::function<std::optional<std::string>(pid_t)> applicationName;
    pid_t ownID = 0;
    // The folder of this program's executable, where Kestrin's other programs lie too; empty
    // when unknown.
    std::string ownFolder;
    // The user's home folder, without a trailing "/".
    std::string home;

    static ProcessFacts system();
};

// Every path held open or mapped by any process whose descriptors and maps can be read,
// exactly as the kernel reports it. Kestrin's own processes (this one, and its programs beside it,
// such as a command-line scan) hold nothing in use here: they only read, and stop when asked.
std::set<std::string> paths(const ProcessFacts& facts = ProcessFacts::system());

// `paths`, and how many running processes (Kestrin's own left out) could not be read: they
// may hold anything, and their writes through a shared mapping move no time of the file.
struct Survey {
    std::set<std::string> paths;
    std::size_t unreadProcesses = 0;
};
Survey survey(const ProcessFacts& facts = ProcessFacts::system());

// Every path each process holds open, handed to `visit` one at a time, as `paths` gathers
// them (Kestrin's own processes left out).
void forEachOpenPath(const ProcessFacts& facts,
                     const std::function<void(pid_t, const std::string&)>& visit);

// Whether `pid` is this process or one of Kestrin's programs beside it, which hold nothing
// in use.
bool isKestrins(pid_t pid, const ProcessFacts& facts);

// Whether `open` holds `path` or anything beneath it; texts compare by canonical
// equivalence. "/" answers yes for any non-empty set of absolute paths.
bool anyInside(std::string_view path, const std::set<std::string>& open);

// The processes that hold `path` or anything beneath it open, one holder per text, in
// ascending order of each holder's smallest id.
std::vector<Holder> holders(const std::string& path,
                            const ProcessFacts& facts = ProcessFacts::system());

// For each of `paths` that some process holds open itself (not a file beneath it), its
// holders; paths nobody holds are absent. One enumeration; each process described once.
std::map<std::string, std::vector<Holder>>
holdersOfEach(const std::vector<std::string>& paths,
              const ProcessFacts& facts = ProcessFacts::system());

// The holder that describes process `pid` (exposed for tests).
Holder describe(pid_t pid, const ProcessFacts& facts);

// Adds `holder` to `list`: joined with the first holder of the same text (ids united,
// ascending, without duplicates), else appended.
void merge(const Holder& holder, std::vector<Holder>& list);

} // namespace orvane::OpenFiles
