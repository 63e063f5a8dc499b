/*
 * Recognises candidates from the privacy-protected folders by two text marks in their evidence,
 * the kind or the start of a hint. The match is exact and case-sensitive, so these words must stay
 * the same as those the gathering code writes.
 */
#include "OrvaneApp/Model/Cleanup/ProtectedFolderCandidate.hpp"

#include <algorithm>

namespace orvane {

bool isProtectedFolderCandidate(const ModelCandidate& candidate) {
    const auto& signals = candidate.evidence.hints;
    return candidate.evidence.kind == "file set" ||
           std::any_of(signals.begin(), signals.end(), [](const std::string& signal) {
               return signal.starts_with("identical copy of");
           });
}

} // namespace orvane
