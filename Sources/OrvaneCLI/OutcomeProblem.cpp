#include "OrvaneCLI/OutcomeProblem.hpp"

namespace orvane::cli {

std::optional<std::string> outcomeProblem(const CleanupOutcome& outcome) {
    if (const auto* refused = std::get_if<CleanupOutcomes::Refused>(&outcome)) {
        return refused->refusal.message;
    }
    if (const auto* failed = std::get_if<CleanupOutcomes::Failed>(&outcome)) {
        return failed->reason;
    }
    if (const auto* skipped = std::get_if<CleanupOutcomes::Skipped>(&outcome)) {
        return skipped->reason;
    }
    return std::nullopt;
}

} // namespace orvane::cli
