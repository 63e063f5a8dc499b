#pragma once

#include "OrvaneCore/Database/Database.hpp"

#include <cstdint>

namespace orvane::MeasuredSize {

// Sets the size of the journal's item `id` to what removing it from the quarantine frees, as
// found there after the move, and notes that it was found so.
void record(Database& db, std::int64_t id, std::int64_t bytes);

// Whether the size of item `id` was found in the quarantine after the move; the rows of
// earlier versions keep the size the review recorded.
bool wasRecorded(Database& db, std::int64_t id);

} // namespace orvane::MeasuredSize
