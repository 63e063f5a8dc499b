#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The names of the installed applications that a program called `programName` (a running
// process's name, "chrome") belongs to, as the process activity ties programs to
// applications: the entry of that id, the entry that starts it, or the entry whose program
// lies in the folder that holds it (Chrome's launcher starts "chrome" beside it). In the
// order of `apps`, each name once; empty when no application is known for it. Reads the
// file system (links and folders of the entries' programs).
std::vector<std::string> applicationNamesOfProgram(const std::vector<InstalledApp>& apps,
                                                   std::string_view programName);

// `programName` replaced by the names of its applications, joined by ", "; the program's
// own name when none is known.
std::string applicationNameOfProgram(const std::vector<InstalledApp>& apps,
                                     std::string_view programName);

// The same for a program a rule names as its owner's ("idea" of the JetBrains rule): where no
// installed application is known for it, the rule's owner's name when it has one.
std::string applicationNameOfProgram(const std::vector<InstalledApp>& apps,
                                     std::string_view programName,
                                     const std::optional<std::string>& ownerName);

} // namespace orvane
