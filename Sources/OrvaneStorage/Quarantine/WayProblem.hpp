#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"

#include <string>
#include <string_view>

namespace orvane {

// Which way a folder stopped: back from the quarantine to the item's place (the item stays
// in the quarantine), or to the item where it lies (it is left there).
enum class ItemWay { back, to };

// Why an item cannot go back to `place`: the folder `folder` on the way, the entry `name` in
// the open folder `parentFD`, could not be opened without following a link (`errorNumber`).
// One sentence for the user, naming both as the home abbreviates them and saying which the
// folder is: a symbolic link, a file, gone, or unreadable; the item stays in the quarantine.
std::string wayBackProblem(const SafeFS& fs, int parentFD, std::string_view name,
                           std::string_view folder, std::string_view place, int errorNumber,
                           std::string_view home);

// The same sentence for a way to the folder `way` (the folder of `place`, or one that holds
// it) that failed as a whole, `failure` (a folder may have been swapped for a link after the
// check): the way is opened again to find the folder that stops it, which the sentence names;
// when none does any more, the failed way itself is named.
std::string wayProblem(const SafeFS& fs, ItemWay direction, std::string_view way,
                       std::string_view place, const SafeFS::Failure& failure,
                       std::string_view home);

// Why the quarantine's folder `batch` that holds an item could not be opened
// (`failure`): one sentence that names it and says the item was not `done` ("put back").
std::string batchFolderProblem(const SafeFS& fs, std::string_view batch,
                               const SafeFS::Failure& failure, std::string_view home,
                               std::string_view done);

} // namespace orvane
