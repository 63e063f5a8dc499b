#pragma once

#include "OrvaneStorage/Safety/ActionTarget.hpp"

#include <optional>
#include <string>

namespace orvane {

// The freedesktop trash keeps what was discarded in its `files` folder and a record of each
// (where it came from, when) in the `info` folder beside it. Emptying the trash takes both:
// what moves `files` away moves `info` with it, or the trash would list records of nothing.
namespace TrashCompanion {

// The records of what `path` holds in a trash: for a trash's `files` folder, its `info` folder;
// for one item of `files`, that item's `<name>.trashinfo`. The trash is the home's ("Trash")
// or a volume's (".Trash-<uid>", or a numbered folder of ".Trash"), and the records must be a
// real folder or file. None for any other path.
std::optional<std::string> recordsBeside(const std::string& path);

// The target that moves those records along with `files` or its item, as confirmed as it was;
// none when the path is no trash's or its records cannot be examined.
std::optional<ActionTarget> of(const ActionTarget& files);

} // namespace TrashCompanion
} // namespace orvane
