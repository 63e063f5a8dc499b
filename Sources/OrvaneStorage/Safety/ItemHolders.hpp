#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orvane {

// Which running processes hold an item, whatever the rules or the owners say: a process
// holds it when it has a file at or below it open, works in it or below it, or runs a
// program that lies there. The processes are read once, in one pass over the process table
// (through OpenFiles, so what that reads counts here too); each question after that is a
// search in a sorted list, so a list of many items costs one pass. Kestrin's own processes
// hold nothing. Nothing here fails: what cannot be read contributes nothing.
class ItemHolders {
public:
    struct Process {
        pid_t pid = 0;
        // The kernel's short name, else the last component of the program's path.
        std::string name;
        std::optional<std::string> executable;
    };
    // A process's working folder; none when unknown.
    using WorkingFolder = std::function<std::optional<std::string>(pid_t)>;

    ItemHolders() = default;

    // Reads the processes `facts` describe.
    static ItemHolders read(const OpenFiles::ProcessFacts& facts,
                            const WorkingFolder& workingFolder);
    // Reads the processes of this system.
    static ItemHolders system();

    // The processes that hold `path` (at or below it), ascending by id, each once. A working
    // folder counts only when `workingFolders` is true.
    std::vector<Process> holding(std::string_view path, bool workingFolders = true) const;

    // What the person calls each of `processes`: the application whose desktop entry among
    // `apps` starts its program (or whose own folder holds it), else the process's name; each
    // name once, sorted. Reads the file system (the entries' programs and their links).
    static std::vector<std::string> namesOf(const std::vector<Process>& processes,
                                            const std::vector<InstalledApp>& apps);

private:
    enum class Hold { openFile, program, workingFolder };
    struct Held {
        // Composed, so that canonically equal spellings meet.
        std::string path;
        std::size_t process = 0;
        Hold how = Hold::openFile;
    };

    std::vector<Process> processes_;
    // Sorted by path.
    std::vector<Held> held_;
};

} // namespace orvane
