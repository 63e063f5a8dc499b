/*
 * Gives every failure a message for the Error base class while text() still tells whether the
 * caller supplied one.
 */
#include "OrvaneMetrics/Policies/PolicyFailure.hpp"

namespace orvane {
namespace {

std::string fallbackText(PolicyFailure::Reason reason) {
    switch (reason) {
    case PolicyFailure::Reason::protectedProcess:
        return "protected";
    case PolicyFailure::Reason::invalidParameter:
        return "invalidParameter";
    case PolicyFailure::Reason::systemError:
        return "systemError";
    case PolicyFailure::Reason::notAuthorized:
        return "notAuthorized";
    case PolicyFailure::Reason::processGone:
        return "processGone";
    case PolicyFailure::Reason::experimentalDisabled:
        return "experimentalDisabled";
    case PolicyFailure::Reason::irreversibleNotAcknowledged:
        return "irreversibleNotAcknowledged";
    }
    // Only a value outside the enumerators gets here.
    return "policy failure";
}

} // namespace

// The base class is initialised first and takes a copy of the text, so moving it into text_
// afterwards is fine. Without a text, the base gets the fallback word and text_ stays empty.
PolicyFailure::PolicyFailure(Reason reason, std::optional<std::string> text)
    : Error(text.value_or(fallbackText(reason))), reason_(reason), text_(std::move(text)) {}

} // namespace orvane
