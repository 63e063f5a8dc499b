#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/Redactor.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// The facts about one cleanup candidate that a language model is shown. A plain value;
// only the vendor annotation appends to `hints` after the candidate is built.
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
    std::optional<std::string> ownerApp = std::nullopt;
    std::optional<std::string> ownerName = std::nullopt;
    // Absent when no owner is known.
    std::optional<bool> ownerInstalled = std::nullopt;
    bool inUse = false;
    // The specific cleanup rule that matched.
    std::optional<std::string> rule = std::nullopt;
    // Short phrases on what speaks for or against removing it (the prompt's "signals"; a
    // member of that name would meet Qt's keyword macro in the application).
    std::vector<std::string> hints = {};
    // Names of the largest entries inside a folder.
    std::vector<std::string> children = {};
    std::optional<std::string> content = std::nullopt;
    std::optional<std::string> sample = std::nullopt;

    // The text a model's verdict on this evidence is stored under: path, kind, size class
    // (whole log2 of the bytes), age class, owner, owner installed, in use, rule, hints
    // and children, joined by U+0001. Facts that do not change a verdict (file count,
    // owner name, content, sample) and growth within a power of two or ageing within an
    // age class keep the key.
    std::string cacheKey() const;

    // The object placed into a model's prompt: all fourteen members always present with
    // snake-case keys ("size_bytes", "owner_app", …), an absent optional as null.
    JSONValue json() const;

    // `json()` as it may leave the machine: every text passed through `redactor` with home
    // paths written from "~", so that keys, tokens, addresses and names that a sample, a
    // content summary or a child's name carries are not sent anywhere.
    JSONValue redactedJSON(const Redactor& redactor) const;

    friend bool operator==(const ItemEvidence&, const ItemEvidence&) = default;
};

// The stored form: the snake-case keys of `json()`, absent optionals left out. Reading
// accepts a missing key or null for the six optionals and fails with JSONDecodingError when
// a required member is missing or of the wrong type.
JSONValue toJSON(const ItemEvidence& evidence);
ItemEvidence fromJSON(const JSONValue& value, std::type_identity<ItemEvidence>);

} // namespace orvane
