/*
 * Turns the entries of a dry run into the words and figures a review shows, keeping no state of
 * its own. The symbol and the sentence depend on which alternative the entry's action holds.
 * Amounts and totals depend on whether the entry would be quarantined, a test that moves() makes
 * for entryAmount(), reviewSummary() and canMove() alike. summaryText() words the result of
 * reviewSummary().
 */
#include "OrvaneApp/Views/Cleanup/ReviewText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

namespace {

// Merges several lambdas into one visitor by inheriting their call operators. The visits below
// have no catch-all handler, so a new kind of action fails to compile until it gets its own case.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

bool moves(const DryRunEntry& entry) {
    return std::holds_alternative<DryRunActions::WouldQuarantine>(entry.action);
}

} // namespace

std::string reviewTitle(std::size_t proposals) {
    return "Review " + std::to_string(proposals) + " item" + (proposals == 1 ? "" : "s");
}

// The symbols are string literals, so the returned string_view stays valid after the call.
ReviewEntryLook entryLook(const DryRunAction& action) {
    return std::visit(Overloaded{
                          [](const DryRunActions::WouldRefuse&) {
                              return ReviewEntryLook{"xmark.octagon.fill", ReviewTone::bad};
                          },
                          [](const DryRunActions::NeedsIrreversibleDelete&) {
                              return ReviewEntryLook{"externaldrive.badge.xmark", ReviewTone::warn};
                          },
                          [](const DryRunActions::WouldQuarantine&) {
                              return ReviewEntryLook{"checkmark.circle.fill", ReviewTone::good};
                          },
                      },
                      action);
}

// std::visit needs the same return type from every handler, hence the explicit std::string around
// the plain literal.
std::string entrySentence(const DryRunAction& action) {
    return std::visit(Overloaded{
                          [](const DryRunActions::WouldRefuse& refused) {
                              return "Will be skipped: " + refused.refusal.message;
                          },
                          [](const DryRunActions::NeedsIrreversibleDelete& other) {
                              return "Cannot be quarantined: " + other.reason;
                          },
                          [](const DryRunActions::WouldQuarantine&) {
                              return std::string("Will be moved to quarantine (restorable).");
                          },
                      },
                      action);
}

// A moving entry with an estimate of -4096 reads as 0 bytes, while a refused one with 8192 bytes
// allocated reads as 8192.
std::string entryAmount(const DryRunEntry& entry) {
    return Format::bytes(
        std::max<std::int64_t>(moves(entry) ? entry.estimatedReclaimable : entry.allocated, 0));
}

// Estimates are added unclamped: moving entries of 5000 and -2000 give 3000, although
// entryAmount() shows the second as 0. Entries that stay count in `entries` but add no bytes.
ReviewSummary reviewSummary(const std::vector<DryRunEntry>& entries) {
    ReviewSummary summary;
    summary.entries = entries.size();
    for (const auto& entry : entries) {
        if (moves(entry)) {
            ++summary.moving;
            summary.bytes += entry.estimatedReclaimable;
        }
        summary.needsIrreversibleDelete =
            summary.needsIrreversibleDelete ||
            std::holds_alternative<DryRunActions::NeedsIrreversibleDelete>(entry.action);
    }
    return summary;
}

// Only the pronoun follows the number moving: 1 of 3 gives "It stays", 0 or 2 of 3 give "They
// stay".
std::string summaryText(const ReviewSummary& summary, std::int64_t retentionDays) {
    return std::to_string(summary.moving) + " of " + std::to_string(summary.entries) +
           " will be moved to quarantine (about " +
           Format::bytes(std::max<std::int64_t>(summary.bytes, 0)) +
           (summary.moving == 1 ? "). It stays" : "). They stay") +
           " on this disk and can be restored for " + std::to_string(retentionDays) +
           " days; free space only grows when you empty the quarantine.";
}

// No value means there is no result yet and gives false; so does an empty list, since any_of finds
// nothing in it.
bool canMove(const std::optional<std::vector<DryRunEntry>>& entries) {
    return entries && std::any_of(entries->begin(), entries->end(), moves);
}

} // namespace orvane
