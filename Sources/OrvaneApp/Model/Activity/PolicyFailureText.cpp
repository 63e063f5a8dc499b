/*
 * Turns a refused policy into one sentence by its reason, for the policy and CPU limit messages.
 * Three of the reasons add the failure's own text; the others are complete without it.
 */
#include "OrvaneApp/Model/Activity/PolicyFailureText.hpp"

namespace orvane {

std::string describe(const PolicyFailure& failure, std::string_view name) {
    const std::string process(name);
    // A failure without text gives an empty string, so the sentence then ends after its colon.
    const std::string text = failure.text().value_or("");
    switch (failure.reason()) {
    case PolicyFailure::Reason::protectedProcess:
        return process + " is protected: " + text;
    case PolicyFailure::Reason::invalidParameter:
        return "Invalid setting: " + text;
    case PolicyFailure::Reason::systemError:
        return "The system refused the change for " + process + ": " + text;
    case PolicyFailure::Reason::notAuthorized:
        return "The confirmation for " + process + " expired. Please confirm again.";
    case PolicyFailure::Reason::processGone:
        return process + " is no longer running (or its process ID now belongs to a different "
                         "process), so nothing was changed.";
    case PolicyFailure::Reason::experimentalDisabled:
        return "CPU throttling is experimental and turned off in Settings.";
    case PolicyFailure::Reason::irreversibleNotAcknowledged:
        return "Raising the nice value cannot be undone without administrator rights, and was "
               "not acknowledged.";
    }
    // Reached only by a value that matches no case. Without a default label, compilers can warn
    // when a new reason is left out.
    return {};
}

} // namespace orvane
