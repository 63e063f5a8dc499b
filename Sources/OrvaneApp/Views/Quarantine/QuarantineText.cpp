/*
 * Composes the wording of the Quarantine screen from fixed phrases and the counts, sizes and names
 * it is given, keeping no state. Small private helpers format sizes, count items and choose
 * pronouns, and the public functions join their results. Singular forms are chosen by a count of
 * exactly 1, so zero takes the plural. The subtitle for the full header figures falls back on the
 * plain one when nothing was found outside the journal, and otherwise adds to it or replaces it.
 */
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"

#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneCore/Application/Brand.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane::QuarantineText {

namespace {

std::string size(std::int64_t bytes) {
    // Figures below zero become zero before formatting, so -1 reads like 0.
    return Format::bytes(std::max<std::int64_t>(bytes, 0));
}

std::string items(std::int64_t count, const char* word = " item") {
    // The word brings its own leading space and is given in the singular: 1 gives "1 item", 0
    // gives "0 items", and 3 with " system item" gives "3 system items".
    return std::to_string(count) + word + (count == 1 ? "" : "s");
}

const char* itOrThem(std::size_t count) {
    return count == 1 ? "it" : "them";
}

} // namespace

std::string subtitle(std::int64_t count, std::int64_t bytes) {
    // The count decides, not the bytes: one item of zero bytes still gets the full sentence below.
    if (count == 0) {
        return "Empty. What you delete waits here first, so you can put it back.";
    }
    return items(count) + ", " + size(bytes) + (count == 1 ? ". It stays" : ". They stay") +
           " on this disk, and can be put back, until "
           "you empty the quarantine.";
}

std::string subtitle(const HeaderFigures& figures) {
    // Checked before any count, because with an unread journal a count of zero does not mean that
    // the quarantine is empty.
    if (figures.journalUnread) {
        return "The journal could not be read, so what the quarantine holds is not listed; it "
               "is kept as it is.";
    }
    if (figures.foundCount == 0) {
        return subtitle(figures.count, figures.bytes);
    }
    const std::string found = items(figures.foundCount) + ", " + size(figures.foundBytes) +
                              (figures.foundCount == 1 ? " was" : " were") +
                              " found in the quarantine folder, not in its journal.";
    // The plain subtitle would say "Empty." here, so the found items speak alone. With 2 found,
    // the text runs "2 items, … were found …" and then "They stay on this disk …".
    if (figures.count == 0) {
        return found + (figures.foundCount == 1
                            ? " It stays on this disk until you put it back or empty the "
                              "quarantine."
                            : " They stay on this disk until you put them back or empty the "
                              "quarantine.");
    }
    // The count is not zero at this point, so the plain subtitle cannot answer "Empty." in front
    // of the found items.
    return subtitle(figures.count, figures.bytes) + " " + found;
}

std::string foundTitle(std::size_t count) {
    return (count == 1 ? std::string("1 item") : std::to_string(count) + " items") +
           " found in the quarantine folder, not in its journal";
}

std::string foundMessage(std::size_t count, std::int64_t bytes) {
    // All three pronouns follow the same count: 1 gives "it" each time, other counts give "them",
    // "them" and "they".
    return "Kestrin's record of the quarantine does not list " +
           std::string(count == 1 ? "it" : "them") + " (" + size(bytes) +
           "), as after a damaged or emptied database. Put " + (count == 1 ? "it" : "them") +
           " back where " + (count == 1 ? "it" : "they") +
           " came from, or into a folder you choose.";
}

std::string foundPlace(const std::optional<std::string>& originalPath) {
    return originalPath ? "From " + *originalPath
                        : std::string("Where it came from was not recorded; choose a folder.");
}

std::string removedSegment(std::int64_t count) {
    // The number is dropped when there is nothing to count: 3 gives "Removed 3", 0 gives
    // "Removed".
    return count > 0 ? "Removed " + std::to_string(count) : "Removed";
}

std::string emptyButton(std::int64_t bytes) {
    return "Empty and free " + size(bytes) + "\u2026";
}

std::string emptyAllMessage(bool systemEntries) {
    // The password sentence is added only when system entries are among what gets deleted.
    return std::string("This cannot be undone. Everything in the quarantine is deleted for good.") +
           (systemEntries ? " The system items ask for your administrator password." : "");
}

std::string emptyAllButton(std::int64_t count, std::int64_t bytes) {
    // "all" makes no sense for a single item: 1 gives "Delete 1 item and free …", 5 gives "Delete
    // all 5 items and free …".
    return (count == 1 ? "Delete " : "Delete all ") + items(count) + " and free " + size(bytes);
}

std::string categoryTitle(DataCategory category) {
    // The qualifier is needed: inside this namespace a bare title is the screen's heading
    // constant, which hides the function of that name.
    return std::string(orvane::title(category));
}

