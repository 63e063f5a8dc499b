#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One recorded scan of the storage history: when, of which kind, over which roots, and how
// many folders it remembers.
struct StorageSnapshotInfo {
    std::int64_t id = 0;
    Date time;
    ScanKind kind = ScanKind::custom;
    std::vector<std::string> roots;
    std::int64_t entryCount = 0;

    friend bool operator==(const StorageSnapshotInfo&, const StorageSnapshotInfo&) = default;
};

// Keys "id", "time", "kind", "roots", "entryCount"; all required when read.
JSONValue toJSON(const StorageSnapshotInfo& info, DateForm dates = DateForm::secondsSince1970);
StorageSnapshotInfo fromJSON(const JSONValue& json, std::type_identity<StorageSnapshotInfo>);

} // namespace orvane
