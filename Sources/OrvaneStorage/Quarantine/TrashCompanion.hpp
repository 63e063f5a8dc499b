#pragma once

#include "OrvaneStorage/Safety/ActionTarget.hpp"

#include <optional>
#include <string>

namespace orvane {

// The freedesktop trash keeps what was discarded in its `files` folder and a record of each
// (where it came from, when) in the `info` folder beside it. Emptying the trash takes both:
// what moves `files` away moves `info` with it, or the trash would list records of nothing.
namespace TrashCompanion {

// The `info` folder of the trash whose `files` folder is `path`: its parent is the home's
// trash ("Trash") or a volume's (".Trash-<uid>", or a numbered folder of ".Trash") and holds
// a real `info` folder. None for any other path.
std::optional<std::string> infoBeside(const std::string& path);

// The target that moves that `info` folder along with `files`, as confirmed as `files` was;
// none when `files` is no trash's or its `info` folder cannot be examined.
std::optional<ActionTarget> of(const ActionTarget& files);

} // namespace TrashCompanion
} // namespace orvane
