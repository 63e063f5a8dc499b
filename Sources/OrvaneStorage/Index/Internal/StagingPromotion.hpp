#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/Index/Internal/DeferredIndexes.hpp"

#include <string_view>
#include <vector>

// Committing a root whose staged rows outnumber the rows that stay in `items` (the first scan
// of an empty index, a rescan of the only root): instead of copying every staged row into the
// indexed table one at a time, the few rows that stay join `staging`, `staging` becomes
// `items` and the indexes of `items` are built anew by sorting, which writes each page once.
// Both run inside the caller's transaction, so a failure or a crash leaves both tables,
// their rows and the schema exactly as before.
namespace orvane::StagingPromotion {

// Whether promoting costs less than copying: `staging` and `items` have the same columns,
// `staging` has no index of its own, neither the file's schema nor the connection's
// temporary one has a trigger or view that could name either table, and the rows of `items` outside
// the committed subtree (those matching `keptCondition` with `keptParams`) are no more than the
// staged rows.
bool pays(Database& db, std::string_view keptCondition, const std::vector<SQLValue>& keptParams);

// Moves the rows of `items` matching `keptCondition` into `staging`, replaces `items` by
// `staging`, creates every unique index `items` had with the same name and definition,
// records the others as waiting (DeferredIndexes::record), and creates an empty `staging`
// with its own definition. The old rows of `items` leave with its pages.
void promote(Database& db, std::string_view keptCondition, const std::vector<SQLValue>& keptParams);

} // namespace orvane::StagingPromotion
