#pragma once

#include "OrvaneCore/Database/Database.hpp"

#include <string>
#include <vector>

// Indexes of `items` that a commit builds in a transaction of their own, after the one that
// commits the rows: sorting every row for each of them is most of what a first scan's commit
// costs, and only the unique path index is needed for the rows to be right. Their
// definitions wait in `meta` from the first transaction to the end of the second, so that
// whatever interrupts the two leaves a record from which the indexes are built again. Until
// then a query by parent, kind or name reads the table instead of an index: slower, never
// different.
namespace orvane::DeferredIndexes {

struct Definition {
    std::string name;
    std::string sql;
};

// Records `definitions` as waiting to be built; inside the caller's transaction.
void record(Database& db, const std::vector<Definition>& definitions);

// Whether any index waits to be built.
bool pending(Database& db);

// Builds every index that waits, in one transaction, and forgets them; one that exists
// already is only forgotten. Nothing happens when none waits.
void build(Database& db);

} // namespace orvane::DeferredIndexes
