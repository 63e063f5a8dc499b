#pragma once

#include "OrvaneStorage/Rules/Classification.hpp"

#include <optional>
#include <string>
#include <string_view>

// A software project the user keeps in the home folder without a repository ("~/src/web" with
// its package.json and sources): its sources are the user's own work, which nothing downloads
// again; only its build output comes back by itself, and that has rules of its own. Reads only
// whether the folders on the way up hold a project's files (ProjectActivity::isProject).
namespace orvane::ProjectSources {

// The project folder `path` is or lies in, below `home`: the nearest folder on the way up
// that holds a project's file ("package.json", "Cargo.toml", "pyproject.toml", "go.mod",
// "pom.xml" …) or ".git"; none for a path outside the home or in no project.
std::optional<std::string> enclosing(std::string_view path, std::string_view home);

// The guard's sentence for `path`, which the rules classify as `classification`, when it is
// or lies in a project: none for what a rule of its own names (its build output, its
// environment), which carries that rule's words instead.
std::optional<std::string> guardFor(std::string_view path, std::string_view home,
                                    const Classification& classification);

} // namespace orvane::ProjectSources
