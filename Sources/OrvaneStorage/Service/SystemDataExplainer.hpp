#pragma once

#include "OrvaneStorage/Service/SystemDataExplanation.hpp"
#include "OrvaneStorage/Volumes/SnapshotReport.hpp"
#include "OrvaneStorage/Volumes/VolumeInfo.hpp"
#include "OrvaneStorage/Volumes/VolumeExaminer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pure functions that turn the figures the storage service gathers into the explanation of
// used space a user-level scan cannot attribute. Never fail.
namespace orvane::SystemDataExplainer {

// `scannedAllocated`: allocated bytes the scan attributes to files on this volume;
// `deniedInHome`: absent when unknown; `deniedExamples`: folders outside the home folder,
// most frequent first; `vmFiles`: the swap files.
SystemDataExplanation explain(const storage::VolumeInfo& volume, std::int64_t scannedAllocated,
                              std::int64_t deniedDirectories,
                              std::optional<std::int64_t> deniedInHome,
                              const std::vector<std::string>& deniedExamples,
                              bool scanCoversWholeVolume, const SnapshotReport& snapshots,
                              const std::vector<VolumeExaminer::VirtualMemoryFile>& vmFiles);

// The sentences about the folders that could not be read.
std::string deniedDetail(std::int64_t count, std::optional<std::int64_t> inHome,
                         const std::vector<std::string>& examples);

// The three most frequent keys (the first three components) of the denied paths outside
// `home`, most frequent first, then in ascending text order.
std::vector<std::string> deniedExamples(const std::vector<std::string>& deniedPaths,
                                        const std::string& home);

} // namespace orvane::SystemDataExplainer
