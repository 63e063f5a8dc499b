/*
 * Turns a count of unreadable folders and a partial list of them into the title, message and
 * optional action of a notice. It works on plain values and touches no widgets.
 */
#include "OrvaneApp/Views/Disk/UnreadableNotice.hpp"

#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <algorithm>

namespace orvane {

std::string unreadableReasonText(UnreadableReason reason) {
    switch (reason) {
    case UnreadableReason::anotherUser:
        return "belongs to another user, who keeps it private";
    case UnreadableReason::onlyRoot:
        return "readable only by root";
    case UnreadableReason::ownerLockedOut:
        return "yours, but its permissions let no one read it";
    case UnreadableReason::notByPermissions:
        return "closed by an access list or security policy, not by its permissions";
    case UnreadableReason::gone:
        return "no longer there";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new reason has no text.
    return {};
}

std::optional<UnreadableNoticeText> unreadableNotice(std::int64_t count,
                                                     const std::vector<UnreadableFolder>& named,
                                                     const std::string& home,
                                                     bool helperInstalled) {
    // The list may be longer than the count, so the larger wins. A count of 5 with two named
    // folders gives "5 folders", two lines and "And 3 more."; a count of 0 with one gives "1
    // folder".
    const std::int64_t total = std::max<std::int64_t>(count, std::ssize(named));
    if (total < 1) {
        return std::nullopt;
    }
    const bool one = total == 1;
    UnreadableNoticeText notice;
    notice.title = std::to_string(total) + (one ? " folder" : " folders") + " could not be read";
    bool outsideHome = false;
    for (const UnreadableFolder& folder : named) {
        notice.message +=
            tildePath(folder.path, home) + ": " + unreadableReasonText(folder.reason) + ".\n";
        // With an empty home path, any named folder counts as outside.
        outsideHome = outsideHome || home.empty() || !PathUtil::isSameOrInside(folder.path, home);
    }
    // With no names listed, "more" would refer to nothing, so the line is left out.
    if (const std::int64_t more = total - std::ssize(named); more >= 1 && !named.empty()) {
        notice.message += "And " + std::to_string(more) + " more.\n";
    }
    notice.message += one ? "Its size is not included, so the totals are lower bounds."
                          : "Their sizes are not included, so the totals are lower bounds.";
    if (outsideHome) {
        notice.message += " The system helper measures the System Data areas outside the home "
                          "folders as root.";
        notice.actionTitle =
            helperInstalled ? "Measure them with the system helper" : "Install the system helper";
    }
    return notice;
}

} // namespace orvane
