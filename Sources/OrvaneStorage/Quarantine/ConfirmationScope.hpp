#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ActionTarget;

// The texts a user confirms before a destructive operation of the quarantine, computed the
// same way by the caller that asks and by the operation that checks.
namespace ConfirmationScope {

// The lines sorted (in composed form), joined with line feeds, hashed with SHA-256; the first
// 8 bytes as 16 lower-case hexadecimal digits.
std::string digest(std::vector<std::string> lines);

// The target's id, "|" and its path.
std::string targetLine(const ActionTarget& target);

std::string forQuarantine(const std::vector<ActionTarget>& targets);
std::string forRestore(const std::vector<std::int64_t>& itemIDs);
std::string forPurge(const std::vector<std::int64_t>& itemIDs);
std::string forPermanentDelete(const ActionTarget& target);
// Items found in the quarantine without a journal row, by their keys, and the folder they go
// into when the user chose one.
std::string forRestoreUnjournalled(const std::vector<std::string>& keys,
                                   const std::optional<std::string>& intoFolder);
// Items found in the quarantine without a journal row, by their keys, deleted for good.
std::string forPurgeUnjournalled(const std::vector<std::string>& keys);

} // namespace ConfirmationScope

} // namespace orvane
