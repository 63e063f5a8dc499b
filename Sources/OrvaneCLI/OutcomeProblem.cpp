/*
 * Turns a cleanup outcome into the text and JSON that explain why an item stayed where it was.
 * `problemOf` builds on `outcomeProblem`, so both agree on which outcomes count as problems.
 */
#include "OrvaneCLI/OutcomeProblem.hpp"

#include "OrvaneCLI/SystemHelperCommand.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"

#include <unistd.h>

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

std::optional<JSONValue::Object> problemOf(const std::string& path, const CleanupOutcome& outcome) {
    std::optional<std::string> why = outcomeProblem(outcome);
    if (!why) {
        return std::nullopt;
    }
    JSONValue::Object problem{{"path", PathText::json(path)}, {"why", std::move(*why)}};
    const auto* refused = std::get_if<CleanupOutcomes::Refused>(&outcome);
    // Both tests must hold: a cross-volume refusal of an ordinary file gets no command, only one
    // inside the trash of the user running the tool. The path is quoted so that one with spaces
    // stays a single shell argument.
    if (refused != nullptr && refused->refusal.code == RefusalCode::crossVolume &&
        VolumeTrash::holding(path, ::getuid())) {
        problem.emplace("run",
                        "kestrin remove " + shellQuoted(path) + " --confirm --delete-permanently");
    }
    return problem;
}

} // namespace orvane::cli
