#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The facts about one cleanup candidate that a language model is shown. A plain value;
// only the vendor annotation appends to `signals` after the candidate is built.
struct ItemEvidence {
    // As shown to the user ("~" for the home folder), or the synthetic path of its source.
    std::string path;
    // "file", "dir", "bundle", "file set", "snapshot".
    std::string kind;
    // Allocated bytes.
    std::int64_t sizeBytes = 0;
    std::int64_t fileCount = 0;
    // Whole days since the last modification.
    int modifiedDays = 0;
    std::optional<std::string> ownerApp;
    std::optional<std::string> ownerName;
    // Absent when no owner is known.
    std::optional<bool> ownerInstalled;
    bool inUse = false;
    // The specific cleanup rule that matched.
    std::optional<std::string> rule;
    std::vector<std::string> signals;
    // Names of the largest entries inside a folder.
    std::vector<std::string> children;
    std::optional<std::string> content;
    std::optional<std::string> sample;

    // The text a model's verdict on this evidence is stored under: path, kind, size class
    // (whole log2 of the bytes), age class, owner, owner installed, in use, rule, signals
    // and children, joined by U+0001. Facts that do not change a verdict (file count,
    // owner name, content, sample) and growth within a power of two or ageing within an
    // age class keep the key.
    std::string cacheKey() const;

    friend bool operator==(const ItemEvidence&, const ItemEvidence&) = default;
};

} // namespace orvane
