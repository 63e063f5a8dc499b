#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// While it lives, the connection keeps fewer pages in memory: building an index sorts in
// memory as large as the page cache, and both together would raise the peak of a scan by
// the size of the cache. The index pages are written once, in order, so few need to stay.
class SmallerPageCache {
public:
    explicit SmallerPageCache(Database& db)
        : db_(db), previous_(RowDecoding::integerOr(db.scalar("PRAGMA cache_size"), -2000)) {
        db_.execute("PRAGMA cache_size=-1024");
    }
    SmallerPageCache(const SmallerPageCache&) = delete;
    SmallerPageCache& operator=(const SmallerPageCache&) = delete;
    ~SmallerPageCache() {
        try {
            db_.execute("PRAGMA cache_size=" + std::to_string(previous_));
        } catch (...) {
            // Only the speed of later statements is at stake, never a row.
        }
    }

private:
    Database& db_;
    std::int64_t previous_;
};

} // namespace orvane
