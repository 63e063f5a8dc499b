#pragma once
// The rules of one row of the category sheet: its detail line, what a job is doing to it, and
// the refusals its action buttons show.

#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"
#include "OrvaneApp/Model/Jobs/CompressState.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvane {

namespace ItemLineText {
inline constexpr const char* open = "Open";
inline constexpr const char* showInFinder = "Show in the file manager";
} // namespace ItemLineText

// "1,234 files · changed Mar 14, 2026", or the change date alone without a subtitle.
std::string itemLineDetail(const std::optional<std::string>& subtitle, const std::string& changed);

// The busy label while the row is busy or the archive job holds it, otherwise none.
std::optional<std::string> itemLineBusyLabel(const std::string& path, bool busy,
                                             const ArchiveState& archive,
                                             const CompressState& compress, bool queued);

struct ItemLineRefusals {
    std::optional<std::string> archive;
    std::optional<std::string> compress;
    std::optional<std::string> remove;

    friend bool operator==(const ItemLineRefusals&, const ItemLineRefusals&) = default;
};
// A row that may not be removed refuses everything with its reason; otherwise archiving has
// the archive format's refusal (`archiveRefusal`) and compressing is refused with
// `compressRefusal` (its volume cannot compress), else unless offered.
ItemLineRefusals itemLineRefusals(bool canDelete, bool canCompress,
                                  const std::optional<std::string>& blockedBecause,
                                  const std::function<std::optional<std::string>()>& archiveRefusal,
                                  const std::optional<std::string>& compressRefusal = {});

} // namespace orvane
