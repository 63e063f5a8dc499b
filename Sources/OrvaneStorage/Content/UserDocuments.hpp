#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Files that are the user's own work, whichever application keeps them: documents, the
// books of an accounting program, the saves of a game. A data folder that holds one loses
// more than settings when it goes.
namespace orvane::UserDocuments {

// Whether the name says so (letter case ignored): an office document or PDF, an accounting
// program's books ("*.gnucash", "*.kmy", "*.ledger", "*.beancount"), or a game's save
// ("*.sav", "*.save", and names beginning "save").
bool isDocumentName(std::string_view name);

// The first such regular file below the folder `path`, breadth first in name order, not
// following links, after at most `maxEntries` entries; none when there is none.
std::optional<std::string> firstInside(const std::string& path, std::int64_t maxEntries);

} // namespace orvane::UserDocuments
