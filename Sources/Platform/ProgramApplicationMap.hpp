#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// Which desktop applications a running program belongs to, from the programs their entries
// start: executable paths, and folders (ending in "/") whose programs all belong to one
// application, each with the lower-case ids of the applications.
class ProgramApplicationMap {
public:
    // One application's program as its entry names it (found on PATH, not yet resolved), or
    // a folder of its own programs (ending in "/").
    struct Program {
        std::string applicationID;
        std::string path;
    };

    ProgramApplicationMap() = default;
    explicit ProgramApplicationMap(std::map<std::string, std::set<std::string>> entries)
        : entries_(std::move(entries)) {}

    // Each program under its own path and its real path, and the program's own folder where
    // it has one: the folder of the program its links lead to, unless many programs share it
    // or it holds the programs of several applications, and /usr/lib/<program>. Reads the
    // file system (links and folders).
    static ProgramApplicationMap of(const std::vector<Program>& programs);

    // The ids of the applications whose program is `executable` or lies in one of their
    // programs' own folders.
    std::set<std::string> applicationsOf(std::string_view executable) const;

    const std::map<std::string, std::set<std::string>>& entries() const { return entries_; }

private:
    std::map<std::string, std::set<std::string>> entries_;
};

} // namespace orvane::platform
