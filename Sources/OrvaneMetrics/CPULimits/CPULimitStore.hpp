#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace orvane {

// The CPU-limit rules in the table `cpu_limits` of the main database, one row per key. The
// store owns that table; it has no lock of its own, every statement runs under the
// connection's lock.
class CPULimitStore {
public:
    // Creates the table when it is missing; throws the DatabaseError when that fails.
    explicit CPULimitStore(std::shared_ptr<Database> db);

    // Every rule readable as one, ordered by the application name's bytes. Never throws:
    // a failing query gives an empty list, an unreadable row is left out.
    std::vector<CPULimitRule> all() const;
    // Adds the rule, or replaces the whole row of its key (its creation time included).
    // Throws the DatabaseError.
    void set(const CPULimitRule& rule);
    // Whether a rule for `app` (trimmed, lower-cased) was there to remove. Never throws: a
    // failed count counts as none.
    bool remove(std::string_view app);

private:
    std::shared_ptr<Database> db_;
};

} // namespace orvane
