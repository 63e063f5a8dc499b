#pragma once
// A few megabytes held in the data folder for the day its volume is full. Emptying the
// quarantine is what a user does then, and it cannot start without room: the database's
// journal files must be made and its log written before any item is deleted. The reserve is
// released first, which gives that room back, and remade once there is space again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::SpaceReserve {

inline constexpr std::uint64_t reserveBytes = 8 * 1024 * 1024;

// The reserve file of the data folder `root`.
std::filesystem::path file(const std::filesystem::path& root);

// Makes the reserve (blocks really allocated) when it is missing or short and the volume has
// room for it; otherwise leaves things as they are. A relative `root` names no data
// folder and is left alone. Never fails, and never waits: something other than a regular
// file at the reserve's name is left alone, and the sentence naming it returned.
std::optional<std::string> keep(const std::filesystem::path& root);

// Deletes the reserve; true when there was one to free.
bool release(const std::filesystem::path& root);

// Whether the volume holding `path` has less than the reserve's size free for this user.
bool volumeIsFull(const std::filesystem::path& path);

} // namespace orvane::SpaceReserve
