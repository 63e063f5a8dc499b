#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What removing a rebuildable folder of a software project (dependencies, build output,
// a Python environment) costs, in one sentence, and whether it may ever be pre-selected.
namespace orvane::ReinstallCost {

// Days a project must have been left alone before its rebuildable folders may be
// pre-selected.
inline constexpr int veryOldDays = 365;

// The files next to a Python environment that let it be rebuilt, in the order tested.
inline constexpr std::array<std::string_view, 10> pythonManifests{
    "requirements.txt", "requirements-dev.txt", "pyproject.toml", "Pipfile",
    "Pipfile.lock",     "poetry.lock",          "uv.lock",        "setup.py",
    "setup.cfg",        "environment.yml"};

// Whether something exists at a path.
using FileExists = std::function<bool(const std::string&)>;
// The file system's own test, following symbolic links.
bool fileExistsOnDisk(const std::string& path);

struct Rule {
    // Present (always `veryOldDays`) when the folder can be rebuilt and may be pre-selected
    // once its project is old enough; absent when it must never be pre-selected.
    std::optional<int> minDays;
    // The sentence shown to the user.
    std::string note;

    friend bool operator==(const Rule&, const Rule&) = default;
};

// The rule for the folder at `path`, judged by its name and what lies beside it; none when
// the folder is not one of the rebuildable kinds.
std::optional<Rule> rule(std::string_view path, const FileExists& fileExists = fileExistsOnDisk);

} // namespace orvane::ReinstallCost
