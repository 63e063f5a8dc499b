#pragma once

#include "OrvaneStorage/Content/UserDocuments.hpp"
#include "OrvaneStorage/Rules/Classification.hpp"

#include <optional>
#include <string>
#include <vector>

// The one sentence that holds a cleanup candidate back, and the tests that classify such
// sentences later by their opening words; the wording is therefore behaviour. Stateless.
//
// A guard reason only decides what is offered and pre-selected: the safety checks at
// removal time re-check every target themselves, whatever a proposal's reason says.
namespace orvane::CleanupGuard {

// Why removal with the administrator password is refused, as far as the guard tells
// refusals apart: System Integrity Protection, or anything else.
enum class AdminRefusal { protectedBySystem, other };

// What the caller learnt about one candidate.
struct Input {
    std::string path;
    std::string home;
    // The guard reads its `ruleID`, `category` and `title`.
    Classification classification;
    // Whether the owning application is installed: absent when no owner is known for sure,
    // false for what software known to be removed left behind.
    std::optional<bool> ownerInstalled;
    std::optional<std::string> ownerName;
    // Shared by more than one application.
    bool shared = false;
    // Display names of the owning applications running now, in the order to name them.
    std::vector<std::string> runningOwners = {};
    // A running process works inside this folder or its project.
    bool workedIn = false;
    // The item was not read completely.
    bool unreadable = false;
    // The path lies inside the folders the product may change.
    bool insideAllowedRoots = true;
    // A reason prepared by the caller that limits the item to being offered.
    std::optional<std::string> offerOnlyReason = std::nullopt;
    bool needsAdmin = false;
    bool adminRemovable = false;
    std::optional<AdminRefusal> adminRefusal = std::nullopt;
    bool isApplication = false;
    // The user's own work the item is or holds (UserDocuments): documents, books, saves,
    // presets; none where it holds none or nobody looked.
    std::optional<UserDocuments::Work> usersWork = std::nullopt;
    // The item is a single file, not a folder.
    bool isFile = false;
};

// The first reason that holds the item back, or none.
std::optional<std::string> reason(const Input& input);

// Whether a reason forbids removal altogether: outside the allowed folders, in use, worked
// in, holding other protected data, managed by the system, or another account's while root
// runs Kestrin (AnotherAccountsHome).
bool blocksRemoval(const std::optional<std::string>& reason);
// Whether a reason marks an item the product can never remove (`blocksRemoval` without
// the reasons about running software).
bool neverRemovable(const std::optional<std::string>& reason);
// Whether a reason, if any, only keeps the item from being pre-selected.
bool onlyHoldsBackTicking(const std::optional<std::string>& reason);
// The classification's rule id unless that rule only names a location.
std::optional<std::string> specificRule(const Classification& classification);

} // namespace orvane::CleanupGuard
