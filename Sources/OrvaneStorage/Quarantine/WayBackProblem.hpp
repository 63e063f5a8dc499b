#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"

#include <string>
#include <string_view>

namespace orvane {

// Why an item cannot go back to `place`: the folder `folder` on the way, the entry `name` in
// the open folder `parentFD`, could not be opened without following a link (`errorNumber`).
// One sentence for the user, naming both as the home abbreviates them and saying which the
// folder is: a symbolic link, a file, gone, or unreadable; the item stays in the quarantine.
std::string wayBackProblem(const SafeFS& fs, int parentFD, std::string_view name,
                           std::string_view folder, std::string_view place, int errorNumber,
                           std::string_view home);

} // namespace orvane
