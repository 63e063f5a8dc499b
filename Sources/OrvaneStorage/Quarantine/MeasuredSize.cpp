/*
 * Writes the size and its measured flag in one UPDATE, so neither changes alone; a flag without an
 * integer value reads as not recorded.
 */
#include "OrvaneStorage/Quarantine/MeasuredSize.hpp"

namespace orvane::MeasuredSize {

void record(Database& db, std::int64_t id, std::int64_t bytes) {
    db.execute("UPDATE q_items SET allocated = ?, measured = 1 WHERE id = ?", {bytes, id});
}

bool wasRecorded(Database& db, std::int64_t id) {
    return db.scalar("SELECT measured FROM q_items WHERE id = ?", {id}).intValue().value_or(0) != 0;
}

} // namespace orvane::MeasuredSize
