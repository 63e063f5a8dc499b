/*
 * Turns a certainty into its text and back; the parser compares the text with toString's output
 * for each value, so both directions share one spelling and a different letter case finds nothing.
 */
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"

namespace orvane {

std::string toString(ReclaimCertainty certainty) {
    switch (certainty) {
    case ReclaimCertainty::exact:
        return "exact";
    case ReclaimCertainty::likelyLower:
        return "likelyLower";
    case ReclaimCertainty::unknown:
        return "unknown";
    }
    return "unknown";
}

std::optional<ReclaimCertainty> reclaimCertaintyFromString(std::string_view text) {
    for (const auto certainty :
         {ReclaimCertainty::exact, ReclaimCertainty::likelyLower, ReclaimCertainty::unknown}) {
        if (toString(certainty) == text) {
            return certainty;
        }
    }
    return std::nullopt;
}

} // namespace orvane