std::string unreadMessage(const std::string& folder) {
    return "The items in it are kept in " + folder +
           ". Kestrin cannot put them back or delete them until it can open its database "
           "again; you can move them back yourself.";
}

std::string searchCount(std::size_t shown, std::size_t total) {
    return std::to_string(shown) + " of " + std::to_string(total);
}

std::string expiredTitle(std::size_t count, std::int64_t retentionDays) {
    // Only the item count switches the wording: 1 and 30 give "1 item has been here longer than 30
    // days". The word "days" is fixed, also for a retention of 1.
    return std::to_string(count) + (count == 1 ? " item has" : " items have") +
           " been here longer than " + std::to_string(retentionDays) + " days";
}

std::string expiredMessage(std::size_t count, std::int64_t bytes) {
    return std::string("Kestrin never empties the quarantine by itself. Deleting ") +
           itOrThem(count) + " for good frees " + size(bytes) + ".";
}

std::string expiredAction(std::size_t count) {
    return std::string("Delete ") + itOrThem(count) + " for good\u2026";
}

std::string overRetention(std::int64_t retentionDays) {
    return "over " + std::to_string(retentionDays) + " days";
}

std::string deleteAccessibleName(const std::string& name) {
    return "Delete " + name + " for good";
}

std::string restoreTitle(const std::string& name) {
    return "Put back \u201c" + name + "\u201d?";
}

std::string restoreMessage(const std::string& originalPath) {
    return "It goes back to " + originalPath +
           ". If something new is there now, it is placed beside it; nothing is overwritten.";
}

std::string purgeTitle(std::size_t count, const std::string& firstName) {
    // firstName is used for a single item only; with more, the title gives the count and the name
    // is ignored.
    if (count == 1) {
        return "Delete \u201c" + firstName + "\u201d for good?";
    }
    return "Delete " + std::to_string(count) + " items for good?";
}

std::string purgeButton(std::int64_t bytes) {
    return "Delete and free " + size(bytes);
}

std::string systemSummary(std::size_t count, std::int64_t bytes) {
    // The cast is there because items takes a signed count, while callers pass the size of a list.
    return items(static_cast<std::int64_t>(count), " system item") + ", " + size(bytes) +
           ", moved away with administrator rights. They still use disk space until they are "
           "deleted permanently. Restoring and deleting ask for your administrator password.";
}

std::string deleteEntryTitle(const std::string& name) {
    return "Permanently delete " + name + "?";
}

std::string deleteEntryButton(std::int64_t bytes) {
    return "Delete permanently and free " + size(bytes);
}

std::string deleteEntryMessage(const std::string& original) {
    // The empty line sets the original path apart from the warning.
    return original + "\n\nThis cannot be undone. The system asks for your administrator password.";
}

std::string deleteSystemMessage(std::int64_t bytes) {
    return "This cannot be undone. About " + size(bytes) + " is removed.";
}

std::string purgeHeadline(std::int64_t position, std::int64_t total) {
    return "Deleting for good: " + std::to_string(position) + " of " + std::to_string(total);
}

std::string purgeFreed(std::int64_t doneBytes, std::int64_t totalBytes) {
    return Format::bytes(doneBytes) + " of " + Format::bytes(totalBytes) + " freed";
}

std::string purgeNow(const std::string& title, std::int64_t bytes, std::int64_t seconds) {
    std::string line = "Now: " + title + " (" + Format::bytes(bytes) + ")";
    // The wait is explained from the fifth second on: 4 leaves the line as it is, 5 adds " · 5 s
    // so far" and the reason.
    if (seconds > 4) {
        line += " \u00b7 " + std::to_string(seconds) +
                " s so far; folders with many small files take a while";
    }
    return line;
}

std::string nothingMatches(const std::string& query) {
    return "Nothing matches \u201c" + query + "\u201d";
}

std::optional<std::string> changeOutcome(const AuditEntry& entry) {
    // Prepared for both refused and failed, so that an entry without detail still gives a reason
    // after the colon. A recorded detail goes through Brand::scrub before it is shown.
    const std::string reason =
        entry.detail.empty() ? std::string("no reason was given") : Brand::scrub(entry.detail);
    switch (entry.outcome) {
    case AuditOutcome::refused:
        return "Not done: " + reason;
    case AuditOutcome::failed:
        return "Failed: " + reason;
    case AuditOutcome::reverted:
        // The detail is left out here, even when there is one.
        return std::string("Undone later");
    // Started, dry-run and other outcomes not named above get no line; a new outcome that needs
    // one must be given its own case.
    default:
        return std::nullopt;
    }
}

} // namespace orvane::QuarantineText
