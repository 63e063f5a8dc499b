#pragma once

#include "OrvaneStorage/Inventory/AppInstallation.hpp"
#include "OrvaneStorage/Model/RecoveredSpace.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::RemovalText {

// The sentences of the model's removals, restores, purges and tool runs: pure functions of
// their figures, so that every wording is tested by a table.

// The running action's line while chosen paths move: Moving “what” to the quarantine.
std::string movingPaths(const std::string& what);
// The same for proposals: the one title, else their number.
std::string movingProposals(std::size_t count, const std::string& firstTitle);
// "Putting “name” back" for one item (with "it" when its name is unknown), else the number.
std::string puttingBack(std::size_t count, const std::optional<std::string>& name);
std::string deletingPermanently(std::size_t count);

// The result of a removal of chosen paths: `movedBytes` only when the executor moved any;
// with nothing moved it says so, and the reasons follow as detail lines.
std::string pathsMoved(const std::string& what, std::int64_t count,
                       std::optional<std::int64_t> movedBytes);
// The sentence of a batch of proposals of which nothing moved (the executor's count would say
// that no space is freed as though something had gone): the reasons follow as detail lines.
std::string proposalsNotMoved(std::size_t asked);
// Why another cleanup action cannot start now.
std::string hasToWait(const std::string& what);
// Why no cleanup action starts once the product's data was uninstalled.
std::string dataRemoved(const std::string& what);
// A removal that waited for the running action longer than a confirmation lasts.
std::string confirmationExpired(const std::string& what);

std::string restored(std::size_t restoredCount, std::size_t total, std::size_t conflicts);
std::string purged(std::size_t count, const std::optional<RecoveredSpace>& recovered);

std::string quittingBeforeRemoval(const std::string& name, bool force);
std::string didNotQuit(const std::string& name, bool force);

// An application whose package or snap manager removes it: which, and the command.
std::string removedByItsManager(const std::string& name, const AppInstallation& installation);
// A flatpak's uninstall: under way, done, or failed with flatpak's exit status (none when
// flatpak could not be run).
std::string uninstalling(const std::string& name);
std::string uninstalled(const std::string& name, const AppInstallation& installation);
std::string notUninstalled(const std::string& name, const AppInstallation& installation,
                           std::optional<std::int32_t> exitStatus);

std::string toolRun(const std::string& title, std::int32_t exitStatus,
                    const std::optional<RecoveredSpace>& recovered);

} // namespace orvane::RemovalText
