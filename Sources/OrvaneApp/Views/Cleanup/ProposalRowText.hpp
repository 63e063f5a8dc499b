#pragma once
// The texts of one row of the Clean up list: its refusals and busy labels, its badges, the
// size block, the link line and the evidence section.

#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

namespace ProposalRowText {
inline constexpr const char* group =
    "It is a group of items; archive or compress them one by one from Storage.";
inline constexpr const char* cannotChange = "It cannot be changed right now: ";
inline constexpr const char* cannotRemove = "It cannot be removed right now: ";
inline constexpr const char* inUseFallback = "it is in use";

inline constexpr const char* waitingForAI = "waiting for the AI";
inline constexpr const char* inUse = "in use";
inline constexpr const char* cannotBeRemovedNow = "cannot be removed now";
inline constexpr const char* needsPassword = "needs your password";
inline constexpr const char* appNotInstalled = "app not installed";
inline constexpr const char* appNotInstalledTip = "A missing app does not prove the data is unused";
inline constexpr const char* containsItems = "contains items below";
inline constexpr const char* neverRecommended = "never recommended on its own";

inline constexpr const char* why = "Why?";
inline constexpr const char* hideEvidence = "Hide evidence";
inline constexpr const char* changed = "changed ";
inline constexpr const char* showInFileManager = "Show in the file manager";
} // namespace ProposalRowText

// "It cannot be changed right now: " (or removed) and the guard's reason, or "it is in use".
std::string blockedRefusal(const char* lead, const std::optional<std::string>& guardReason);

// The size block: the amount (never below 0) and what it is worth.
std::string reclaimAmount(std::int64_t estimatedReclaimable);
// "exact", "may free less", "unknown".
std::string certaintyText(ReclaimCertainty certainty);
// Only an exact figure reads quiet; the other two warn.
bool certaintyWarns(ReclaimCertainty certainty);

// "changed today", "changed March 4", …: `day` is the day's name inside a sentence.
std::string changedText(const std::string& day);
// "Use Homebrew cleanup instead…".
std::string toolLinkText(NativeCommandID command);

// "score 72 of 100"; a score of 40 or more is drawn in the accent colour.
std::string scoreBadge(std::int64_t score);
bool scoreStandsOut(std::int64_t score);
// "high confidence".
std::string confidenceBadge(Confidence confidence);
// "On disk 1.2 GB · file size 1.3 GB · 1,204 files"; the amounts never below 0, the count
// grouped as the user's locale writes numbers.
std::string sizeLine(const SizeEstimate& size, std::int64_t fileCount);

} // namespace orvane
