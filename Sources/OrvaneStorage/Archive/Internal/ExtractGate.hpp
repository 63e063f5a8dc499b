#pragma once

#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchiveStreamProtocol.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ZrkArchive {

// Decides, entry by entry, what a run of extraction may write: never the table of contents,
// never a path that could leave the working folder or pass through an archived link, never an
// entry the table of contents does not list with the same kind and size, never one path
// twice; only what lies inside the selection or on the way to it.
// Invariant: `failure` holds the first refusal; the run ends at it.
class ExtractGate {
public:
    // Largest extended-attribute list an entry may carry.
    static constexpr std::uint64_t largestAttributeList = 1024 * 1024;

    ExtractGate(const Manifest& manifest, Selection selection);

    EntryMessageStatus decide(EntryMessage message, std::string_view path,
                              const ArchiveHeader* header);

    const std::optional<std::string>& failure() const { return failure_; }

private:
    EntryMessageStatus refuse(std::string text);
    std::optional<std::string> differenceFromManifest(const std::string& path,
                                                      const ArchiveHeader* header) const;

    std::string root_;
    Selection selection_;
    std::map<std::string, Manifest::Entry, std::less<>> listed_;
    std::vector<std::string> links_;
    std::set<std::string, std::less<>> seen_;
    std::optional<std::string> failure_;
};

} // namespace orvane::ZrkArchive
