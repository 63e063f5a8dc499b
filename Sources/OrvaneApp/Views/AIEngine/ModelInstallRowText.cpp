/*
 * Turns the model state and the pinned model's facts into the one part to show and the texts to
 * put in it. The functions keep no state and touch no widgets, so the row can call them afresh on
 * each rebuild.
 */
#include "OrvaneApp/Views/AIEngine/ModelInstallRowText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane::ModelInstallRowText {

// The pinned model matters only while nothing is installed: without one there is nothing to offer,
// so no part is shown.
Part part(const ModelState& state, bool pinnedKnown) {
    switch (state.stateCase) {
    case ModelState::Case::notInstalled:
        return pinnedKnown ? Part::download : Part::none;
    case ModelState::Case::noModelPublishedForThisBuild:
        return Part::noModelNotice;
    case ModelState::Case::downloading:
        return Part::progress;
    case ModelState::Case::verifying:
        return Part::verifying;
    case ModelState::Case::installed:
        return Part::installed;
    case ModelState::Case::failed:
        return Part::failed;
    case ModelState::Case::incompatible:
        return Part::incompatible;
    }
    // Reached only by a value outside the listed cases. With no default label, a compiler can warn
    // when a new case is left out.
    return Part::none;
}

std::string downloadTitle(const PinnedModel& pinned) {
    return "Kestrin AI model " + pinned.version;
}

// A negative size is shown as zero bytes.
std::string sizeLine(const PinnedModel& pinned) {
    return Format::bytes(std::max<std::int64_t>(0, pinned.sizeBytes)) + " download · needs about " +
           Format::bytes(pinned.minRAMBytes) + " memory while answering · based on " +
           pinned.baseModel + " (" + pinned.license + ")";
}

std::string sourceLine(const PinnedModel& pinned) {
    const auto parts = URLParts::of(pinned.url);
    const std::string host = parts ? parts->host : std::string();
    return "From " + host + " over HTTPS, verified against the checksum built into this app.";
}

// Returning early for a total below 1 avoids dividing by zero. 30 of 120 gives 0.25, 150 of 120
// gives 1, and a negative received count gives 0.
double progressFraction(std::int64_t received, std::int64_t total) {
    if (total < 1) {
        return 0;
    }
    return std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
}

std::string progressText(std::int64_t received, std::int64_t total) {
    return Format::bytes(std::max<std::int64_t>(0, received)) + " of " +
           Format::bytes(std::max<std::int64_t>(0, total));
}

std::string installedText(const std::string& version) {
    return "Model " + version + " installed and verified";
}

} // namespace orvane::ModelInstallRowText
