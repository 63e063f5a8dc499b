#pragma once
// The Disk screen's notice about the folders the scans could not read: how many, which ones
// and why, and whether the system helper can measure the System Data areas among them.

#include "OrvaneStorage/Scanner/UnreadableFolder.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct UnreadableNoticeText {
    std::string title;
    // One line per named folder, then how many more, then what that means for the totals.
    std::string message;
    // Shown when a named folder lies outside the home folder, where the helper measures.
    std::optional<std::string> actionTitle;

    friend bool operator==(const UnreadableNoticeText&, const UnreadableNoticeText&) = default;
};

// Why one folder stays closed, as the notice's line says it ("belongs to another user").
std::string unreadableReasonText(UnreadableReason reason);

// The notice for `count` unreadable folders of which `named` are listed (the first ones);
// none without any. `helperInstalled` picks between measuring with the helper and installing it.
std::optional<UnreadableNoticeText> unreadableNotice(std::int64_t count,
                                                     const std::vector<UnreadableFolder>& named,
                                                     const std::string& home, bool helperInstalled);

} // namespace orvane
