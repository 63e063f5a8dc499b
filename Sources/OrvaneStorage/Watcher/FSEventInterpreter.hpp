#pragma once

#include "OrvaneStorage/Watcher/FSInvalidation.hpp"
#include "Platform/FileEvent.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Turns the folder-level events of one batch into invalidations of the index.
namespace orvane::FSEventInterpreter {

inline constexpr std::uint32_t mustScanSubDirs = platform::FileEventFlags::mustScanSubDirs;
inline constexpr std::uint32_t userDropped = platform::FileEventFlags::userDropped;
inline constexpr std::uint32_t kernelDropped = platform::FileEventFlags::kernelDropped;
inline constexpr std::uint32_t eventIdsWrapped = platform::FileEventFlags::eventIdsWrapped;
inline constexpr std::uint32_t historyDone = platform::FileEventFlags::historyDone;
inline constexpr std::uint32_t rootChanged = platform::FileEventFlags::rootChanged;
inline constexpr std::uint32_t mount = platform::FileEventFlags::mount;
inline constexpr std::uint32_t unmount = platform::FileEventFlags::unmount;

// Pairs paths and flags position by position, up to the end of the shorter list. Trailing
// slashes are dropped ("/" stays "/"); each value appears once, in order of first
// occurrence. Pure.
std::vector<FSInvalidation> interpret(std::span<const std::string> paths,
                                      std::span<const std::uint32_t> flags);

} // namespace orvane::FSEventInterpreter
