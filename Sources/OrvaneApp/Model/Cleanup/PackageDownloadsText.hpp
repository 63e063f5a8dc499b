#pragma once
// The texts of the package manager's own clean-up of its downloaded package files: its row
// among the tools' clean-up commands, its confirmation, and what a run changed.

#include "OrvaneStorage/SystemData/PackageDownloads.hpp"

#include <optional>
#include <string>

namespace orvane::PackageDownloadsText {

inline constexpr const char* confirmMessage =
    "The package manager deletes its downloaded package files directly; they cannot be "
    "restored from the quarantine. Installed software is not changed. Your administrator "
    "password is asked for.";
inline constexpr const char* activity = "Removing downloaded package files";

// "182 package files"; the caption under the row's size.
std::string caption(const PackageDownloads::Files& files);

// The sentence after a run, from the files measured before and after it and, when the run
// failed, the reason it gave: what was removed, what is still there, and that installed
// software was not changed.
std::string result(const PackageDownloads::Files& before, const PackageDownloads::Files& after,
                   const std::optional<std::string>& failure);

} // namespace orvane::PackageDownloadsText
